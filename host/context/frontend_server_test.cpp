/*
 * Tests how requests are resolved, typed and given headers, using the provider that the
 * application context builds over the fixture table. Expected bodies are read from the fixture
 * folder and expected policies are made by inserting known hashes into the configured policy.
 * Further tests call the two content type functions directly and serve from an empty table.
 */
#include "context/frontend_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "context/app_context.h"

namespace qm::context {

// Kept out of the unnamed namespace so that it refers to the externally linked function.
const EmbeddedAssetTable& fixture_frontend();

namespace {

// The key begins with "/", so it can be joined to the folder name directly. A file that can't be
// opened gives an empty string rather than an error.
std::string fixture_bytes(std::string_view key) {
  std::ifstream in(std::string(QM_FIXTURE_DIR) + std::string(key), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the first header with exactly this name, or null. The pointer leads into the response, so
// the response must be kept in a variable while the result is used.
const std::string* header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

// Independent SHA-256 sources of the fixture's scripts (openssl dgst -sha256 -binary | base64).
constexpr std::string_view kInlineBootScript = "'sha256-JPB+n48tN5XE/HEY4GGLymF1x84L0Ba314Lq1rZtlps='";
// The pieces join into one string with single spaces between the hashes and none at the end, as
// the policy is compared character by character.
constexpr std::string_view kScriptFiles =
    "'sha256-KldRbmg+uJMxMHTlAD5iBKZ+JNsiqv0d+vlm7OcnFPU=' "  // /_app/env.js
    "'sha256-aDecmZe+6kBlS4MIX0N1iZtxBllBmG9Lb07KhpChxMo=' "  // chunks/DkS9a1.js
    "'sha256-wwDVgv92Q8Mc5uQCvHd1wn/+UqM9x5d6hlFL0yvlf6M=' "  // chunks/Qw8eR2.js
    "'sha256-1UrlmTV/t1LLCFKRlHztQARgSLu+cPT5CnSIeI2sOMA=' "  // entry/app.Cd34mz.js
    "'sha256-WAkHnk2wJvujZeaWyDzd5UIJzCN1pzGc5Y5jG7mmPlw=' "  // entry/start.Bx12kq.js
    "'sha256-yr3K1+0E3GJdHZWLuOgtg8X5VAKnSIhYyiVoFTDtn78=' "  // nodes/0.js
    "'sha256-yr3K1+0E3GJdHZWLuOgtg8X5VAKnSIhYyiVoFTDtn78='";  // nodes/1.js, the same bytes

/// The configured policy with `hashes` after the configured script sources.
std::string expected_policy(const std::string& hashes) {
  // The source list below must occur word for word in the configured policy. If it doesn't, find
  // returns npos and replace throws std::out_of_range, so a changed script-src list fails the
  // tests that use this helper.
  std::string policy = build_content_security_policy();
  const std::string sources = "script-src 'self' 'unsafe-inline' 'unsafe-eval' blob:";
  policy.replace(policy.find(sources), sources.size(), sources + " " + hashes);
  return policy;
}

// One request and its expected answer. The served file is named apart from the request because
// fallbacks make them differ.
struct ServeCase {
  const char* request;
  const char* served;  // the fixture file whose bytes answer
  const char* type;
};

TEST(EmbeddedAssetProvider, ServesEveryRequestByThePathRulesWithItsType) {
  const AppContext context = build_app_context(fixture_frontend());
  // Paths are looked up literally: "/_app/../notes.txt" is not resolved to "/notes.txt", matches
  // no key and gets the single page. A missing ".js" file likewise answers with HTML and status
  // 200, and its type follows the page, not the requested extension.
  const ServeCase cases[] = {
      // The root and the page itself.
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/standalone-game-container.html", "/standalone-game-container.html", "text/html"},
      // ".html" appended, "/index.html" appended, one trailing "/" removed.
      {"/about", "/about.html", "text/html"},
      {"/about/", "/about.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      // Routes without a file of their own get the single page, typed as what it is.
      {"/editor", "/index.html", "text/html"},
      {"/editor/qm_x_y/maps/abc", "/index.html", "text/html"},
      {"/_app/immutable/chunks/gone.js", "/index.html", "text/html"},
      {"/_app/../notes.txt", "/index.html", "text/html"},
      // Files: a minified module chunk (libmagic calls it text/x-java) is JavaScript.
      {"/_app/immutable/chunks/DkS9a1.js", "/_app/immutable/chunks/DkS9a1.js", "text/javascript"},
      {"/_app/immutable/entry/start.Bx12kq.js", "/_app/immutable/entry/start.Bx12kq.js", "text/javascript"},
      {"/_app/env.js", "/_app/env.js", "text/javascript"},
      {"/_app/immutable/assets/app.Ab12cd.css", "/_app/immutable/assets/app.Ab12cd.css", "text/css"},
      {"/_app/immutable/assets/logo.Ef56gh.svg", "/_app/immutable/assets/logo.Ef56gh.svg", "image/svg+xml"},
      {"/_app/version.json", "/_app/version.json", "application/json"},
      {"/data.json", "/data.json", "application/json"},
      {"/notes.txt", "/notes.txt", "text/plain"},
      // Typed by content.
      {"/game-container.zip", "/game-container.zip", "application/zip"},
      {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"/_app/immutable/assets/tile000.Gh78ij.png", "/_app/immutable/assets/tile000.Gh78ij.png", "image/png"},
      {"/_app/immutable/assets/icons.Jk90lm.woff2", "/_app/immutable/assets/icons.Jk90lm.woff2",
       "font/woff2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const SchemeResponse response = context.assets->serve(c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(*response.body, fixture_bytes(c.served));
    EXPECT_EQ(response.mime_type, c.type);
    const std::string* origin = header(response, "Access-Control-Allow-Origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(*origin, "qm://localhost");
    // The policy header must be present exactly when the served file is HTML, so "/editor" has one
    // although its path has no extension.
    const bool html = std::string_view(c.served).ends_with(".html");
    EXPECT_EQ(header(response, "Content-Security-Policy") != nullptr, html);
  }
}

TEST(EmbeddedAssetProvider, PagesCarryThePolicyWithTheirInlineAndScriptFileHashes) {
  const AppContext context = build_app_context(fixture_frontend());
  const std::string with_boot_script =
      expected_policy(std::string(kInlineBootScript) + " " + std::string(kScriptFiles));
  // The four requests cover the root, the page by name, its twin and a route that falls back. The
  // twin has the same bytes as "/index.html", so one expected body and one expected policy fit
  // them all.
  for (const char* request :
       {"/", "/index.html", "/standalone-game-container.html", "/editor/qm_x_y/maps/abc"}) {
    SCOPED_TRACE(request);
    const auto response = context.assets->serve(request);
    ASSERT_NE(header(response, "Content-Security-Policy"), nullptr);
    EXPECT_EQ(*header(response, "Content-Security-Policy"), with_boot_script);
    EXPECT_EQ(*response.body, fixture_bytes("/index.html"));
  }
  // A page without inline scripts gets the script files' hashes only.
  const auto about = context.assets->serve("/about");
  // Stops the test here when the header is missing, since the next line dereferences the pointer.
  ASSERT_NE(header(about, "Content-Security-Policy"), nullptr);
  EXPECT_EQ(*header(about, "Content-Security-Policy"), expected_policy(std::string(kScriptFiles)));
}

// With no files at all, even the last candidate "/index.html" is not found. The provider stores
// the table by value, so the temporary passed here may end with the statement.
TEST(EmbeddedAssetProvider, ATableWithoutAPageAnswersNotFoundWithTheOriginHeader) {
  const EmbeddedAssetProvider provider(EmbeddedAssetTable{}, "default-src 'self'", "qm://localhost");
  const auto response = provider.serve("/index.html");
  EXPECT_EQ(response.status, 404);
  // The body is dereferenced without a null check: a response whose body was never set must still
  // hold an empty string.
  EXPECT_TRUE(response.body->empty());
  ASSERT_NE(header(response, "Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(header(response, "Content-Security-Policy"), nullptr);
}

TEST(SniffMimeType, RecognisesBinarySignaturesAndLeavesTextAlone) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL bytes inside the samples. The "ftyp" samples are split after
  // "\x20" because "f" is a hex digit and would be read as part of the escape. "BMW.drive();"
  // begins like a bitmap but has only 12 bytes, fewer than the 18 that check needs. An empty
  // expected type means that no signature matched.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"GIF89a\1\0\1\0"sv, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "sv, "audio/wav"},
      {"\0\0\1\0\1\0\x20\x20"sv, "image/vnd.microsoft.icon"},
      {"PK\3\4\x14\0\0\0"sv, "application/zip"},
      {"wOFF\0\1\0\0"sv, "font/woff"},
      {"wOF2\0\1\0\0"sv, "font/woff2"},
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"OggS\0\2\0\0"sv, "audio/ogg"},
      {"fLaC\0\0\0\x22"sv, "audio/flac"},
      {"ID3\4\0\0\0\0\0\0"sv, "audio/mpeg"},
      {"\xFF\xFB\x90\x64\0\0"sv, "audio/mpeg"},
      {"\0\0\0\x20"
       "ftypM4A \0\0\0\0"sv,
       "audio/mp4"},
      {"\0\0\0\x20"
       "ftypisom\0\0\0\0"sv,
       "video/mp4"},
      {"\x1A\x45\xDF\xA3\x9F"sv, "video/webm"},
      {"\0asm\1\0\0\0"sv, "application/wasm"},
      // Text, and text that happens to start like a weak signature, is not sniffed.
      {"import{a as b}from\"./c.js\";export{b};"sv, ""},
      {"<!doctype html><html>"sv, ""},
      {"BMW.drive();"sv, ""},
      {""sv, ""},
  };
  // The sample itself is printed on failure, since the loop has no other trace of which case it is
  // at.
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_mime_type(bytes), type) << bytes;
}

TEST(MimeTypeForPath, FallsBackToTheLastDotSeparatedPiece) {
  // "/x.JS" shows that case is ignored. "/x.png" gives "text/html" because PNG has no row in the
  // extension table and is recognised by its bytes instead. In "/v1.2/page" the last dot lies in a
  // folder name, so the piece after it is "2/page", which is unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.css", "text/css"},
      {"/x.less", "text/css"},
      {"/x.csv", "text/csv"},
      {"/x.ico", "image/vnd.microsoft.icon"},
      {"/x.mjs", "text/javascript"},
      {"/x.JS", "text/javascript"},
      {"/x.jsonld", "application/ld+json"},
      {"/x.mp4", "video/mp4"},
      {"/x.bin", "application/octet-stream"},
      {"/x.rtf", "application/rtf"},
      {"/x.txt", "text/plain"},
      {"/x.svg", "image/svg+xml"},
      {"/x.png", "text/html"},
      {"/editor", "text/html"},
      {"/v1.2/page", "text/html"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for_path(path), type) << path;
}

}  // namespace
}  // namespace qm::context
