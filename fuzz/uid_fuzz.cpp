// The identifier parser over arbitrary text. A text that gives an
// identifier is written and parsed again: the same identifier and text.
// The binary form of the parsed identifier reads back to it.
#include <string>

#include "foundation/uid.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dez::CUID id(text.c_str());
    if (id == dez::GetNullUID())
        return 0;
    const std::string written = id.ToString();
    vorn_fuzz::Require(written.size() == dez::CUID::kTextLength, "wrong text length", written);
    const dez::CUID again(written.c_str());
    vorn_fuzz::Require(again == id, "the parsed text differs", text + " -> " + written);
    vorn_fuzz::Require(again.ToString() == written, "the texts differ", written);
    // The bare form (without braces) names the same identifier.
    vorn_fuzz::Require(dez::CUID(written.substr(1, 36).c_str()) == id, "the bare form differs", written);

    QBuffer b;
    id.Write(b);
    vorn_fuzz::Require(b.GetSize() == 16, "binary form is not 16 bytes");
    dez::serial::CSerialWindow window(b);
    dez::serial::TReadPtr p = b.GetData();
    vorn_fuzz::Require(dez::CUID(p, &window) == id, "the binary form reads back differently", written);
    return 0;
}
