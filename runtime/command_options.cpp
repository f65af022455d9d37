/*
 * Holds the registered options in a vector, searched linearly by upper-cased name, and fills their
 * given flags and values from a command line. Parsing joins the arguments after first into one
 * line. It then splits that line wherever a blank is followed by the prefix, so each piece is an
 * option name followed by its value.
 */
#include "runtime/command_options.h"

#include "foundation/string_edit.h"
#include "foundation/string_split.h"

void QCommandOptions::AddOption(const std::string& name, const std::string& help, bool takesValue) {
    RemoveOption(name);
    TOption option;
    option.name = dez::SetCase(name, true);
    option.help = help;
    option.takesValue = takesValue;
    m_options.push_back(std::move(option));
}

void QCommandOptions::RemoveOption(const std::string& name) {
    const int32_t index = FindOptionIndex(name);
    if (index >= 0)
        m_options.erase(m_options.begin() + index);
}

int32_t QCommandOptions::FindOptionIndex(const std::string& name) const {
    const std::string upper = dez::SetCase(name, true);
    for (size_t i = 0; i < m_options.size(); ++i)
        if (dez::SetCase(m_options[i].name, true) == upper)
            return static_cast<int32_t>(i);
    return -1;
}

const QCommandOptions::TOption* QCommandOptions::GetOption(const std::string& name) const {
    const int32_t index = FindOptionIndex(name);
    if (index < 0 || !m_options[static_cast<size_t>(index)].given)
        return nullptr;
    return &m_options[static_cast<size_t>(index)];
}

bool QCommandOptions::Parse(int argc, const char* const* argv, char prefix, uint32_t first) {
    std::vector<std::string> arguments;
    // A null entry becomes an empty argument, and a null argv gives no arguments at all.
    for (int i = 0; argv && i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return ParseArguments(arguments, prefix, first);
}

bool QCommandOptions::ParseArguments(const std::vector<std::string>& arguments, char prefix, uint32_t first) {
    m_arguments = arguments;
    m_first = first;
    m_prefix = prefix;

    std::string line;
    for (size_t i = static_cast<size_t>(first) + 1; i < arguments.size(); ++i)
        line += arguments[i] + " ";
    // Appended, not " " + string: g++ 12 at -O3 warns falsely on that form.
    const std::string trimmed = dez::Trim(line);
    // The leading blank lets the first option match the blank-plus-prefix separator like the
    // others: "-dir /tmp -name x" becomes " -dir /tmp -name x".
    line.assign(1, ' ');
    line += trimmed;

    std::vector<std::string> pieces;
    dez::Split(pieces, line, std::string(" ") + prefix, true, true);

    std::string unexpected;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        // The name runs to the first blank and the rest, trimmed, is the value. The piece "dir
        // /tmp" gives the name "dir" and the value "/tmp"; a piece with no blank gives an empty
        // value.
        const size_t space = piece.find(' ');
        const std::string name = piece.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : dez::Trim(piece.substr(space + 1));
        const int32_t index = FindOptionIndex(name);
        if (index < 0) {
            // Unknown names are gathered with "-" in front, whatever the prefix, so that one error
            // lists them all.
            dez::AppendWithSeparator(unexpected, "-" + name, ",");
            continue;
        }
        TOption& option = m_options[static_cast<size_t>(index)];
        // An option given twice keeps the value of its last occurrence.
        option.value = value;
        option.given = true;
    }
    if (!unexpected.empty())
        return SetError("Unexpected options: " + unexpected, 1);
    return true;
}

std::string QCommandOptions::PrintUsage(const std::string& indent) const {
    std::string text = "\n";
    for (const TOption& option : m_options)
        text += indent + m_prefix + option.name + " " + option.help + "\n";
    return text;
}
