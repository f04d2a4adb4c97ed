#include "core/json_bson.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace qm::shell::webexport {
namespace {

constexpr char kDouble = 0x01;
constexpr char kString = 0x02;
constexpr char kObject = 0x03;
constexpr char kArray = 0x04;
constexpr char kBoolean = 0x08;
constexpr char kNull = 0x0a;
constexpr char kInt32 = 0x10;

/// One open document: where its length goes, and what its next element is called.
struct Frame {
  std::size_t start = 0;
  bool array = false;
  std::uint32_t next_index = 0;
  /// The keys of this object that are, or became, a replacement: only those can meet twice.
  std::vector<std::string> replaced_keys;
  /// How many holes were left before this document opened.
  std::size_t holes_before = 0;
};

/// A closed document with holes in it: its length leaves out the documents that go in holes
/// `first` to `end` (not included).
struct LengthFix {
  std::size_t start = 0;
  std::size_t first = 0;
  std::size_t end = 0;
};

/// The replacements as the writers look them up (made once, read by every thread).
class ReplacementIndex {
 public:
  explicit ReplacementIndex(const Replacements& replacements) : replacements_(replacements) {
    for (const auto& [from, to] : replacements) {
      results_.insert(to);
      note_length(from_lengths_, from.size());
      note_length(result_lengths_, to.size());
    }
  }

  /// The replacement of a string, or null.
  const std::string* replacement(const std::string& value) const {
    if (!may_be(from_lengths_, value)) return nullptr;
    const auto found = replacements_.find(value);
    return found == replacements_.end() ? nullptr : &found->second;
  }

  /// Whether a key is the replacement of some string.
  bool is_result(const std::string& key) const {
    return may_be(result_lengths_, key) && results_.contains(key);
  }

 private:
  /// Lengths of strings looked up, as a filter in front of the hash look-ups (most strings of a
  /// story are of a length no reference has). Lengths from 255 up share one bit.
  using Lengths = std::bitset<256>;
  static void note_length(Lengths& lengths, std::size_t length) {
    lengths.set(std::min<std::size_t>(length, 255));
  }
  static bool may_be(const Lengths& lengths, const std::string& value) {
    return lengths.test(std::min<std::size_t>(value.size(), 255));
  }

  const Replacements& replacements_;
  std::unordered_set<std::string> results_;
  Lengths from_lengths_;
  Lengths result_lengths_;
};

class BsonWriter final : public nlohmann::json_sax<nlohmann::json> {
 public:
  /// A writer of one document. Where the text holds a number written exactly as `hole` (empty:
  /// nowhere), an object goes later: its element is begun and the place noted as a hole.
  BsonWriter(const ReplacementIndex& index, std::size_t text_size, std::string_view hole = {})
      : index_(index), hole_(hole) {
    // The BSON of a pretty-printed story is about half its text.
    out_.reserve(text_size / 2 + 64);
  }

  std::string take() {
    if (!done_) throw StoryTextRefused("the text is not one object");
    return std::move(out_);
  }

  /// Where the holes are in the bytes, in the text's order.
  const std::vector<std::size_t>& holes() const { return holes_; }
  /// The documents around holes, whose lengths want the holes' documents added.
  const std::vector<LengthFix>& length_fixes() const { return length_fixes_; }

  bool null() override {
    element(kNull);
    return true;
  }
  bool boolean(bool value) override {
    element(kBoolean);
    out_.push_back(value ? 1 : 0);
    return true;
  }
  bool number_integer(number_integer_t value) override {
    number(static_cast<double>(value));
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    number(static_cast<double>(value));
    return true;
  }
  bool number_float(number_float_t value, const string_t& text) override {
    if (!hole_.empty() && text == hole_) {
      element(kObject);
      holes_.push_back(out_.size());
      return true;
    }
    if (!std::isfinite(value)) throw StoryTextRefused("a number beyond a double's range");
    number(value);
    return true;
  }
  bool string(string_t& value) override {
    element(kString);
    const std::string& written = replaced(value);
    put32(static_cast<std::uint32_t>(written.size() + 1));
    out_ += written;
    out_.push_back('\0');
    return true;
  }
  bool binary(binary_t& /*value*/) override { throw StoryTextRefused("binary data in the text"); }
  bool start_object(std::size_t /*elements*/) override {
    open(false);
    return true;
  }
  bool key(string_t& value) override {
    if (value.find('\0') != std::string::npos) throw StoryTextRefused("a key holds U+0000");
    if (value == "__proto__" || value == "_bsontype") throw StoryTextRefused("a key \"" + value + "\"");
    const std::string* found = index_.replacement(value);
    Frame& frame = frames_.back();
    if (found) {
      if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw StoryTextRefused("a replaced key made of digits");
      key_ = *found;
    } else {
      key_ = std::move(value);
    }
    if (index_.is_result(key_)) {
      if (std::find(frame.replaced_keys.begin(), frame.replaced_keys.end(), key_) !=
          frame.replaced_keys.end())
        throw StoryTextRefused("two keys of an object become one");
      frame.replaced_keys.push_back(key_);
    }
    return true;
  }
  bool end_object() override {
    close();
    return true;
  }
  bool start_array(std::size_t /*elements*/) override {
    open(true);
    return true;
  }
  bool end_array() override {
    close();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    throw StoryTextRefused("not valid JSON at byte " + std::to_string(position) + " (" + error.what() + ")");
  }

 private:
  void put32(std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                           static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
    out_.append(bytes, 4);
  }

  /// The string as written: its replacement when it has one.
  const std::string& replaced(const std::string& value) const {
    const std::string* found = index_.replacement(value);
    return found ? *found : value;
  }

  /// Starts an element of the open document: its type and its name.
  void element(char type) {
    if (frames_.empty()) throw StoryTextRefused("the text is not one object");
    out_.push_back(type);
    Frame& frame = frames_.back();
    if (frame.array) {
      char digits[16];
      const int length = std::snprintf(digits, sizeof digits, "%u", frame.next_index++);
      out_.append(digits, static_cast<std::size_t>(length));
    } else {
      out_ += key_;
    }
    out_.push_back('\0');
  }

  void number(double value) {
    // A whole number in the int32 range is an int32 (-0 included, as 0); anything else a double.
    if (value >= -2147483648.0 && value <= 2147483647.0 && std::trunc(value) == value) {
      element(kInt32);
      put32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
      return;
    }
    element(kDouble);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    put32(static_cast<std::uint32_t>(bits & 0xffffffffu));
    put32(static_cast<std::uint32_t>(bits >> 32));
  }

  void open(bool array) {
    if (frames_.empty()) {
      if (done_ || array) throw StoryTextRefused("the text is not one object");
    } else {
      element(array ? kArray : kObject);
    }
    frames_.push_back(Frame{out_.size(), array, 0, {}, holes_.size()});
    put32(0);  // the length, once the document closes
  }

  void close() {
    out_.push_back('\0');
    const std::size_t start = frames_.back().start;
    const std::size_t length = out_.size() - start;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw StoryTextRefused("the story is too large");
    for (int i = 0; i < 4; ++i) out_[start + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    if (holes_.size() > frames_.back().holes_before)
      length_fixes_.push_back(LengthFix{start, frames_.back().holes_before, holes_.size()});
    frames_.pop_back();
    if (frames_.empty()) done_ = true;
  }

  const ReplacementIndex& index_;
  std::string_view hole_;
  std::vector<Frame> frames_;
  std::vector<std::size_t> holes_;
  std::vector<LengthFix> length_fixes_;
  std::string key_;
  std::string out_;
  bool done_ = false;
};

/// The text of the number left in place of each part. JSON.stringify never writes it (no capital
/// E, no "-0.0"), and a text that holds it elsewhere is encoded in one go.
constexpr std::string_view kHole = "-0.0E-00";

/// The text's characters without the spaces that follow a line break (a pretty-printed story's
/// indentation, a good part of its bytes), so the parser does not read them one by one. A line
/// break stands only between tokens in JSON (inside a string it must be escaped, and a raw one
/// there fails the text as before), so the text means what it meant.
class Unindented {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Unindented() = default;
  Unindented(const char* at, const char* end) : at_(at), end_(end) {}

  reference operator*() const { return *at_; }
  Unindented& operator++() {
    if (*at_++ == '\n')
      while (at_ != end_ && *at_ == ' ') ++at_;
    return *this;
  }
  Unindented operator++(int) {
    Unindented before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Unindented& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char* end_ = nullptr;
};

/// The document the writer makes of the text.
std::string encode(std::string_view text, BsonWriter& writer) {
  const char* end = text.data() + text.size();
  nlohmann::json::sax_parse(Unindented(text.data(), end), Unindented(end, end), &writer,
                            nlohmann::json::input_format_t::json, true);
  return writer.take();
}

std::string encode(std::string_view text, const ReplacementIndex& index) {
  BsonWriter writer(index, text.size());
  return encode(text, writer);
}

std::uint32_t read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

/// How many times `needle` stands in `text`, overlapping ones included.
std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

}  // namespace

std::string json_to_bson(std::string_view text, const Replacements& replacements) {
  return encode(text, ReplacementIndex(replacements));
}

std::optional<std::string> encode_in_parts(std::string_view text, const Replacements& replacements,
                                           std::span<const TextSpan> parts, unsigned threads) {
  if (parts.empty()) return std::nullopt;
  // The rest: the text with a hole's number in place of each part.
  std::string rest;
  std::size_t end = 0;
  for (const TextSpan& part : parts) {
    if (part.offset < end || part.offset > text.size() || part.length > text.size() - part.offset)
      return std::nullopt;
    rest.append(text.substr(end, part.offset - end));
    rest.append(kHole);
    end = part.offset + part.length;
  }
  rest.append(text.substr(end));
  // Each hole's number stands for a part only where it is a whole value of the rest: the rest holds
  // it nowhere else, and it must come out as one hole per part.
  if (occurrences(rest, kHole) != parts.size()) return std::nullopt;

  const ReplacementIndex index(replacements);
  // The largest parts first, so the threads end together.
  std::vector<std::size_t> order(parts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return parts[a].length > parts[b].length; });
  std::vector<std::string> documents(parts.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    try {
      for (std::size_t taken = next++; taken < order.size() && !failed; taken = next++) {
        const TextSpan& part = parts[order[taken]];
        documents[order[taken]] = encode(text.substr(part.offset, part.length), index);
      }
    } catch (...) {
      // Anything refused or failed: the text is encoded in one go, which says what is wrong.
      failed = true;
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned i = 1; i < std::min<std::size_t>(threads, parts.size()); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads, then
    }
  }
  BsonWriter writer(index, rest.size(), kHole);
  std::string spliced;
  try {
    spliced = encode(rest, writer);
  } catch (...) {
    failed = true;
  }
  if (writer.holes().size() != parts.size()) failed = true;
  work();
  for (auto& helper : helpers) helper.join();
  if (failed) return std::nullopt;

  // Each document goes in its hole; the documents around holes grow by what went into them.
  std::vector<std::size_t> before(documents.size() + 1, 0);
  for (std::size_t k = 0; k < documents.size(); ++k) before[k + 1] = before[k] + documents[k].size();
  for (const LengthFix& fix : writer.length_fixes()) {
    const std::size_t length = read32(spliced, fix.start) + before[fix.end] - before[fix.first];
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    for (int i = 0; i < 4; ++i) spliced[fix.start + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  }
  std::string out;
  out.reserve(spliced.size() + before.back());
  std::size_t at = 0;
  for (std::size_t k = 0; k < documents.size(); ++k) {
    const std::size_t hole = writer.holes()[k];
    out.append(spliced, at, hole - at);
    out += documents[k];
    at = hole;
  }
  out.append(spliced, at);
  return out;
}

std::string json_to_bson(std::string_view text, const Replacements& replacements,
                         std::span<const TextSpan> parts, unsigned threads) {
  if (auto spliced = encode_in_parts(text, replacements, parts, threads)) return std::move(*spliced);
  return json_to_bson(text, replacements);
}

unsigned encoding_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostEncodingThreads);
}

}  // namespace qm::shell::webexport
