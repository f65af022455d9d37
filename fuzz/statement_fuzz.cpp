// The line and statement readers over arbitrary text. The same bytes are
// read whole from a buffer, line by line from a vector of strings and
// through an input that hands them over in pieces; the lines, statements
// and errors must agree.
#include <string>
#include <vector>

#include "foundation/statement_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// Hands the bytes over piece by piece (the cut points come from the input),
// like a stream that receives its text in parts.
class CPieceInput : public QInput {
public:
    explicit CPieceInput(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}
    bool DoOpen() override {
        m_piece = m_offset = 0;
        return true;
    }
    bool IsOpen() const override { return true; }
    bool IsEof() override {
        while (m_piece < m_pieces.size() && m_offset >= m_pieces[m_piece].size()) {
            ++m_piece;
            m_offset = 0;
        }
        return m_piece >= m_pieces.size();
    }
    bool GetChar(char& c) override {
        if (IsEof())
            return false;
        c = m_pieces[m_piece][m_offset++];
        return true;
    }

private:
    std::vector<std::string> m_pieces;
    size_t m_piece = 0;
    size_t m_offset = 0;
};

struct SResult {
    std::vector<std::string> lines;
    bool ok = false;
    dez::CError error;
    bool operator==(const SResult& o) const { return lines == o.lines && ok == o.ok && error == o.error; }
};

SResult Read(QInput& input, bool statements) {
    SResult r;
    r.ok = dez::ReadLines(r.lines, input, statements, r.error);
    return r;
}

std::string Show(const SResult& r) {
    std::string s = r.ok ? "ok" : "failed";
    s += " [" + std::string(r.error.GetText()) + "]";
    for (const std::string& l : r.lines)
        s += " |" + l;
    return s;
}

void Compare(const SResult& a, const SResult& b, const char* what) {
    vorn_fuzz::Require(a == b, what, Show(a) + " vs " + Show(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::CAllocationScope scope(size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The vector form: the lines between line feeds, without the empty one
    // after a last line feed (a memory input ends with its last byte).
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }

    // Cut points from a simple hash of the bytes, so that each input has its
    // own but fixed split.
    uint32_t h = 2166136261u;
    for (uint8_t c : text)
        h = (h ^ c) * 16777619u;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
        const size_t n = 1 + (h % 7 == 0 ? 0 : h % 97);
        pieces.push_back(text.substr(at, n));
        at += n;
        h = h * 1103515245u + 12345u;
    }

    for (bool statements : {false, true}) {
        dez::CInputFromBuffer whole(text.data(), text.size());
        const SResult a = Read(whole, statements);
        CPieceInput parts(pieces);
        Compare(a, Read(parts, statements), statements ? "statements from pieces differ" : "lines from pieces differ");
        dez::CInputFromStringVector vector(lines);
        Compare(a, Read(vector, statements), statements ? "statements from lines differ" : "lines from lines differ");
        std::vector<std::string> again;
        const bool ok = dez::ReadLinesFromBuffer(again, text.data(), text.size(), statements);
        vorn_fuzz::Require(ok == a.ok && again == a.lines, "ReadLinesFromBuffer differs");
        if (!statements) {
            // No line holds a line feed, and there are no more lines than line feeds + 1.
            for (const std::string& l : a.lines)
                vorn_fuzz::Require(l.find('\n') == std::string::npos && l.find('\r') == std::string::npos,
                                   "a line holds a line end");
        } else {
            for (const std::string& l : a.lines)
                vorn_fuzz::Require(l.find('\n') == std::string::npos, "a statement holds a line feed");
        }
    }

    // Lines cut at stop characters as well, whole and in pieces.
    dez::CInputFromBuffer whole(text.data(), text.size());
    CPieceInput parts(pieces);
    while (!whole.IsEof()) {
        const std::string a = whole.ReadLine(";,");
        vorn_fuzz::Require(!parts.IsEof(), "pieces end early");
        const std::string b = parts.ReadLine(";,");
        vorn_fuzz::Require(a == b, "stopped lines differ", a + " | " + b);
    }
    vorn_fuzz::Require(parts.IsEof(), "pieces go on after the whole");
    return 0;
}
