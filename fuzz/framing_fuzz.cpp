// The frame cutter over arbitrary bytes in splits the input chooses: the
// first byte gives the number of cuts (low 4 bits), the next bytes the
// piece lengths, the rest is the stream. Fed whole and fed in those pieces
// the stream gives the same packs, the same error (or none) and the same
// pack left unfinished.
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/exception.h"
#include "fuzz/fuzz_support.h"
#include "net/frame_cutter.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CListSink : public dez::sock::IPackSink {
public:
    bool Deliver(std::shared_ptr<QBuffer>& pack) override {
        packs.emplace_back(pack->GetData(), pack->GetData() + pack->GetSize());
        return true;
    }
    std::vector<Bytes> packs;
};

struct CResult {
    std::vector<Bytes> packs;
    std::string error;
    bool partial = false;
};

CResult Cut(const uint8_t* data, size_t size, const std::vector<size_t>& pieces) {
    CResult result;
    dez::sock::CFrameCutter cutter(true);
    CListSink sink;
    try {
        size_t at = 0;
        for (size_t n : pieces) {
            cutter.Feed(data + at, n, sink);
            at += n;
        }
        cutter.Feed(data + at, size - at, sink);
    } catch (const dez::CException& e) {
        vorn_fuzz::Require(e.GetCode() == 1, "framing error with another code", e.what());
        result.error = e.what();
    }
    result.packs = std::move(sink.packs);
    result.partial = cutter.HasPartialPack();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    if (size == 0)
        return 0;
    size_t cuts = data[0] & 0x0F;
    size_t at = 1;
    std::vector<size_t> pieces;
    for (; cuts > 0 && at < size; --cuts, ++at)
        pieces.push_back(data[at]);
    const uint8_t* stream = data + at;
    const size_t length = size - at;
    size_t used = 0;
    for (size_t& n : pieces) {
        n = std::min(n, length - used);
        used += n;
    }
    const CResult whole = Cut(stream, length, {});
    const CResult split = Cut(stream, length, pieces);
    vorn_fuzz::Require(whole.error == split.error, "a split changes the error", whole.error + " / " + split.error);
    vorn_fuzz::Require(whole.packs == split.packs, "a split changes the packs");
    if (whole.error.empty())
        vorn_fuzz::Require(whole.partial == split.partial, "a split changes what is left");
    return 0;
}
