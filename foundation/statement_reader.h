// The in-memory text inputs and the helpers that read a whole input into
// lines or statements. A statement is one line without its comments: "//"
// ends it outside quotes and block comments, block comments "/* */" nest
// and carry the statement on over the following lines, quotes '"' close on
// their line (522 "Not opened comments /*...*/", 523 "Unclosed comments
// /*..*/", 524 "Unclosed quotes", each reported as "Read line error: ...").
// CInputFromBuffer reads a block of bytes, CInputFromStringVector a vector
// of lines; neither owns what it reads, which must outlive it. A memory
// input is at its end as soon as its last byte is read, a file input only
// when a read fails, so a file ending in a line feed gives a last empty line.
// One thread reads an input at a time; errors go to the caller's CErrorArg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/error.h"
#include "foundation/text_stream.h"

namespace dez {

class CInputFromBuffer : public QInput {
public:
    CInputFromBuffer(const void* data, uint64_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

    bool DoOpen() override {
        m_position = 0;
        return true;
    }
    bool IsOpen() const override { return m_data != nullptr; }
    bool IsEof() override { return m_position >= m_size; }
    bool GetChar(char& c) override;
    uint64_t GetPosition() override { return m_position; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position = 0;
};

// The index of the current string is the line counter itself, so this input
// reads correctly only through ReadLine and the statement reader.
class CInputFromStringVector : public QInput {
public:
    explicit CInputFromStringVector(const std::vector<std::string>* lines) : m_lines(lines) {}
    explicit CInputFromStringVector(const std::vector<std::string>& lines) : m_lines(&lines) {}

    bool DoOpen() override {
        m_column = 0;
        return true;
    }
    bool IsOpen() const override { return m_lines != nullptr; }
    bool IsEof() override { return !m_lines || m_lineCount >= m_lines->size(); }
    bool GetChar(char& c) override;

private:
    const std::vector<std::string>* m_lines;
    uint64_t m_column = 0;
};

// Appends every line (or statement) of the input, empty ones included; a
// failed statement appends "" and reading goes on. True when neither the
// input nor the caller's error holds an error afterwards.
bool ReadLines(std::vector<std::string>& lines, QInput& input, bool statements, CErrorArg err = CErrorArg());
bool ReadLinesFromBuffer(std::vector<std::string>& lines, const void* data, uint64_t size, bool statements,
                         CErrorArg err = CErrorArg());
bool ReadLinesFromFile(std::vector<std::string>& lines, const char* path, bool statements,
                       CErrorArg err = CErrorArg());

} // namespace dez
