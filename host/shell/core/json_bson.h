#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::shell::webexport {

/// The start of the error the host answers when it leaves a story's text for the page to
/// encode (the page then makes `game.dat` itself).
inline constexpr std::string_view kStoryTextRefusedPrefix = "story text left to the page: ";

/// Thrown for a text whose BSON this encoder would not make exactly as the page makes it.
class StoryTextRefused : public std::runtime_error {
 public:
  explicit StoryTextRefused(const std::string& why)
      : std::runtime_error(std::string(kStoryTextRefusedPrefix) + why) {}
};

/// Strings (values and object keys) to put in place of others, by the whole string.
using Replacements = std::unordered_map<std::string, std::string>;

/// The BSON document of the JSON text's top-level object, byte for byte as the page's encoder
/// makes it from the parsed text with every string value and object key that is a key of
/// `replacements` replaced: every number is read as a double and written as an int32 when it is
/// a whole number in the int32 range (-0 as 0), else as a double; strings, objects, arrays (keys
/// "0", "1", ...), booleans and null as themselves; keys in the text's order. The text is read
/// as a stream of events, never held as a tree. Throws `StoryTextRefused` for a text that is not
/// one object of valid JSON and UTF-8 (a lone surrogate escape included), a number beyond a
/// double's range, or anything the page's encoder refuses or orders differently: a key holding
/// U+0000, a key "__proto__" or "_bsontype", two keys of an object that become one, or a
/// replaced key made of digits only (the page would move it among the keys).
std::string json_to_bson(std::string_view text, const Replacements& replacements);

/// A span of a text: where it starts and how many bytes it has.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// `json_to_bson`'s bytes made in parts: each of `parts` (spans of the text in its order, each
/// meant to hold one whole value that is an object, such as a story's map records) is encoded as
/// a document of its own on one of up to `threads` threads (the calling one included), the rest
/// of the text with a placeholder in place of each part, and the documents are put in their
/// places. Answers nothing when the spans are not whole object values of the text, when the rest
/// holds the placeholder itself, or when anything is refused; `json_to_bson` then says what the
/// text makes.
std::optional<std::string> encode_in_parts(std::string_view text, const Replacements& replacements,
                                           std::span<const TextSpan> parts, unsigned threads);

/// `json_to_bson`'s bytes, made in parts on up to `threads` threads when the parts allow
/// (`encode_in_parts`), else in one go; the same refusals.
std::string json_to_bson(std::string_view text, const Replacements& replacements,
                         std::span<const TextSpan> parts, unsigned threads);

/// At most this many threads encode a story's parts.
inline constexpr unsigned kMostEncodingThreads = 4;

/// The threads to encode a story's parts on: the machine's, at least 1 and at most
/// `kMostEncodingThreads`.
unsigned encoding_threads();

}  // namespace qm::shell::webexport
