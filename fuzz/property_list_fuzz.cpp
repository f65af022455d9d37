// The binary form of property lists over outside bytes, read inside the
// input's window. A list that loads is saved, loaded and saved again to the
// same bytes (a form that may hold objects of the declared classes once
// more); the read with the window cut short of where it ended fails as
// "Invalid deserialization"; reading into an existing list ends where the
// plain read ended. There is no reader of this form that takes its bytes
// in pieces: the cut window is the form that arrives in two parts of
// which only the first has come. Then the first list value inside the tree
// that holds a list is made to hold the list that holds it, a loop: saving
// must refuse it, following pointers and asking the value must end. The
// class names in the records (the type of a node that is no data type)
// leave the class registry as it was.
#include <string>
#include <vector>

#include "fuzz/values_fuzz_support.h"
#include "values/property_list.h"

namespace {

using dez::CPLDataContainer;
using dez::SPropertyList;
using dez::TPropertyListPtr;
using dez::serial::CSerialWindow;
using dez::serial::TReadPtr;
using vorn_fuzz::Require;

// Loads one record from bytes inside their window; the bytes read, or -1
// on a clear error.
int64_t Load(TPropertyListPtr& list, const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    CSerialWindow owner(bytes.data(), bytes.size());
    TReadPtr cursor = bytes.data();
    if (!vorn_fuzz::ReadsOrFailsClearly([&] { list = SPropertyList::Load(cursor, &owner); }, error))
        return -1;
    Require(list != nullptr, "a load gave no list");
    Require(cursor >= bytes.data() && cursor <= bytes.data() + bytes.size(), "load ended outside its window");
    return cursor - bytes.data();
}

QBuffer Save(SPropertyList& list) {
    QBuffer buffer;
    try {
        SPropertyList::Save(list, buffer);
    } catch (const std::exception& e) {
        vorn_fuzz::Fail("a loaded list does not save", e.what());
    }
    return buffer;
}

// Loads a saved form, which must load to its end, and saves it again.
QBuffer SaveAgain(const QBuffer& saved) {
    const std::vector<uint8_t> bytes = vorn_fuzz::Copy(saved);
    TPropertyListPtr list;
    std::string error;
    const int64_t read = Load(list, bytes, &error);
    Require(read >= 0, "a saved form does not load", error + " in " + vorn_fuzz::Hex(saved));
    Require(static_cast<uint64_t>(read) == bytes.size(), "a saved form is not read to its end",
            vorn_fuzz::Hex(saved));
    return Save(*list);
}

// The first list-valued container in the tree (values before children),
// with the list whose value it is.
CPLDataContainer* FindListValue(const TPropertyListPtr& list, TPropertyListPtr& holder) {
    auto* value = dynamic_cast<CPLDataContainer*>(list->GetDataContainer()->GetValueContainer());
    if (value) {
        holder = list;
        return value;
    }
    for (const auto& [key, child] : list->GetChildren())
        if (CPLDataContainer* found = FindListValue(child, holder))
            return found;
    return nullptr;
}

void CheckLoop(const TPropertyListPtr& root) {
    TPropertyListPtr holder;
    CPLDataContainer* value = FindListValue(root, holder);
    if (!value)
        return;
    const TPropertyListPtr before = value->GetList();
    value->SetList(holder);
    QBuffer buffer;
    std::string error;
    const bool saved = vorn_fuzz::ReadsOrFailsClearly([&] { SPropertyList::Save(*root, buffer); }, &error);
    Require(!saved && error == "Cannot save a property list that contains itself", "a loop was saved", error);
    (void)SPropertyList::ResolvePointer(root);
    (void)SPropertyList::ResolvePointer(holder);
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)value->ToString(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)value->GetLong(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)value->IsEmpty(); });
    // The loop holds itself alive: break it again.
    value->SetList(before);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vorn_fuzz::ValuesApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::ValuesApplication();
    vorn_fuzz::CClassRegistryScope classes;
    vorn_fuzz::CAllocationScope scope(size);
    const std::vector<uint8_t> input = vorn_fuzz::Copy(data, size);
    TPropertyListPtr first;
    const int64_t consumed = Load(first, input);
    if (consumed < 0)
        return 0;

    // Only the first part of the bytes: the read must stop at the cut.
    if (consumed > 0) {
        const uint64_t cut = vorn_fuzz::CutPoint(input.data(), input.size(), static_cast<uint64_t>(consumed));
        const std::vector<uint8_t> piece(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut));
        TPropertyListPtr cutShort;
        std::string error;
        Require(Load(cutShort, piece, &error) < 0, "a load cut short succeeded");
        Require(error == "Invalid deserialization", "a load cut short failed otherwise", error);
    }

    // Into an existing list: the same bytes are read.
    {
        auto into = dez::dynclass::CreateObject(std::string("into"), "variant");
        CSerialWindow owner(input.data(), input.size());
        TReadPtr cursor = input.data();
        dez::CPropertyListGuard guard(into);
        if (vorn_fuzz::ReadsOrFailsClearly([&] { SPropertyList::LoadFrom(cursor, *into, &owner); }))
            Require(cursor - input.data() == consumed, "LoadFrom read otherwise than Load");
    }

    const QBuffer save1 = Save(*first);
    const QBuffer save2 = SaveAgain(save1);
    if (vorn_fuzz::MayHoldObjects(save1)) {
        const QBuffer save3 = SaveAgain(save2);
        Require(save2 == save3, "the saves differ", vorn_fuzz::Hex(save2) + " / " + vorn_fuzz::Hex(save3));
    } else {
        Require(save1 == save2, "the saves differ", vorn_fuzz::Hex(save1) + " / " + vorn_fuzz::Hex(save2));
    }

    CheckLoop(first);
    return 0;
}
