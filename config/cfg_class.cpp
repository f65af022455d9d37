/*
 * Implements the script-visible configuration class's methods and registers that class's creator
 * with the application. Each method reads its inputs from the "in" list by name, holding the
 * list's guard only for the child lookup. It then works on the application's configuration, and a
 * missing configuration ends it with code 1 and false. Path shape and permission checks run before
 * anything changes the tree, the registry or the source. A construction hook, installed during
 * static initialisation, registers the class when the application reaches its CfgClass step.
 */
#include "config/cfg_class.h"

#include <algorithm>
#include <memory>

#include "config/cfg_access.h"
#include "config/config.h"
#include "config/config_paths.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "values/dynamic_class.h"
#include "values/permissions.h"

namespace dez::cfg {

namespace {

using TParameters = dynclass::CDynamicClassMethod::TParameters;

// The guard covers only the lookup; the child's text is read after the guard is released, through
// the static getter that takes the shared pointer rather than the list.
std::string InputText(SPropertyList& in, const std::string& name) {
    TPropertyListPtr child;
    {
        CPropertyListGuard guard(&in);
        child = in.FindProperty(name);
    }
    return SPropertyList::GetString(child);
}

bool InputBool(SPropertyList& in, const std::string& name) {
    TPropertyListPtr child;
    {
        CPropertyListGuard guard(&in);
        child = in.FindProperty(name);
    }
    return SPropertyList::GetBool(child);
}

// Unlike the throwing lookup in config.cpp, this reports a missing configuration in the method's
// error, so the caller can simply return false.
std::shared_ptr<CConfig> MethodConfig(CError& error) {
    std::shared_ptr<CConfig> config = GetConfig();
    if (!config)
        error.SetError("The application has no configuration", 1);
    return config;
}

// Returns SetError's own result, so a method can end with return MissingItem(...).
bool MissingItem(const std::string& name, CError& error) {
    return error.SetError("Cannot find item " + Quote(name, '\'', false), 1);
}

// The marker goes to the constructor and the category and log object are set afterwards; every
// caller in this file passes a null log.
void TraceTo(CBaseLogObject* log, int32_t category, int32_t marker, const char* format, const std::string& a,
             const std::string& b) {
    TTraceParams params(marker);
    params.category = category;
    params.logObject = log;
    Trace(params, format, a.c_str(), b.c_str());
}

// Wraps a CCfgClass member function bound to this object as a method of return type "void" with
// the given parameter list.
template <typename F>
void Register(dynclass::CClassDesc& desc, CCfgClass* self, const char* name, F function,
              const TParameters& parameters) {
    auto method = std::make_shared<dynclass::CClassDesc::TMemberMethod<CCfgClass, F>>(self, function, "void",
                                                                                     parameters);
    // A second object of the class keeps the first registration.
    desc.RegisterMethod(name, method, CErrorArg());
}

} // namespace

// Keeps parameter names unique by removing any existing entry first. For example, with {Name,
// Desc} already present, adding "Name" gives {Desc, Name}. The record returned is the appended
// one, so the caller can adjust it.
dynclass::SParameterRecord& AddStringParameter(TParameters& parameters, const std::string& name, bool optional,
                                               const std::string& defaultText) {
    parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                    [&](const dynclass::SParameterRecord& p) { return p.name == name; }),
                     parameters.end());
    parameters.push_back({name, "string", optional, defaultText});
    return parameters.back();
}

// Without an object, or an object that has no class description, no method is registered.
CCfgClass::CCfgClass(dynclass::CDynamicClass* object) : CBusinessObject(object) {
    dynclass::CClassDesc* desc = object ? object->GetClass() : nullptr;
    if (!desc)
        return;
    // The four name-only methods share this list. GetItem then extends the same list, so its
    // parameters run Name, Value, Desc, IsSet, and only Name is required.
    TParameters parameters{{"Name", "string", false, ""}};
    Register(*desc, this, "GetDescriptor", &CCfgClass::Method_GetDescriptor, parameters);
    Register(*desc, this, "RemoveItem", &CCfgClass::Method_RemoveItem, parameters);
    Register(*desc, this, "RemoveBranch", &CCfgClass::Method_RemoveBranch, parameters);
    Register(*desc, this, "CreateBranch", &CCfgClass::Method_CreateBranch, parameters);
    parameters.push_back({"Value", "variant", true, ""});
    parameters.push_back({"Desc", "string", true, ""});
    parameters.push_back({"IsSet", "bool", true, "false"});
    Register(*desc, this, "GetItem", &CCfgClass::Method_GetItem, parameters);
    // SetDescriptor starts from an empty list, with both Name and Desc required.
    parameters.clear();
    AddStringParameter(parameters, "Name", false, "");
    AddStringParameter(parameters, "Desc", false, "");
    Register(*desc, this, "SetDescriptor", &CCfgClass::Method_SetDescriptor, parameters);
}

bool CCfgClass::Method_GetItem(SPropertyList&, SPropertyList& in, SPropertyList& out, CError& error) {
    CDependentLogObject log("Method_GetItem", 0, 0, false, application::GetLogObject());
    const std::string name = InputText(in, "Name");
    // IsSet chooses mode 1 (set) further down. When it is false, the value is read, or registered
    // with Value as its default.
    const bool isSet = InputBool(in, "IsSet");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    // An empty segment would be created under a generated name.
    if (HasEmptySegment(name))
        return MissingItem(name, error);
    TPropertyListPtr root = config->GetBranch(std::string());
    // ResolvePath only looks the path up and creates nothing, so a set on a missing path fails
    // just below instead of making the item.
    const bool exists = ResolvePath(root, name) != nullptr;
    if (isSet && !exists)
        return MissingItem(name, error);
    // The create check passes at once for an existing path, so in practice it limits only new
    // items.
    if (!CConfig::CheckCreatePermission(name, "string", error))
        return false;
    // Write permission is needed only for a set, because a get never replaces an existing value.
    if (isSet && !SPropertyList::GetPathPermissions(root, name).count(PermissionWrite)) {
        std::string rootName;
        {
            CPropertyListGuard guard(root);
            rootName = root->GetName();
        }
        return error.SetError(Format("%s: Cannot write property \"%s\" in \"%s\"", "PERMISSION ERROR", name.c_str(),
                                     rootName.c_str()),
                              1);
    }
    const std::string description = InputText(in, "Desc");
    const std::string value = InputText(in, "Value");
    // An empty permission set leaves an existing item's permissions untouched.
    TPropertyListPtr item = application::AccessCfgItem(isSet ? 1 : 0, name, value, description, {});
    std::string itemName;
    {
        CPropertyListGuard guard(item);
        itemName = item->GetName();
    }
    {
        // The output gets the item under its leaf name, not the full dotted path.
        CPropertyListGuard guard(&out);
        out.AddProperty(itemName, item);
    }
    TTraceParams params;
    params.category = 41;
    params.logObject = &log;
    // The value is read after the access, so a get traces the stored value rather than the Value
    // input.
    Trace(params, "    %s: %s=%s", isSet ? "SET" : "GET", name.c_str(), SPropertyList::GetString(item).c_str());
    return true;
}

// An unknown name is not an error: the output gets an empty "Desc" and only a warning is traced.
bool CCfgClass::Method_GetDescriptor(SPropertyList&, SPropertyList& in, SPropertyList& out, CError& error) {
    const std::string name = InputText(in, "Name");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    const std::string descriptor = config->GetDescriptor(name);
    if (descriptor.empty())
        TraceTo(nullptr, 39, MarkerWarning, "Descriptor has been not found for %s", name, std::string());
    {
        CPropertyListGuard guard(&out);
        out.AddStringProperty("Desc", descriptor.c_str());
    }
    TraceTo(nullptr, 40, 0, "Method_GetDescriptor: %s <-- %s", name, descriptor);
    return true;
}

// No existence or permission check is made: the text is stored for any name and passed on to the
// source by SetDescriptor.
bool CCfgClass::Method_SetDescriptor(SPropertyList&, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = InputText(in, "Name");
    const std::string text = InputText(in, "Desc");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    config->SetDescriptor(name, text);
    TraceTo(nullptr, 42, 0, "Method_SetDescriptor: %s --> %s", name, text);
    return true;
}

bool CCfgClass::Method_CreateBranch(SPropertyList&, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = InputText(in, "Name");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    if (HasEmptySegment(name))
        return MissingItem(name, error);
    if (!CConfig::CheckCreatePermission(name, "branch", error))
        return false;
    // With no permissions or description given, GetBranch only puts the default permissions on a
    // branch that did not exist before.
    config->CreateBranch(name, {}, std::string());
    return true;
}

bool CCfgClass::Method_RemoveBranch(SPropertyList&, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = InputText(in, "Name");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    // The empty name stands for the root: every item under it would leave
    // the configuration.
    if (HasEmptySegment(name))
        return MissingItem(name, error);
    // A branch that does not exist passes the delete check, and RemoveBranch below still runs for
    // it.
    if (!CConfig::CheckDeletePermission(name, "branch", error))
        return false;
    TraceTo(nullptr, 0, 0, "- - -REMOVE BRANCH: %s", name, std::string());
    config->RemoveBranch(name);
    return true;
}

// A name that is not in the registry is skipped without an error once it passes the permission
// check, and the method still reports success.
bool CCfgClass::Method_RemoveItem(SPropertyList&, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = InputText(in, "Name");
    std::shared_ptr<CConfig> config = MethodConfig(error);
    if (!config)
        return false;
    if (!CConfig::CheckDeletePermission(name, "string", error))
        return false;
    if (config->FindItem(name)) {
        TraceTo(nullptr, 0, 0, "- - -REMOVE ITEM: %s", name, std::string());
        config->RemoveItem(name);
    }
    return true;
}

} // namespace dez::cfg

namespace dez::application {

// The class description is made to exist before the creator is stored under its name.
void RegisterCfgClass(const char* name) {
    const std::string className = name ? std::string(name) : GetClassName<cfg::CCfgClass>();
    dynclass::CClassDesc::GetOrCreateClass(className);
    dynclass::RegisterBOCreator<cfg::CCfgClass>(className.c_str());
}

namespace {

// Runs at the application's CfgClass construction step and uses the default class name.
void CfgClassHook(CApplication&) { RegisterCfgClass(); }

// Set while this file's statics are initialised; the comma expression lets a namespace-scope
// constant perform the call.
[[maybe_unused]] const bool g_installed =
    (SetConstructionHook(EConstructionStep::CfgClass, &CfgClassHook), true);

} // namespace

} // namespace dez::application

// Named by the link option of this target, so that the linker always takes
// this file and with it the construction step above.
extern "C" const int vorn_cfg_class_anchor = 0;
