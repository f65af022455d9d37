// The index operator "[]" of strings, arrays and branches. It copies
// nothing: it makes a list of the caller (the "Value" argument, or the
// list its pointer leads to) refer to the indexed part itself, so that
// reading that list reads the part and writing it changes the part in
// place. A string's part is a character element, an array's the array's
// own element container, a branch's a pointer to the child.
// Each call holds the target's guard and then the object's throughout; a
// character element takes the string's guard for each read and write
// (after the guard of the list that holds it, the same order). Failures (false, error set, nothing changed):
// "Index is out of range", "Invalid parameter", "Invalid result",
// "Empty index", "Out of range: index=<n>, size=<count>", all code 1.
#pragma once

#include <cstdint>
#include <memory>

#include "values/class_method.h"
#include "values/data_container.h"
#include "values/property_list.h"
#include "values/property_list_serial.h"

namespace dez::dynclass {

// The operator of sequences indexed by a position: "aPos" (long), "Value" (pointer).
class COperatorSquareBrackets : public CDynamicClassMethod {
public:
    COperatorSquareBrackets();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;

    // The container of the element at the index; the base gives none.
    virtual std::shared_ptr<CDataContainer> GetIndexValueDataContainer(uint32_t index, SPropertyList& object,
                                                                       CError& error);
    // The number of elements; the base counts the object's children.
    virtual size_t GetSize(SPropertyList& object);

protected:
    // Whether the element may become the target's value; the base takes any target.
    virtual bool MayBind(const SPropertyList& target, const SPropertyList& object) const;
};

class CStringOperatorSquareBrackets : public COperatorSquareBrackets {
public:
    // One character of a string object, read and written through the
    // string's current text, so it follows later changes of the text. It
    // holds the string object alive. Its type is "property", and every
    // operation but the character ones below acts on the string as a
    // whole. Reading at an index beyond the text throws std::out_of_range
    // (at exactly its length it reads as ""); writing at or beyond the end
    // throws CException "Index is out of range" (1) and changes nothing.
    class CCharAccessDataContainer : public CPLDataContainer {
    public:
        CCharAccessDataContainer(const TPropertyListPtr& object, uint32_t index);
        std::string ToString() const override;
        // Stores the first byte of the text (a NUL for an empty text).
        void FromString(const std::string& text) override;
        // A digit gives its value, anything else 0.
        int32_t GetLong() const override;
        uint32_t GetULong() const override;
        bool GetBool() const override { return GetLong() != 0; }
        double GetDouble() const override { return GetLong(); }
        // Only the first character of the decimal text is stored.
        void SetLong(int32_t value) override;
        void SetULong(uint32_t value) override;
        void SetDouble(double value) override;
        void SetBool(bool value) override;
        // A value copied in writes the character too (the first byte of
        // its text), never the whole string.
        bool Assign(const CDataContainer& other) override;
        uint32_t GetIndex() const { return m_index; }

    private:
        uint32_t m_index;
    };

    // The length of the object's text in bytes.
    size_t GetSize(SPropertyList& object) override;
    // None for a string object that no shared pointer holds (the element
    // could not keep it alive).
    std::shared_ptr<CDataContainer> GetIndexValueDataContainer(uint32_t index, SPropertyList& object,
                                                               CError& error) override;

protected:
    // Not the string itself: its value would then read itself for ever.
    bool MayBind(const SPropertyList& target, const SPropertyList& object) const override;
};

class CArrayOperatorSquareBrackets : public COperatorSquareBrackets {
public:
    // The number of elements of the value's array; 0 when it holds none.
    size_t GetSize(SPropertyList& object) override;
    std::shared_ptr<CDataContainer> GetIndexValueDataContainer(uint32_t index, SPropertyList& object,
                                                               CError& error) override;
};

// "aPos" (string) is a position in key order when it is an integer text,
// else a key; a missing key is added as a "variant" child. "Value" gets a
// pointer to the child.
class CContainerOperatorSquareBrackets : public CDynamicClassMethod {
public:
    CContainerOperatorSquareBrackets();
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
