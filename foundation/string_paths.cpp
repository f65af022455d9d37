/*
 * Joins and splits file paths and matches texts against wildcard masks. The path pieces work on a
 * copy with '\\' turned into '/', so both separators count. MatchMask splits its mask at the
 * wildcard and walks the text through the pieces.
 */
#include "foundation/string_paths.h"

#include <vector>

#include "foundation/string_split.h"

namespace dez {

std::string JoinPath(std::string_view head, std::string_view tail, char separator) {
    // Leading separators of the tail are dropped, so "a/" and "//b" give "a/b" with one separator.
    const size_t first = tail.find_first_not_of(separator);
    tail = first == std::string_view::npos ? std::string_view() : tail.substr(first);
    std::string out(head);
    if (!out.empty() && out.back() != separator)
        out += separator;
    out.append(tail);
    return out;
}

std::string MakePath(std::string_view fileName, std::string_view directory, char separator) {
    return JoinPath(directory, fileName, separator);
}

std::string ToSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string GetFileName(std::string_view path) {
    const std::string slashed = ToSlashes(std::string(path));
    const size_t at = slashed.rfind('/');
    return at == std::string::npos ? slashed : slashed.substr(at + 1);
}

std::string GetFileBaseName(std::string_view path) {
    std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string GetFileDir(std::string_view path) {
    const std::string slashed = ToSlashes(std::string(path));
    const size_t at = slashed.rfind('/');
    // A path whose only '/' is its first byte, such as "/x", gives "".
    return at == std::string::npos ? std::string() : slashed.substr(0, at);
}

bool MatchMask(std::string_view text, std::string_view mask, uint32_t mode, char wildcard) {
    bool negate = false;
    // Each '!' flips the result, so "!!a" acts as "a" and a lone "!" matches nothing.
    while (!mask.empty() && mask.front() == '!') {
        negate = !negate;
        mask.remove_prefix(1);
    }
    bool matches = true;
    if (mask.empty()) {
        matches = true;
    } else if (mask.find(wildcard) == std::string_view::npos) {
        matches = StrEqual(text, mask, mode);
    } else {
        std::vector<std::string> pieces;
        Split(pieces, std::string(mask), std::string(1, wildcard), false, false);
        std::string_view rest = text;
        for (size_t i = 0; i < pieces.size() && matches; ++i) {
            const std::string& piece = pieces[i];
            // Empty pieces come from a leading, trailing or doubled wildcard and check nothing.
            if (piece.empty())
                continue;
            if (i == 0) {
                matches = StartsWith(rest, piece, mode);
                if (matches)
                    rest.remove_prefix(piece.size());
            } else if (i + 1 == pieces.size()) {
                matches = rest.size() >= piece.size() && StrEqual(rest.substr(rest.size() - piece.size()), piece, mode);
            } else {
                const size_t at = StrFind(rest, piece, mode, 0);
                matches = at != std::string_view::npos;
                if (matches)
                    rest.remove_prefix(at + 1);
            }
        }
    }
    return negate ? !matches : matches;
}

} // namespace dez
