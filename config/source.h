// Configuration sources: the abstract store behind the configuration. A
// source owns a tree of property lists (items of text values and branches)
// that mirrors some persistent store; paths are dotted and relative to the
// source's root, whose own name is never part of one. The lists a source
// returns are its own objects, so the configuration can bind its items to
// them both ways. A source whose state error has a non-zero code is
// unusable; the configuration leaves it alone and CheckItem reports it.
// Threads: any thread may call a source; each list is reached under its own
// guard, the state error under the state lock. A source's item operations
// must not take a lock under which it calls back into the configuration's
// RegisterSource or DetachItemsFromSource (the configuration calls them
// while holding its item lock). Owned through shared pointers; the
// configuration holds one. Failures are reported through the state error or
// the operation's result, never thrown for a missing path.
// CSourceCreator makes the program's kind of source at start-up, on the
// thread that builds the application.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "runtime/state_object.h"
#include "values/property_list.h"

namespace dez::cfg {

class CSource : public CStateBaseObject {
public:
    // Detached: the source is not the application's configuration source
    // and never re-binds it. Read-only: Save refuses to write.
    explicit CSource(bool detached = false, bool readOnly = false) : m_detached(detached), m_readOnly(readOnly) {}
    ~CSource() override = default;

    // A new list named by the path with a "branch" value and no children.
    virtual TPropertyListPtr GetBranch(const std::string& path);
    // The item at the path, created with the default and the description
    // when missing; an existing item comes back unchanged.
    virtual TPropertyListPtr ReadItem(const std::string& path, const std::string& defaultText,
                                      const std::string& description) = 0;
    virtual TPropertyListPtr FindItem(const std::string& path) = 0;
    virtual bool HasItem(const std::string& path);
    // ReadItem with the value as default, then the value set from the text
    // (listeners notified); returns the item.
    virtual TPropertyListPtr WriteItem(const std::string& path, const std::string& value,
                                       const std::string& description);
    virtual void RemoveItem(const std::string& path);
    // RemoveItem of the same path.
    virtual void RemoveBranch(const std::string& path);
    virtual void CreateBranch(const std::string& path);
    virtual void SetDescriptor(const std::string& path, const std::string& text);
    // The state error when it is set; with mustExist, code 1
    // "Item '<path>' has been not found in the source" for a missing item.
    virtual bool CheckItem(const std::string& path, bool mustExist, CErrorArg error = CErrorArg());
    // True, nothing written.
    virtual bool Save(CErrorArg error = CErrorArg());

    bool IsDetached() const { return m_detached; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    const bool m_detached;
    const bool m_readOnly;
};

class CSourceCreator {
public:
    explicit CSourceCreator(const std::string& directory = std::string()) : m_directory(directory) {}

    virtual std::string GetDirectory() { return m_directory; }
    // A new source on the heap; the caller owns it.
    virtual CSource* Create(const std::string& name) = 0;
    // Stores the directory, then the first form.
    virtual CSource* Create(const std::string& name, const std::string& directory);
    virtual ~CSourceCreator() = default;

protected:
    std::string m_directory;
};

} // namespace dez::cfg
