// The framework's text toolkit in one include: comparison and search under
// a compare mode, printf formatting and number texts, trims and edits,
// replacing and masking, splitting and joining, paths and wildcard masks.
// Texts are byte strings (std::string) without encoding awareness; offsets
// are size_t with std::string::npos for "none". The tokenisers and parsers
// have headers of their own (string_tokener.h, quoted_string.h,
// string_parser.h).
#pragma once

#include "foundation/char_class.h"
#include "foundation/string_compare.h"
#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_paths.h"
#include "foundation/string_split.h"
