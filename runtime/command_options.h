// The command-option set of a console program: options registered by name
// (kept in upper case, compared ignoring case), a parse of the command line
// that marks the given options and stores their values, and the usage
// lines. Every word after an option up to the next option is that option's
// value. Given flags and values are not cleared when a parse starts, so a
// second parse adds to the first. Options that are not registered make the
// parse fail with one error listing them all ("Unexpected options: ...").
// One thread owns a set; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

class QCommandOptions : public dez::CError, public dez::CNonCopyable {
public:
    struct TOption {
        bool given = false;
        std::string name; // upper case
        std::string value;
        std::string help;
        bool takesValue = false; // kept for the caller; the parse ignores it
    };

    // A registered option of the same name is removed first.
    void AddOption(const std::string& name, const std::string& help, bool takesValue);
    void RemoveOption(const std::string& name);
    // -1 when not registered.
    int32_t FindOptionIndex(const std::string& name) const;
    // Null unless registered and given.
    const TOption* GetOption(const std::string& name) const;

    // Parses the arguments after index first (the program name is index 0).
    bool Parse(int argc, const char* const* argv, char prefix, uint32_t first = 0);
    bool ParseArguments(const std::vector<std::string>& arguments, char prefix, uint32_t first = 0);
    // "\n", then per option: indent, prefix, name, " ", help, "\n".
    std::string PrintUsage(const std::string& indent) const;

    const std::vector<TOption>& GetOptions() const { return m_options; }

private:
    std::vector<std::string> m_arguments;
    uint32_t m_first = 0;
    char m_prefix = '-';
    std::vector<TOption> m_options;
};
