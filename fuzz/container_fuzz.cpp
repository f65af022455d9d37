// The binary form of data containers over outside bytes: every registered
// type reads a container from the input inside its window. A value that
// loads is saved, loaded and saved again, and both saves must be the same
// bytes (reading normalises some forms, and several types have no
// meaningful ==); a form that may hold objects of the declared classes is
// given one more round. The same read with the window cut short of where it
// ended must fail as "Invalid deserialization", never read past the cut
// or succeed otherwise. A loaded value also answers its getters with a
// value or a clear error. Class names in the input ("property" and
// "pointer" values hold lists) leave the class registry as it was.
#include <string>
#include <vector>

#include "fuzz/values_fuzz_support.h"

namespace {

using dez::CDataContainer;
using dez::serial::CSerialWindow;
using dez::serial::TReadPtr;
using vorn_fuzz::Require;

std::unique_ptr<CDataContainer> Make(const std::string& type) {
    std::unique_ptr<CDataContainer> c(dez::TryCreateDataContainer(type.c_str()));
    Require(c != nullptr, "a registered type creates nothing", type);
    return c;
}

// Reads c from bytes inside their window; the bytes read, or -1 on a clear error.
int64_t Read(CDataContainer& c, const std::vector<uint8_t>& bytes, uint64_t window, std::string* error = nullptr) {
    CSerialWindow owner(bytes.data(), window);
    TReadPtr cursor = bytes.data();
    if (!vorn_fuzz::ReadsOrFailsClearly([&] { c.Read(cursor, &owner); }, error))
        return -1;
    Require(cursor >= bytes.data() && cursor <= bytes.data() + window, "read ended outside its window");
    return cursor - bytes.data();
}

// Loads a saved form into a new container, which must read it to its end,
// and saves that again.
QBuffer SaveAgain(const std::string& type, const QBuffer& saved) {
    const std::vector<uint8_t> bytes = vorn_fuzz::Copy(saved);
    auto again = Make(type);
    std::string error;
    const int64_t read = Read(*again, bytes, bytes.size(), &error);
    Require(read >= 0, "a saved form does not load", type + ": " + error + " in " + vorn_fuzz::Hex(saved));
    Require(static_cast<uint64_t>(read) == bytes.size(), "a saved form is not read to its end",
            type + ": " + vorn_fuzz::Hex(saved));
    QBuffer save;
    Require(again->Write(save), "a save failed", type);
    return save;
}

void AskEverything(const CDataContainer& c) {
    // Each getter on its own: one refusing must not hide the others.
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.ToString(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetLong(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetULong(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetInt64(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetDouble(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetBool(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.GetTime(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)c.IsEmpty(); });
    vorn_fuzz::ReadsOrFailsClearly([&] { (void)(c == c); });
}

// The container read from the input, or null when it failed clearly.
std::unique_ptr<CDataContainer> CheckType(const std::string& type, const std::vector<uint8_t>& input) {
    auto first = Make(type);
    const int64_t consumed = Read(*first, input, input.size());
    if (consumed < 0)
        return nullptr;

    // The same bytes cut short: the read must stop at the cut.
    if (consumed > 0) {
        const uint64_t cut = vorn_fuzz::CutPoint(input.data(), input.size(), static_cast<uint64_t>(consumed));
        const std::vector<uint8_t> piece(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut));
        std::string error;
        auto cutShort = Make(type);
        Require(Read(*cutShort, piece, piece.size(), &error) < 0, "a read cut short succeeded", type);
        Require(error == "Invalid deserialization", "a read cut short failed otherwise", type + ": " + error);
    }

    QBuffer save1;
    Require(first->Write(save1), "first save failed", type);
    const QBuffer save2 = SaveAgain(type, save1);
    if (vorn_fuzz::MayHoldObjects(save1)) {
        const QBuffer save3 = SaveAgain(type, save2);
        Require(save2 == save3, "the saves differ",
                type + ": " + vorn_fuzz::Hex(save2) + " / " + vorn_fuzz::Hex(save3));
    } else {
        Require(save1 == save2, "the saves differ",
                type + ": " + vorn_fuzz::Hex(save1) + " / " + vorn_fuzz::Hex(save2));
    }
    return first;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vorn_fuzz::ValuesApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> types = [] {
        vorn_fuzz::ValuesApplication();
        return vorn_fuzz::RegisteredTypeNames();
    }();
    const std::vector<uint8_t> input = vorn_fuzz::Copy(data, size);
    vorn_fuzz::CClassRegistryScope classes;
    for (const std::string& type : types) {
        std::unique_ptr<CDataContainer> loaded;
        {
            // The bound holds for each type's reader (and writer) on its
            // own; texts may well be longer than the form they come from.
            vorn_fuzz::CAllocationScope scope(size);
            loaded = CheckType(type, input);
        }
        if (loaded)
            AskEverything(*loaded);
    }
    return 0;
}
