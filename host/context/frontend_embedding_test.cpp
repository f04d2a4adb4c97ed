/*
 * Checks the embedded front-end table against the fixture folder it was built from, and the script
 * extraction behind its hashes. One test reads the folder again from disk and compares every file
 * with what the table decompresses; another compares the table's hash lists with digests computed
 * by a separate tool. The last feeds small HTML snippets straight to the extractor, without the
 * table.
 */
#include "context/frontend_embedding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "context/embedded_assets.h"

namespace qm::context {

// Declared outside the unnamed namespace, since inside it the name would have internal linkage and
// could not link to a definition elsewhere.
const EmbeddedAssetTable& fixture_frontend();

namespace {

// Builds the expected table from disk, using the table's own key form: "/" plus the path relative
// to the root, with forward slashes on every platform. Files are read in binary mode so that line
// ends stay as stored.
std::map<std::string, std::string> fixture_files() {
  std::map<std::string, std::string> files;
  const std::filesystem::path root = QM_FIXTURE_DIR;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files["/" + entry.path().lexically_relative(root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST(EmbeddedFrontend, EveryFileDecompressesToItsBytesAndIdenticalFilesShareOneStream) {
  const EmbeddedAssetTable& table = fixture_frontend();
  const auto files = fixture_files();
  // Equal counts, strictly rising keys and the lookup of each key in the folder together prove
  // that both sides hold the same set of files.
  ASSERT_EQ(table.files.size(), files.size());
  std::set<std::string> distinct_contents;
  std::set<std::uint64_t> distinct_streams;
  std::string previous_key;
  for (const EmbeddedFile& file : table.files) {
    SCOPED_TRACE(std::string(file.key));
    EXPECT_LT(previous_key, file.key);  // sorted, no duplicate keys
    previous_key = file.key;
    ASSERT_TRUE(files.contains(std::string(file.key)));
    const auto bytes = table.get(file.key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, files.at(std::string(file.key)));
    distinct_contents.insert(*bytes);
    // The offset identifies a stream: streams lie back to back and even empty input compresses to
    // at least one byte, so two streams can't start at the same place.
    distinct_streams.insert(file.offset);
  }
  EXPECT_EQ(distinct_streams.size(), distinct_contents.size());
  EXPECT_LT(distinct_streams.size(), files.size());
  EXPECT_EQ(table.find("/index.html")->offset, table.find("/standalone-game-container.html")->offset);
  EXPECT_EQ(table.find("/_app/immutable/nodes/0.js")->offset,
            table.find("/_app/immutable/nodes/1.js")->offset);
  EXPECT_FALSE(table.get("/missing.js"));
  EXPECT_FALSE(table.get("index.html"));  // keys start with "/"
}

TEST(EmbeddedFrontend, HashesEqualAnIndependentSha256) {
  // openssl dgst -sha256 -binary <file> | base64, in key order.
  const std::vector<std::string_view> script_files = {
      "'sha256-KldRbmg+uJMxMHTlAD5iBKZ+JNsiqv0d+vlm7OcnFPU='",
      "'sha256-aDecmZe+6kBlS4MIX0N1iZtxBllBmG9Lb07KhpChxMo='",
      "'sha256-wwDVgv92Q8Mc5uQCvHd1wn/+UqM9x5d6hlFL0yvlf6M='",
      "'sha256-1UrlmTV/t1LLCFKRlHztQARgSLu+cPT5CnSIeI2sOMA='",
      "'sha256-WAkHnk2wJvujZeaWyDzd5UIJzCN1pzGc5Y5jG7mmPlw='",
      "'sha256-yr3K1+0E3GJdHZWLuOgtg8X5VAKnSIhYyiVoFTDtn78='",
      "'sha256-yr3K1+0E3GJdHZWLuOgtg8X5VAKnSIhYyiVoFTDtn78='"};
  // The boot script's text with CRLF read as LF, as the browser hashes it.
  constexpr std::string_view boot = "'sha256-JPB+n48tN5XE/HEY4GGLymF1x84L0Ba314Lq1rZtlps='";
  const EmbeddedAssetTable& table = fixture_frontend();
  // The order is that of the file keys and repeats are kept: nodes/0.js and nodes/1.js have the
  // same bytes, so their hash appears twice among the seven.
  EXPECT_EQ(std::vector<std::string_view>(table.script_hashes.begin(), table.script_hashes.end()),
            script_files);
  ASSERT_EQ(table.page_script_hashes.size(), 2u);  // pages without inline scripts have no entry
  for (const auto& page : table.page_script_hashes) {
    EXPECT_TRUE(page.page == "/index.html" || page.page == "/standalone-game-container.html") << page.page;
    ASSERT_EQ(page.hashes.size(), 1u);
    EXPECT_EQ(page.hashes[0], boot);
  }
  // A page's own inline hashes come before those of the script files, so this page has 1 + 7 = 8
  // entries.
  auto with_boot = script_files;
  with_boot.insert(with_boot.begin(), boot);
  EXPECT_EQ(table.page_hashes("/index.html"), with_boot);
  EXPECT_EQ(table.page_hashes("/about.html"), script_files);
  EXPECT_EQ(embedding::sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(InlineScripts, FindsTheTextTheBrowserHashes) {
  using namespace std::string_view_literals;
  // "</scriptx" does not end a script, because the tag name must be followed by white space, "/"
  // or ">". "<!-->" is already a complete comment. In the double-escaped case the first
  // "</script>" only leaves the inner level and the second ends the element. The NUL case needs
  // the sv suffix, or the view would stop at the NUL; its expected text is split so that "b" isn't
  // read as part of the hex escape.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"<p><script>a()</script></p>", {"a()"}},
      {"<SCRIPT type=\"module\">x\r\ny\rz</SCRIPT >", {"x\ny\nz"}},
      {"<script src=\"/a.js\"></script><script>b</script>", {"b"}},
      {"<script async src=/a.js>ignored</script>", {}},
      {"<script data-src=\"x\">k</script>", {"k"}},
      {"<script data-x=\"a>b\" data-y='c>d'>q</script>", {"q"}},
      {"<script></script>", {""}},
      {"<script>if (a</scriptx) b</script/>", {"if (a</scriptx) b"}},
      // Comments, and text-only elements, hold no scripts.
      {"<!-- <script>c</script> --><!--><script>d</script>", {"d"}},
      {"<title><script>t</script></title><textarea><script>u</script></textarea>", {}},
      // Escaped and double-escaped script text.
      {"<script><!--<script>x</script>y--></script>", {"<!--<script>x</script>y-->"}},
      {"<script><!-- x </script>", {"<!-- x "}},
      {"<script>a\0b</script>"sv,
       {"a\xEF\xBF\xBD"
        "b"}},
      {"<script>tail", {"tail"}},
  };
  for (const auto& [html, scripts] : cases) EXPECT_EQ(embedding::inline_scripts(html), scripts) << html;
}

}  // namespace
}  // namespace qm::context
