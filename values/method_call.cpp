/*
 * Finds a method for an object by name, binds the caller's input list against the method's
 * parameter records, and then invokes it. CallMethod gets the method from the class description
 * and passes it to ExecuteMethod. The overload that takes a plain output list first wraps that
 * list in a holder. ExecuteMethod checks each record in turn, writes declared defaults into the
 * caller's input list, rejects undeclared inputs, and reaches Invoke only when every check has
 * passed.
 */
#include "values/method_call.h"

#include <exception>

#include "foundation/core/exception.h"
#include "foundation/string_compare.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "values/class_desc.h"

namespace dez::dynclass {

namespace {

// sizeof counts the array's terminating NUL, so one is subtracted to get the number of prefix
// characters.
constexpr size_t kHiddenPrefixLength = sizeof(kHiddenInputPrefix) - 1;

// Compares only as many characters as the key has, so a key shorter than the prefix never matches.
bool IsHiddenInput(const std::string& key) { return key.compare(0, kHiddenPrefixLength, kHiddenInputPrefix) == 0; }

// A list without a data container gives an empty type name in the error texts.
const char* TypeNameOf(const SPropertyList& list) {
    const auto value = list.GetDataContainer();
    return value ? value->GetTypeName() : "";
}

// Adds an absent optional argument from its declared default.
bool AddDefault(SPropertyList& in, const SParameterRecord& record, CError& error) {
    // A throw from creating the child or from parsing its default text becomes the error, and a
    // CException code of 0 is reported as 1.
    try {
        in.AddPropertyOfType(record.name, record.type.c_str())->FromStringUnlocked(record.defaultText);
    } catch (const CException& e) {
        return error.SetError(e.what(), e.GetCode() ? e.GetCode() : 1);
    } catch (const std::exception& e) {
        return error.SetError(e.what(), 1);
    }
    return true;
}

} // namespace

bool CallMethod(SPropertyList& object, const std::string& methodName, SPropertyList& in,
                CVirtualObject<SPropertyList>& out, CErrorArg error) {
    TDynamicClassMethodPtr method = CClassDesc::FindObjectMethod(object, methodName);
    if (!method)
        return error.SetError("Method " + Quote(methodName, '"', false) + " has been not defined for type " +
                                  Quote(TypeNameOf(object), '"', false),
                              1);
    // The same error object is passed down, so the error the method sets reaches the caller.
    return ExecuteMethod(object, *method, in, out, CErrorArg(&error.GetObject()));
}

bool CallMethod(SPropertyList& object, const std::string& methodName, SPropertyList& in, SPropertyList& out,
                CErrorArg error) {
    // The holder refers to the caller's list instead of making a new one.
    CVirtualObject<SPropertyList> holder(&out);
    return CallMethod(object, methodName, in, holder, CErrorArg(&error.GetObject()));
}

bool ExecuteMethod(SPropertyList& object, CDynamicClassMethod& method, SPropertyList& in,
                   CVirtualObject<SPropertyList>& out, CErrorArg error) {
    const auto& records = method.GetParameters();
    if (!records.empty()) {
        for (const auto& record : records) {
            TPropertyListPtr argument = in.FindProperty(record.name);
            if (!argument) {
                if (!record.optional)
                    return error.SetError(
                        Format("Missed not optional parameter \"%s:%s\"", record.name.c_str(), record.type.c_str()), 1);
                // An optional parameter whose default text is empty stays absent.
                if (!record.defaultText.empty() && !AddDefault(in, record, error.GetObject()))
                    return false;
                continue;
            }
            const std::string given = TypeNameOf(*argument);
            // If either the record or the given value is "variant", any type is accepted;
            // otherwise the type names must match, so a "long" argument for a "string" record
            // fails.
            if (StrEqual(record.type, "variant") || StrEqual(given, "variant") || StrEqual(given, record.type))
                continue;
            return error.SetError(Format("Invalid parameter type \"%s\" for \"%s\", must be \"%s\"", given.c_str(),
                                         argument->GetName().c_str(), record.type.c_str()),
                                  1);
        }
        // Runs only after every record has passed, so a missing or mistyped parameter is reported
        // before an unknown extra input; defaults added above are declared names and pass.
        for (const auto& [key, child] : in.GetChildren()) {
            if (IsHiddenInput(key) || method.FindParameter(key))
                continue;
            return error.SetError(
                Format("Parameter \"%s:%s\" has been not found", key.c_str(), TypeNameOf(*child)), 1);
        }
    }
    return method.Invoke(object, in, out.GetObject(), CErrorArg(&error.GetObject()));
}

} // namespace dez::dynclass
