// Test helper: a configuration source in memory. Its root "Root" holds
// "string" items and "branch" lists; it keeps the base class's behaviour
// of WriteItem, HasItem, RemoveBranch, SetDescriptor and CheckItem, counts
// the writes and saves asked of it, and takes a state error from the test
// (SetError). Safe from any thread: the tree is reached under its lists'
// guards, the counters are atomic. Header-only, for the tests of any
// folder that links the configuration.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "config/source.h"
#include "values/composite_containers.h"
#include "values/property_list.h"

namespace vorn_test {

class CMemorySource : public dez::cfg::CSource {
public:
    explicit CMemorySource(bool detached = false, bool readOnly = false)
        : CSource(detached, readOnly),
          m_root(std::make_shared<dez::SPropertyList>(std::make_shared<dez::CBranchDataContainer>(), "Root")) {}

    dez::TPropertyListPtr GetBranch(const std::string& path) override {
        auto result = std::make_shared<dez::SPropertyList>(std::make_shared<dez::CBranchDataContainer>(), "");
        dez::TPropertyListPtr branch = path.empty() ? m_root : FindItem(path);
        if (branch) {
            dez::CPropertyListGuard guard(branch);
            result->AddProperties(*branch);
        }
        return result;
    }
    dez::TPropertyListPtr ReadItem(const std::string& path, const std::string& defaultText,
                                   const std::string&) override {
        dez::TPropertyListPtr item;
        {
            dez::CPropertyListGuard guard(m_root);
            if ((item = dez::SPropertyList::FindPathProperty(m_root, path)))
                return item;
            item = dez::SPropertyList::AddPathProperty(m_root, path, "string", "branch", false);
        }
        dez::SPropertyList::FromString(item, defaultText);
        ++reads;
        return item;
    }
    dez::TPropertyListPtr FindItem(const std::string& path) override {
        return dez::SPropertyList::GetPathProperty(m_root, path);
    }
    dez::TPropertyListPtr WriteItem(const std::string& path, const std::string& value,
                                    const std::string& description) override {
        ++writes;
        return CSource::WriteItem(path, value, description);
    }
    void RemoveItem(const std::string& path) override {
        dez::SPropertyList::DeletePathPropertyLocked(m_root, path, false);
    }
    void CreateBranch(const std::string& path) override {
        dez::SPropertyList::AddPathPropertyLocked(m_root, path, "branch", "branch", false);
    }
    bool Save(dez::CErrorArg) override {
        ++saves;
        return true;
    }

    // Test access: the source's own text at a path ("" when missing).
    std::string Text(const std::string& path) { return dez::SPropertyList::GetString(FindItem(path)); }
    // Sets a value the way an outside writer of the store would.
    void Put(const std::string& path, const std::string& value) {
        dez::SPropertyList::FromString(ReadItem(path, value, std::string()), value);
    }
    const dez::TPropertyListPtr& GetRoot() const { return m_root; }

    // Items created by ReadItem, WriteItem calls, Save calls.
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    std::atomic<int> saves{0};

private:
    dez::TPropertyListPtr m_root;
};

} // namespace vorn_test
