#include "core/json_bson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::shell::webexport {
namespace {

std::string hex_of(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex.push_back(kDigits[(static_cast<unsigned char>(c) >> 4) & 0xf]);
    hex.push_back(kDigits[static_cast<unsigned char>(c) & 0xf]);
  }
  return hex;
}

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

TEST(JsonBsonTest, GivesThePageEncodersBytesForTheParsedTextWithItsReplacements) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_of(json_to_bson(c.text, c.replacements)), c.bson_hex);
  }
}

struct Refusal {
  const char* name;
  std::string text;
  Replacements replacements;
};

TEST(JsonBsonTest, RefusesWhatThePageWouldEncodeDifferentlyOrRefuse) {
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
      {"an unclosed object", R"({"a":[1)", {}},
      {"no text", "", {}},
      {"a replaced key meeting a key of its replacement", R"({"img.png":1,"game-assets/img.png":2})", img},
      {"two replaced keys of one replacement", R"({"o":{"img.png":1,"a\\b.png":2}})", img},
      {"a replaced key of digits", R"({"12":1,"13":2})", img},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    try {
      (void)json_to_bson(r.text, r.replacements);
      ADD_FAILURE() << "encoded";
    } catch (const StoryTextRefused& error) {
      EXPECT_EQ(std::string(error.what()).rfind(kStoryTextRefusedPrefix, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace qm::shell::webexport
