/*
 * Implements line-oriented text input and output over files. QIO::Open resets state, closes any
 * open stream and calls the DoOpen of QInputFile or QOutputFile, which own an ifstream or ofstream
 * through unique_ptr. QInput::ReadLine builds lines from characters taken one at a time with
 * GetChar. QOutput::Write and WriteLine push characters one at a time through Put.
 */
#include "foundation/text_stream.h"

#include <cstring>

#include "foundation/file.h"
#include "foundation/string_edit.h"

// A null name reopens the file last named. If the open stream cannot be closed, opening fails with
// code 1.
bool QIO::Open(const char* name) {
    Clear();
    if (IsOpen() && !Close())
        return SetError("File " + dez::Quote(m_name, '"', false) + " cannot be reopened", 1);
    if (name)
        m_name = name;
    if (!DoOpen())
        return SetErrorFrom(dez::CErrorCannotOpenFile(m_name));
    return true;
}

bool QInput::Open(const char* name) {
    m_lineCount = 0;
    return QIO::Open(name);
}

// A line ends at \n or at any nonzero character in stops, and the ending character is left out.
// Every \r is dropped. The returned pointer is overwritten by the next call, and the count grows
// even after input has ended.
const char* QInput::ReadLine(const char* stops) {
    m_line.clear();
    char c = 0;
    while (GetChar(c)) {
        if (c == '\n' || (stops && c != '\0' && std::strchr(stops, c)))
            break;
        if (c != '\r')
            m_line += c;
    }
    ++m_lineCount;
    return m_line.c_str();
}

int QOutput::Write(const char* data, int n) {
    if (!data || n < 1)
        return 0;
    int put = 0;
    while (put < n && Put(data[put]))
        ++put;
    return put;
}

// A null text writes only the line end. Longer than INT32_MAX is refused because Write counts in
// int.
bool QOutput::WriteLine(const char* text) {
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX))
        return false;
    const int n = static_cast<int>(length);
    return Write(text, n) == n && Put('\n');
}

// The given mode is combined with in when opening. A null or empty path leaves the file closed.
QInputFile::QInputFile(const char* path, int mode) : m_mode(static_cast<std::ios_base::openmode>(mode)) {
    if (path && *path)
        QIO::Open(path);
}

bool QInputFile::DoOpen() {
    if (!dez::IsFileReadable(m_name, std::ios_base::in))
        return false;
    m_stream = std::make_unique<std::ifstream>(m_name, m_mode | std::ios_base::in);
    if (!m_stream->is_open())
        m_stream->setstate(std::ios_base::failbit);
    else
        m_stream->clear();
    return IsOpen();
}

bool QInputFile::Close() {
    m_stream.reset();
    return true;
}

bool QInputFile::IsOpen() const { return m_stream && m_stream->is_open(); }

// A read error ends the input as its end does: no more characters come.
bool QInputFile::IsEof() { return !IsOpen() || !m_stream->good(); }

// At end of input c keeps its old value and false is returned. A bad stream records the read error
// only once.
bool QInputFile::GetChar(char& c) {
    if (!IsOpen())
        return false;
    const std::ifstream::int_type ch = m_stream->get();
    if (ch != std::ifstream::traits_type::eof())
        c = std::ifstream::traits_type::to_char_type(ch);
    if (m_stream->bad() && !IsError())
        SetErrorFrom(dez::CErrorFileAction(m_name, "read", 1, ""));
    return m_stream->good();
}

uint64_t QInputFile::GetPosition() {
    if (!IsOpen())
        return 0;
    const std::streamoff at = m_stream->tellg();
    // A failed tellg gives -1, which is reported as position 0.
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

QOutputFile::QOutputFile(const char* path) {
    if (path && *path)
        QIO::Open(path);
}

bool QOutputFile::DoOpen() {
    m_stream = std::make_unique<std::ofstream>(m_name, std::ios_base::out | std::ios_base::trunc);
    if (!m_stream->is_open())
        m_stream->setstate(std::ios_base::failbit);
    return IsOpen();
}

bool QOutputFile::Close() {
    m_stream.reset();
    return true;
}

bool QOutputFile::IsOpen() const { return m_stream && m_stream->is_open(); }

bool QOutputFile::Put(char c) {
    if (!IsOpen())
        return false;
    m_stream->put(c);
    return m_stream->good();
}

void QOutputFile::Flush() {
    if (IsOpen())
        m_stream->flush();
}
