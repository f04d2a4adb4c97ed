/*
 * Checks the BSON encoder in two ways: its bytes are compared, as hex, with recorded bytes of the
 * page's encoder, and its refusals are checked by exception type and message prefix. The table
 * cases go through the overload that takes no spans, whose result then serves as the reference for
 * encoding a story in parts. Those later tests call both `encode_in_parts` and the overload that
 * falls back, since only the first shows whether splicing took place. Spans are found by searching
 * the story's text, so they rest on its exact layout.
 */
#include "core/json_bson.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qm::shell::webexport {
namespace {

// Writes two lower-case digits a byte, high half first, so 0xc3 becomes "c3". Comparing hex keeps
// a failure readable, as BSON holds zeros and other unprintable bytes.
std::string hex_of(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex.push_back(kDigits[(static_cast<unsigned char>(c) >> 4) & 0xf]);
    hex.push_back(kDigits[static_cast<unsigned char>(c) & 0xf]);
  }
  return hex;
}

// One text with the document it must give. `bson_hex` has to be lower case and without separators,
// since it is compared as a string with what `hex_of` makes.
struct Case {
  const char* name;
  std::string text;
  Replacements replacements;
  std::string bson_hex;
};

// The expected bytes were made once with the page's own encoder, the installed js-bson 7.3.4:
// `serializeGameData(rewrittenCopy(JSON.parse(text), new Map(Object.entries(replacements))))`
// from `frontend/shell/export/web-export.ts`, printed as hex by a throwaway vitest.
const std::vector<Case> kCases = {
    {"Int32Bounds",
     R"json({"max":2147483647,"over":2147483648,"min":-2147483648,"under":-2147483649})json",
     {},
     "34000000106d617800ffffff7f016f76657200000000000000e041106d696e000000008001756e646572000000200000"
     "00e0c100"},
    {"WholeNumbersWrittenAsDecimals",
     R"json({"one":1.0,"negzero":-0,"negzerof":-0.0,"e21":1e21,"e20":100000000000000000000,"neg":-3E2})json",
     {},
     "4c000000106f6e650001000000106e65677a65726f0000000000106e65677a65726f660000000000016532310050efe2"
     "d6e41a4b440165323000408cb5781daf1544106e656700d4feffff00"},
    {"BeyondSafeIntegersAndFractions",
     R"json({"p53":9007199254740993,"n53":-9007199254740993,"u64":18446744073709551615,"i64":-9223372036854775808,"tenth":0.1,"tiny":-1.5e-7,"half":2147483647.5})json",
     {},
     "6400000001703533000000000000004043016e35330000000000000040c30175363400000000000000f0430169363400"
     "000000000000e0c30174656e7468009a9999999999b93f0174696e790076830df4f52184be0168616c66000000e0ffff"
     "ffdf4100"},
    {"NestedAndEmpty",
     R"json({"nest":[[1,[2,{}]],{"x":[]},{}],"t":true,"f":false,"n":null,"e":{}})json",
     {},
     "61000000046e657374004300000004300023000000103000010000000431001400000010300002000000033100050000"
     "000000000331000d00000004780005000000000003320005000000000008740001086600000a6e000365000500000000"
     "00"},
    {"EmptyStory", R"json({})json", {}, "0500000000"},
    {"Pretty",
     R"json({
  "a": [
    1,
    "two"
  ],
  "b": {
    "c": null
  }
})json",
     {},
     "2a00000004610017000000103000010000000231000400000074776f0000036200080000000a63000000"},
    // The same value with blank lines, tabs and spaces after line breaks, and spaces in strings
    // that do not follow one.
    {"PrettyWithMoreBlanks",
     "\n  {\n\n    \"a\" :\n   [ 1\n\t  ,\r\n  \"two\"\n ],\n  \"b\": {  \"c\":\n    null}\n}\n   \n",
     {},
     "2a00000004610017000000103000010000000231000400000074776f0000036200080000000a63000000"},
    {"SpacesInStrings",
     R"json({"a":"  x  ", "b":"\n  y", "  ":"\n"})json",
     {},
     "2800000002610006000000202078202000026200050000000a2020790002202000020000000a0000"},
    {"UnicodeAndEscapes",
     R"json({"s":"héllo 漢字 😀","esc":"\"\\\/\b\f\n\r\t\u0001\u00e9\ud83d\ude00","nul":"a\u0000b","ключ ☃":"","":1})json",
     {},
     "5e0000000273001300000068c3a96c6c6f20e6bca2e5ad9720f09f988000026573630010000000225c2f080c0a0d0901"
     "c3a9f09f988000026e756c00040000006100620002d0bad0bbd18ed18720e2988300010000000010000100000000"},
    {"Replacements",
     R"json({"img.png":"img.png","list":["img.png","img.png ","x img.png","IMG.PNG",["a\\b.png"]],"o":{"a\\b.png":{"k":"a\\b.png"},"img":"img"},"n":{"é.png":"é.png"}})json",
     {{R"(img.png)", R"(game-assets/img.png)"},
      {R"(a\b.png)", R"(game-assets/a/b.png)"},
      {R"(é.png)", R"(game-assets/%25C3%25A9.png)"}},
     "380100000267616d652d6173736574732f696d672e706e67001400000067616d652d6173736574732f696d672e706e67"
     "00046c69737400730000000230001400000067616d652d6173736574732f696d672e706e670002310009000000696d67"
     "2e706e6720000232000a0000007820696d672e706e670002330008000000494d472e504e470004340020000000023000"
     "1400000067616d652d6173736574732f612f622e706e67000000036f00470000000367616d652d6173736574732f612f"
     "622e706e670020000000026b001400000067616d652d6173736574732f612f622e706e67000002696d67000400000069"
     "6d670000036e00400000000267616d652d6173736574732f253235433325323541392e706e67001b00000067616d652d"
     "6173736574732f253235433325323541392e706e67000000"},
};

// In `Int32Bounds`, 34000000 is the little-endian length 52, which counts itself and the closing
// 00. Type 10 with ffffff7f holds 2147483647 as an int32, while 2147483648 is one too large and
// becomes type 01 with the eight bytes of a double. `EmptyStory` is just the length 5 and the
// closing 00.
TEST(JsonBsonTest, GivesThePageEncodersBytesForTheParsedTextWithItsReplacements) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_of(json_to_bson(c.text, c.replacements)), c.bson_hex);
  }
}

// A text the encoder must refuse. The replacements matter only to the cases about colliding or
// digit keys; the others leave the map empty.
struct Refusal {
  const char* name;
  std::string text;
  Replacements replacements;
};

TEST(JsonBsonTest, RefusesWhatThePageWouldEncodeDifferentlyOrRefuse) {
  // Two keys share one replacement on purpose, so an object holding both would end up with the
  // same key twice.
  const Replacements img = {
      {"img.png", "game-assets/img.png"}, {"a\\b.png", "game-assets/img.png"}, {"12", "game-assets/12"}};
  const std::vector<Refusal> refusals = {
      {"a lone high surrogate", R"({"a":"x\ud800"})", {}},
      {"a lone low surrogate", R"({"a":"\udc00x"})", {}},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", {}},
      {"a truncated UTF-8 sequence", "{\"a\":\"\xe6\xbc\"}", {}},
      {"a key holding U+0000", R"({"a\u0000b":1})", {}},
      {"a key __proto__", R"({"o":{"__proto__":{"x":1}}})", {}},
      {"a key _bsontype", R"({"o":{"_bsontype":"ObjectId"}})", {}},
      {"a number beyond a double", R"({"a":1e400})", {}},
      {"an array at the top", "[1]", {}},
      {"a number at the top", "1", {}},
      {"a string at the top", R"("img.png")", {}},
      {"two objects", R"({"a":1}{"b":2})", {}},
      {"text after the object", R"({"a":1} x)", {}},
      {"a comment", R"({/* c */"a":1})", {}},
      {"a raw line break in a string", "{\"a\":\"x\n   y\"}", {}},
      {"a raw line break in a key", "{\"a\n  b\":1}", {}},
      {"an unclosed object", R"({"a":[1)", {}},
      {"no text", "", {}},
      {"a replaced key meeting a key of its replacement", R"({"img.png":1,"game-assets/img.png":2})", img},
      {"two replaced keys of one replacement", R"({"o":{"img.png":1,"a\\b.png":2}})", img},
      {"a replaced key of digits", R"({"12":1,"13":2})", img},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    // Catching by hand lets the message be examined as well as the type. An exception of another
    // type is not caught here, so it fails the test instead of passing as a refusal.
    try {
      (void)json_to_bson(r.text, r.replacements);
      ADD_FAILURE() << "encoded";
    } catch (const StoryTextRefused& error) {
      // A backward search from position 0 can match only at the very start, so the result is 0 for
      // a message with the prefix and npos for one without.
      EXPECT_EQ(std::string(error.what()).rfind(kStoryTextRefusedPrefix, 0), 0u) << error.what();
    }
  }
}

/// The spans of the text where each of `parts` stands (each part found after the one before).
std::vector<TextSpan> spans_of(const std::string& text, const std::vector<std::string_view>& parts) {
  std::vector<TextSpan> spans;
  std::size_t from = 0;
  for (const auto part : parts) {
    const std::size_t at = text.find(part, from);
    // A fatal ASSERT is allowed only in functions returning void, so this helper reports with
    // EXPECT.
    EXPECT_NE(at, std::string::npos) << part;
    spans.push_back({at, part.size()});
    // Going on after the whole part keeps the spans from overlapping and gives two equal parts two
    // different places.
    from = at + part.size();
  }
  return spans;
}

// A story in the page's layout: its map records hold replaced references (as keys and values),
// brackets and escaped quotes in strings, and lists and objects of their own; a string holds an
// object's text.
const std::string kStory = R"json({
  "metadata": {
    "title": "A \"[story]\" {} of maps",
    "cover": "img.png"
  },
  "maps": [
    {
      "id": "map-0",
      "name": "Room \"{0}\", [a]\\",
      "terrain": {"0": {"0": "img.png", "1": "grass"}},
      "img.png": [1, -0, 2.5, 2147483648, true, null]
    },
    {"id": "map-1", "nested": [{"x": {}}, []], "a\\b.png": {"k": "a\\b.png"}},
    {},
    {
      "id": "map-3",
      "s": "}],{\"maps\":[{"
    }
  ],
  "after": {"list": [{"id": "x"}], "img.png": "img.png"}
})json";

// The literal here and the story's JSON escape both stand for a\b.png with a single backslash,
// because replacements are matched against the parsed string, not its source. Neither entry makes
// two keys of one object equal, so the story can be encoded.
const Replacements kStoryReplacements = {{"img.png", "game-assets/img.png"},
                                         {"a\\b.png", "game-assets/a/b.png"}};

/// The spans of kStory's map records, as the page sends them.
std::vector<TextSpan> story_records() {
  // Each record is found by its opening bytes, and all but the empty one get their length from the
  // text that follows them. Line breaks and indentation are part of these searches, so
  // reformatting `kStory` means changing them too.
  const std::size_t first = kStory.find("{\n      \"id\": \"map-0\"");
  const std::size_t second = kStory.find("{\"id\": \"map-1\"");
  // The comma matters: the title holds an earlier `{}`, which would otherwise be found in place of
  // the empty third record.
  const std::size_t third = kStory.find("{},");
  const std::size_t fourth = kStory.find("{\n      \"id\": \"map-3\"");
  const std::size_t end = kStory.find("\n  ],\n  \"after\"");
  return {{first, kStory.find(",\n    {\"id\": \"map-1\"") - first},
          {second, kStory.find(",\n    {},") - second},
          {third, 2},
          {fourth, end - fourth}};
}

TEST(JsonBsonTest, EncodesAStorysRecordsOnThreadsOfTheirOwnIntoTheBytesOfTheWholeText) {
  // The reference comes from the overload without spans, so cutting and splicing have no part in
  // it.
  const std::string whole = json_to_bson(kStory, kStoryReplacements);
  struct Spliced {
    const char* name;
    std::vector<TextSpan> parts;
  };
  std::vector<TextSpan> with_blanks = story_records();
  // A span may take in the blanks around its record.
  with_blanks[0].offset -= 5;
  // The start moved back over a line break and four spaces; adding the same 5 to the length keeps
  // the end just after the closing brace.
  with_blanks[0].length += 5;
  // Here the span grows at its end, over the line break and two spaces before the list's closing
  // bracket. One byte more would take in the bracket.
  with_blanks[3].length += 3;
  const std::size_t nested = kStory.find("{\"x\": {}}");
  // Parts need not be neighbours or stand at one depth: records left out of the spans are encoded
  // with the rest, and the last case takes one object from inside a record and one from the
  // `after` object. Lengths 9 and 11 are those of `{"x": {}}` and `{"id": "x"}`.
  const std::vector<Spliced> spliced = {
      {"the records", story_records()},
      {"some records", {story_records()[1], story_records()[3]}},
      {"records with blanks around", with_blanks},
      {"objects deeper in", {{nested, 9}, {kStory.find("{\"id\": \"x\"}"), 11}}},
  };
  for (const auto& c : spliced) {
    // One thread means the calling one alone, three are fewer than the four records, and eight are
    // more than any case has parts.
    for (const unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const auto parts = encode_in_parts(kStory, kStoryReplacements, c.parts, threads);
      // Fatal, because the next line dereferences the answer.
      ASSERT_TRUE(parts.has_value());
      EXPECT_EQ(hex_of(*parts), hex_of(whole));
      EXPECT_EQ(hex_of(json_to_bson(kStory, kStoryReplacements, c.parts, threads)), hex_of(whole));
    }
  }

  // Spans that are not whole objects of the text: made in one go, the same bytes.
  const std::size_t in_title = kStory.find("{}");
  // The first `{}` of the story lies in its title and `{0}` in a record's name, so both look like
  // objects though they are only characters of a string.
  const std::size_t in_name = kStory.find("{0}");
  std::vector<TextSpan> overlapping = story_records();
  // The second span now begins three bytes into the first and keeps its own length.
  overlapping[1].offset = overlapping[0].offset + 3;
  std::vector<TextSpan> unordered = story_records();
  std::swap(unordered[0], unordered[1]);
  // Near misses of a valid span: one byte short of the closing brace, two records with the comma
  // between them, or an end one byte past the text. The span starting at size + 1 has length 0, so
  // its start alone puts it out of range.
  const std::vector<Spliced> refused = {
      {"an object's text inside a string", {{in_title, 2}}},
      {"spans inside strings", {{in_title, 2}, {in_name, 3}}},
      {"a record cut short", {{story_records()[1].offset, story_records()[1].length - 1}}},
      {"two records in one span",
       {{story_records()[1].offset,
         story_records()[2].offset + story_records()[2].length - story_records()[1].offset}}},
      {"a list", {{kStory.find("[1, -0"), 29}}},
      {"a number", {{kStory.find("2.5"), 3}}},
      {"the whole text", {{0, kStory.size()}}},
      {"the maps list's opening", {{kStory.find("[\n    {\n"), 1}}},
      {"spans overlapping", overlapping},
      {"spans out of order", unordered},
      {"a span beyond the text", {{kStory.size() - 1, 2}}},
      {"a span far beyond the text", {{kStory.size() + 1, 0}}},
      {"an empty span", {{story_records()[2].offset, 0}}},
      {"no spans", {}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Both halves are needed: no answer from `encode_in_parts`, and still the full bytes from the
    // overload, for which unusable spans are no error.
    EXPECT_FALSE(encode_in_parts(kStory, kStoryReplacements, c.parts, 3).has_value());
    EXPECT_EQ(hex_of(json_to_bson(kStory, kStoryReplacements, c.parts, 3)), hex_of(whole));
  }

  // The placeholder's text: in a part it is a number like any other; the rest must not hold it.
  struct Placeholder {
    const char* name;
    std::string text;
    std::string_view part;
    // Whether `encode_in_parts` should answer; the bytes of the overload must be right either way.
    bool spliced;
  };
  // In the last case the part lies inside a string, so swapping it out leaves exactly one number
  // spelled like the placeholder, the value of `n`. Counting placeholders would find the expected
  // one and splice the document in the wrong place, hence the demand for no answer.
  const std::vector<Placeholder> placeholders = {
      {"in a record", R"({"maps":[{"a":-0.0E-00}],"n":1})", R"({"a":-0.0E-00})", true},
      {"in the rest", R"({"maps":[{"a":1}],"n":-0.0E-00})", R"({"a":1})", false},
      {"in the rest, the part inside a string", R"({"n":-0.0E-00,"s":"{}"})", "{}", false},
  };
  for (const auto& c : placeholders) {
    SCOPED_TRACE(c.name);
    const std::vector<TextSpan> part = spans_of(c.text, {c.part});
    const std::string text_whole = json_to_bson(c.text, {});
    const auto parts = encode_in_parts(c.text, {}, part, 2);
    EXPECT_EQ(parts.has_value(), c.spliced);
    if (parts) {
      EXPECT_EQ(hex_of(*parts), hex_of(text_whole));
    }
    EXPECT_EQ(hex_of(json_to_bson(c.text, {}, part, 2)), hex_of(text_whole));
  }
}

TEST(JsonBsonTest, RefusesAStoryWhenOneOfItsRecordsOrItsRestIsRefused) {
  // Both names lead to one replacement, so an object with both keys must be refused, be it a
  // record or the top-level object.
  const Replacements img = {{"img.png", "game-assets/img.png"}, {"b.png", "game-assets/img.png"}};
  struct Refused {
    const char* name;
    std::string text;
    std::vector<std::string_view> records;
  };
  // The fault sits in the middle one of three records or outside them all, so a refusal has to be
  // noticed wherever it arises while the other parts encode without trouble.
  const std::vector<Refused> refused = {
      {"a lone surrogate in a record",
       R"({"maps":[{"a":1},{"s":"x\ud800"},{"b":2}]})",
       {R"({"a":1})", R"({"s":"x\ud800"})", R"({"b":2})"}},
      {"two keys of a record that become one",
       R"({"maps":[{"a":1},{"img.png":1,"b.png":2},{"b":2}]})",
       {R"({"a":1})", R"({"img.png":1,"b.png":2})", R"({"b":2})"}},
      {"a key __proto__ deep in a record",
       R"({"maps":[{"a":1},{"b":{"__proto__":{}}},{"c":3}]})",
       {R"({"a":1})", R"({"b":{"__proto__":{}}})", R"({"c":3})"}},
      {"a lone surrogate in the rest",
       R"({"t":"\udc00","maps":[{"a":1},{"b":2},{"c":3}]})",
       {R"({"a":1})", R"({"b":2})", R"({"c":3})"}},
      {"two keys of the rest that become one",
       R"({"maps":[{"a":1},{"b":2},{"c":3}],"img.png":1,"b.png":2})",
       {R"({"a":1})", R"({"b":2})", R"({"c":3})"}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const std::vector<TextSpan> records = spans_of(r.text, r.records);
    // A refusal within a part shows here as an empty answer, not as an exception. The overload
    // below then has to throw for the same text, so the caller still learns the reason.
    EXPECT_FALSE(encode_in_parts(r.text, img, records, 3).has_value());
    try {
      (void)json_to_bson(r.text, img, records, 3);
      ADD_FAILURE() << "encoded";
    } catch (const StoryTextRefused& error) {
      EXPECT_EQ(std::string(error.what()).rfind(kStoryTextRefusedPrefix, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace qm::shell::webexport
