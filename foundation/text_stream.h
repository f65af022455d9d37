// Text streams: QIO names a medium and keeps the stream's last error;
// QInput reads it character by character, line by line (ReadLine) and
// statement by statement (ReadStatement, statement_reader.cpp); QOutput
// writes characters and lines. QInputFile and QOutputFile are the file
// kinds: each open makes a fresh file stream and each close destroys it, so
// a stream object can be reopened on another file. A file input reaches its
// end only when a read fails; a read error also ends it and sets the
// stream's error.
// A stream is used by one thread at a time (its owner locks it when it is
// shared). Failures are flags plus the stream's error; nothing throws.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/core/error.h"

class QIO : public virtual dez::CError {
public:
    QIO() = default;
    QIO(const QIO&) = delete;
    QIO& operator=(const QIO&) = delete;
    ~QIO() override = default;

    virtual bool DoOpen() = 0;
    virtual bool Close() { return true; }
    // Closes an open stream first; a null name reopens the current one.
    virtual bool Open(const char* name);
    virtual bool IsOpen() const { return false; }

    const std::string& GetName() const { return m_name; }

protected:
    std::string m_name;
};

class QInput : public QIO {
public:
    QInput() { m_line.reserve(100); }

    bool Open(const char* name) override;
    virtual bool IsEof() = 0;
    virtual bool GetChar(char& c) = 0;
    virtual uint64_t GetPosition() { return 0; }

    // The next line without its end; every '\r' is dropped, a stop
    // character ends the line as '\n' does. Valid until the next read.
    const char* ReadLine(const char* stops = nullptr);
    // Lines read since the last Open (also the empty reads at the end).
    uint32_t GetLineNumber() const { return m_lineCount; }

    // The next statement: a line without its comments, carried on over the
    // following lines while a block comment is open. On a statement error
    // (522, 523, 524) the text stays as it was, the error and the line it
    // belongs to are reported, and the result is false.
    bool ReadStatement(std::string& text, dez::CErrorArg err = dez::CErrorArg(), uint32_t* errorLine = nullptr);
    std::string GetStatement(dez::CErrorArg err = dez::CErrorArg(), uint32_t* errorLine = nullptr);

protected:
    uint32_t m_lineCount = 0;

private:
    std::string m_line;
};

class QOutput : public QIO {
public:
    virtual bool Put(char c) = 0;

    // The number of characters put; stops at the first that fails.
    int Write(const char* data, int n);
    // The text and '\n'; false when any character could not be put.
    bool WriteLine(const char* text);
};

class QInputFile : public QInput {
public:
    // Opens the path at once when it is not empty; mode as std::ios flags.
    QInputFile(const char* path, int mode);
    ~QInputFile() override { Close(); }

    bool DoOpen() override;
    bool Close() override;
    bool IsOpen() const override;
    bool IsEof() override;
    bool GetChar(char& c) override;
    uint64_t GetPosition() override;

private:
    bool m_ownsStream = true;
    std::unique_ptr<std::ifstream> m_stream;
    std::ios_base::openmode m_mode;
};

class QOutputFile : public QOutput {
public:
    // Opens (and truncates) the path at once when it is not empty.
    explicit QOutputFile(const char* path);
    ~QOutputFile() override { Close(); }

    bool DoOpen() override;
    bool Close() override;
    bool IsOpen() const override;
    bool Put(char c) override;
    void Flush();

private:
    bool m_ownsStream = true;
    std::unique_ptr<std::ofstream> m_stream;
};
