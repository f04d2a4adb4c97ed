#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::host {

/// True when the text, ASCII-lower-cased, is at least 7 bytes long and ends in ".qmpack".
bool is_qmpack_path(std::string_view text);

/// Removes Unicode white space (tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680,
/// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

/// The asset-pack paths among `args` after the first `skip` entries: trimmed, in order,
/// duplicates kept, no file-system check.
std::vector<std::string> collect_qmpack_paths(std::span<const std::string> args, std::size_t skip);

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Printable form of possibly invalid UTF-8: valid text kept, control characters, quotes,
/// backslashes and invalid bytes escaped (\n, \", \\, \xNN).
std::string escape_for_message(std::string_view bytes);

}  // namespace qm::host
