/*
 * Picks pack paths out of command-line text and validates or escapes that text. Trimming,
 * validation and escaping share one strict UTF-8 decoder that yields nothing for a malformed
 * sequence, and they react differently: trimming stops, validation fails, and escaping prints the
 * single byte as hex and moves on. No state is kept between calls, and a trimmed view still points
 * into the caller's text.
 */
#include "lib/qmpack_paths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace qm::host {
namespace {

constexpr std::string_view kExtension = ".qmpack";

// GLib's g_unichar_isspace misses U+000B and U+0085, so the set is our own.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end();
}

/// Length of a well-formed UTF-8 sequence starting at `at`, and its code point.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Needs `at` to be inside `s`, as the lead byte is read unchecked. For E3 80 80 the lead gives
// length 3 and value 3; each following byte shifts in six zero bits, giving 0x3000.
std::optional<Decoded> decode_at(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length;
  char32_t cp;
  // Smallest code point that needs this length. C0 AF decodes to 0x2F, below 0x80, and is refused
  // as overlong.
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07u, min = 0x10000;
  } else {
    // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
    return std::nullopt;
  }
  if (at + length > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

/// Start of the last code point of `s` (which is valid UTF-8 up to its end).
std::size_t last_code_point_start(std::string_view s) {
  // Needs non-empty text, or the subtraction would wrap round.
  std::size_t at = s.size() - 1;
  while (at > 0 && (static_cast<std::uint8_t>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

bool is_qmpack_path(std::string_view text) {
  // Without this check the subtraction below would wrap and substr would throw.
  if (text.size() < kExtension.size()) return false;
  const std::string_view tail = text.substr(text.size() - kExtension.size());
  return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
    // Only A to Z are folded, whatever the locale; bytes of multi-byte characters compare
    // unchanged.
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decode_at(text, 0);
    if (!decoded || !is_white_space(decoded->code_point)) break;
    text.remove_prefix(decoded->length);
  }
  while (!text.empty()) {
    const std::size_t start = last_code_point_start(text);
    const auto decoded = decode_at(text, start);
    // The sequence must reach exactly to the end. In a space followed by a stray 80 byte, the
    // start found is the space with length 1, but two bytes remain, so nothing is cut.
    if (!decoded || decoded->length != text.size() - start || !is_white_space(decoded->code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::vector<std::string> collect_qmpack_paths(std::span<const std::string> args, std::size_t skip) {
  std::vector<std::string> paths;
  // Taking a subspan past the end is undefined, and the argument list may be empty.
  if (skip >= args.size()) return paths;
  for (const std::string& arg : args.subspan(skip)) {
    const std::string_view trimmed = trim_unicode_space(arg);
    if (is_qmpack_path(trimmed)) paths.emplace_back(trimmed);
  }
  return paths;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = decode_at(bytes, at);
    if (!decoded) return false;
    at += decoded->length;
  }
  return true;
}

std::string escape_for_message(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = decode_at(bytes, at);
    if (!decoded) {
      // Room for a backslash, x, two digits and the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])));
      out += hex;
      // Advancing one byte lets decoding resume at the next valid sequence.
      ++at;
      continue;
    }
    const char32_t c = decoded->code_point;
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      out += hex;
    } else {
      out.append(bytes.substr(at, decoded->length));
    }
    at += decoded->length;
  }
  return out;
}

}  // namespace qm::host
