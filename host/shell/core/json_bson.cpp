#include "core/json_bson.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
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
};

class BsonWriter final : public nlohmann::json_sax<nlohmann::json> {
 public:
  BsonWriter(const Replacements& replacements, std::size_t text_size) : replacements_(replacements) {
    for (const auto& [from, to] : replacements) {
      results_.insert(to);
      note_length(from_lengths_, from.size());
      note_length(result_lengths_, to.size());
    }
    // The BSON of a pretty-printed story is about half its text.
    out_.reserve(text_size / 2 + 64);
  }

  std::string take() {
    if (!done_) throw StoryTextRefused("the text is not one object");
    return std::move(out_);
  }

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
  bool number_float(number_float_t value, const string_t& /*text*/) override {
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
    const std::string* found = replacement(value);
    Frame& frame = frames_.back();
    if (found) {
      if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw StoryTextRefused("a replaced key made of digits");
      key_ = *found;
    } else {
      key_ = std::move(value);
    }
    if (may_be(result_lengths_, key_) && results_.contains(key_)) {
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

  /// Lengths of strings looked up, as a filter in front of the hash look-ups (most strings of a
  /// story are of a length no reference has). Lengths from 255 up share one bit.
  using Lengths = std::bitset<256>;
  static void note_length(Lengths& lengths, std::size_t length) {
    lengths.set(std::min<std::size_t>(length, 255));
  }
  static bool may_be(const Lengths& lengths, const std::string& value) {
    return lengths.test(std::min<std::size_t>(value.size(), 255));
  }

  /// The replacement of a string, or null.
  const std::string* replacement(const std::string& value) const {
    if (!may_be(from_lengths_, value)) return nullptr;
    const auto found = replacements_.find(value);
    return found == replacements_.end() ? nullptr : &found->second;
  }

  /// The string as written: its replacement when it has one.
  const std::string& replaced(const std::string& value) const {
    const std::string* found = replacement(value);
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
    frames_.push_back(Frame{out_.size(), array, 0, {}});
    put32(0);  // the length, once the document closes
  }

  void close() {
    out_.push_back('\0');
    const std::size_t start = frames_.back().start;
    const std::size_t length = out_.size() - start;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw StoryTextRefused("the story is too large");
    for (int i = 0; i < 4; ++i) out_[start + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    frames_.pop_back();
    if (frames_.empty()) done_ = true;
  }

  const Replacements& replacements_;
  std::unordered_set<std::string> results_;
  Lengths from_lengths_;
  Lengths result_lengths_;
  std::vector<Frame> frames_;
  std::string key_;
  std::string out_;
  bool done_ = false;
};

}  // namespace

std::string json_to_bson(std::string_view text, const Replacements& replacements) {
  BsonWriter writer(replacements, text.size());
  nlohmann::json::sax_parse(text.begin(), text.end(), &writer, nlohmann::json::input_format_t::json, true);
  return writer.take();
}

}  // namespace qm::shell::webexport
