/*
 * Pins down the text rules with tables of input and expected result: the extension match,
 * trimming, collection from an argument list, and UTF-8 checking and escaping. Non-ASCII input is
 * written as raw bytes, so the cases do not depend on the source file's encoding.
 */
#include "lib/qmpack_paths.h"

#include <gtest/gtest.h>

namespace qm::host {
namespace {

struct PathCase {
  const char* text;
  bool is_pack;
};

// The boundary is seven bytes: ".qmpack" alone passes, while "qmpack" with six is too short.
TEST(QmpackPathRule, DecidesByTheAsciiLowerCasedExtension) {
  const PathCase cases[] = {
      {"/home/a/pack.qmpack", true},
      {"/home/a/PACK.QMPACK", true},
      {"C:\\Packs\\forest.QmPaCk", true},
      {".qmpack", true},
      {"qmpack", false},
      {"", false},
      {"x.qmpack.txt", false},
      {"x.qmpack/other", false},
      {"xqmpack", false},
      {"x.qmpack ", false},            // trimming is the caller's
      {"x.\xEF\xBD\x91mpack", false},  // full-width q never matches
      {"/home/\xC3\x9C"
       "ber/Pack.QMPACK",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_qmpack_path(c.text), c.is_pack) << c.text;
}

TEST(QmpackPathRule, TrimsUnicodeWhiteSpaceIncludingVerticalTabAndNextLine) {
  // Literals are split after a hex escape because the "a" that follows is itself a hex digit and
  // would be read as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"  a.qmpack  ", "a.qmpack"},
      {"\t\n\r\f\va.qmpack\v", "a.qmpack"},
      {"\xC2\x85"
       "a.qmpack"
       "\xC2\x85",
       "a.qmpack"},  // U+0085
      {"\xC2\xA0"
       "a.qmpack"
       "\xC2\xA0",
       "a.qmpack"},  // U+00A0
      {"\xE3\x80\x80"
       "a.qmpack"
       "\xE3\x80\x80",
       "a.qmpack"},  // U+3000
      {"\xE2\x80\x8A\xE2\x80\xA8"
       "a.qmpack"
       "\xE2\x81\x9F",
       "a.qmpack"},  // U+200A U+2028 / U+205F
      {"\xE2\x80\x8B"
       "a.qmpack",
       "\xE2\x80\x8B"
       "a.qmpack"},  // U+200B is not white space
      {"in ner.qmpack", "in ner.qmpack"},
      {"   ", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim_unicode_space(input), expected) << input;
}

TEST(QmpackPathRule, CollectsTrimmedPathsInArgumentOrderWithDuplicates) {
  const std::vector<std::string> args = {
      "/usr/bin/qm-maker.qmpack",  // the program path is skipped even when it qualifies
      "/p/first.qmpack",
      "/p/notes.txt",
      " /p/SECOND.QMPACK ",
      "/p/first.qmpack",
      "/d\xC3\xA9j\xC3\xA0/\xC3\x89t\xC3\xA9.QMPACK",
      "relative.qmpack",
  };
  // Of seven arguments the program path is skipped and the text file dropped, leaving five. Case
  // and accents come back as typed.
  EXPECT_EQ(collect_qmpack_paths(args, 1),
            (std::vector<std::string>{"/p/first.qmpack", "/p/SECOND.QMPACK", "/p/first.qmpack",
                                      "/d\xC3\xA9j\xC3\xA0/\xC3\x89t\xC3\xA9.QMPACK", "relative.qmpack"}));
  EXPECT_TRUE(collect_qmpack_paths(std::vector<std::string>{"/usr/bin/qm-maker"}, 1).empty());
  // Here the skip count exceeds the list's length.
  EXPECT_TRUE(collect_qmpack_paths({}, 1).empty());
}

TEST(ArgumentText, ValidatesUtf8AndEscapesForMessages) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  // Each refusal below comes from a different check in the decoder: no valid lead, a value of 0x2F
  // under the two-byte minimum, 0xD800, 0x110000, and a third byte that is absent.
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
  EXPECT_EQ(escape_for_message("bad\xFF"
                               "name\n\"q\"\\"),
            "bad\\xffname\\n\\\"q\\\"\\\\");
  // Valid non-ASCII text passes through byte for byte.
  EXPECT_EQ(escape_for_message("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace qm::host
