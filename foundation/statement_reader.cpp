/*
 * Turns text inputs into statements. ReadStatement scans a trimmed line byte by byte, tracking the
 * quote state and a stack of open block comments. While a comment stays open it keeps appending
 * further lines. Bytes to drop are marked in a parallel vector and only removed at the end, where
 * tabs also become spaces. Errors are thrown as CStatementError carrying their line and caught at
 * the bottom into the caller's CErrorArg. ReadLines drives any input to its end, line by line or
 * statement by statement.
 */
#include "foundation/statement_reader.h"

#include "foundation/core/exception.h"
#include "foundation/file.h"
#include "foundation/string_edit.h"

namespace {

// A statement error with the line it belongs to; never leaves ReadStatement.
class CStatementError : public dez::CException {
public:
    CStatementError(const char* text, uint32_t code, uint32_t line) : dez::CException(text, code), m_line(line) {}
    uint32_t GetLine() const { return m_line; }

private:
    uint32_t m_line;
};

} // namespace

bool QInput::ReadStatement(std::string& statement, dez::CErrorArg err, uint32_t* errorLine) {
    uint32_t line = 0;
    try {
        std::string text = dez::Trim(ReadLine(), ' ');
        // Marks beside the text, so that no byte value of the input is
        // taken for a removal mark.
        std::vector<bool> removed(text.size(), false);
        size_t pos = 0;
        bool quoted = false;
        std::vector<size_t> commentStarts;
        std::vector<uint32_t> commentLines;
        for (;;) {
            bool cut = false;
            while (pos < text.size() && !cut) {
                const char c = text[pos];
                const char n = pos + 1 < text.size() ? text[pos + 1] : '\0';
                if (c == '"' && commentStarts.empty()) {
                    quoted = !quoted;
                    pos += 1;
                } else if (c == '/' && n == '/') {
                    // Outside quotes and comments "//" cuts the text here and ends the scan;
                    // inside either it is stepped over as two plain bytes.
                    if (commentStarts.empty() && !quoted) {
                        text.resize(pos);
                        removed.resize(pos);
                        cut = true;
                    } else {
                        pos += 2;
                    }
                } else if (c == '/' && n == '*') {
                    if (!quoted) {
                        commentStarts.push_back(pos);
                        commentLines.push_back(GetLineNumber());
                    }
                    pos += 2;
                } else if (c == '*' && n == '/' && !quoted) {
                    if (commentStarts.empty())
                        throw CStatementError("Not opened comments /*...*/", 522, GetLineNumber());
                    const size_t outermost = commentStarts.front();
                    commentStarts.pop_back();
                    commentLines.pop_back();
                    if (commentStarts.empty())
                        for (size_t i = outermost; i <= pos + 1; ++i)
                            removed[i] = true;
                    pos += 2;
                } else {
                    pos += 1;
                }
            }
            if (cut)
                break;
            if (quoted)
                throw CStatementError("Unclosed quotes", 524, GetLineNumber());
            // At a line end an open comment pulls in the next line. At end of input an open
            // comment fails with 523, reported at the line where the outermost comment opened.
            if (commentStarts.empty() || IsEof()) {
                if (!commentStarts.empty())
                    throw CStatementError("Unclosed comments /*..*/", 523, commentLines.front());
                break;
            }
            // Lines are joined with no separator, and the marks grow by unmarked entries for the
            // new bytes.
            text += dez::Trim(ReadLine(), ' ');
            removed.resize(text.size(), false);
        }

        std::string result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            if (!removed[i])
                result += text[i] == '\t' ? ' ' : text[i];
        statement = dez::Trim(std::move(result), ' ');
        return true;
    } catch (const CStatementError& e) {
        line = e.GetLine();
        err.SetError(std::string("Read line error: ") + e.what(), e.GetCode());
    } catch (const dez::CException& e) {
        line = GetLineNumber();
        err.SetError(std::string("Read line error: ") + e.what(), e.GetCode());
    }
    if (errorLine)
        *errorLine = line;
    return false;
}

std::string QInput::GetStatement(dez::CErrorArg err, uint32_t* errorLine) {
    std::string statement;
    // A failed statement comes back as "", which ReadLines still appends.
    if (!ReadStatement(statement, &err.GetObject(), errorLine))
        return std::string();
    return statement;
}

namespace dez {

bool CInputFromBuffer::GetChar(char& c) {
    if (!m_data || m_position >= m_size)
        return false;
    c = static_cast<char>(m_data[m_position++]);
    return true;
}

bool CInputFromStringVector::GetChar(char& c) {
    if (IsEof())
        return false;
    const std::string& current = (*m_lines)[m_lineCount];
    if (m_column < current.size()) {
        c = current[m_column++];
        return true;
    }
    // At the end of the current string a line feed is returned and the column reset. This method
    // never moves m_lineCount, so it reaches the next string only once the line counter has
    // advanced.
    c = '\n';
    m_column = 0;
    return true;
}

bool ReadLines(std::vector<std::string>& lines, QInput& input, bool statements, CErrorArg err) {
    CError& error = err.GetObject();
    while (!input.IsEof()) {
        if (statements)
            lines.push_back(input.GetStatement(&error));
        else
            lines.emplace_back(input.ReadLine());
    }
    // Only the first error is kept: the input's error is copied just when the caller's error is
    // still empty.
    if (input.IsError() && !error.IsError())
        error.SetErrorFrom(input);
    return !input.IsError() && !error.IsError();
}

bool ReadLinesFromBuffer(std::vector<std::string>& lines, const void* data, uint64_t size, bool statements,
                         CErrorArg err) {
    CInputFromBuffer input(data, size);
    return ReadLines(lines, input, statements, &err.GetObject());
}

bool ReadLinesFromFile(std::vector<std::string>& lines, const char* path, bool statements, CErrorArg err) {
    QInputFile input(path, std::ios_base::in);
    // A null or empty path is recorded as a cannot-open error on the input, so ReadLines reports
    // it through err.
    if (!path || !*path)
        input.SetErrorFrom(CErrorCannotOpenFile(""));
    return ReadLines(lines, input, statements, &err.GetObject());
}

} // namespace dez
