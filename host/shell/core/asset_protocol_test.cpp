/*
 * Tests asset URLs, content types and the serving of local files. The URL and type tests are plain
 * tables, while the serving tests use a real folder tree that the fixture builds and removes
 * around each test. The fixture's helper requests files through the encoder, so encoding, decoding
 * and the scope check are exercised together.
 */
#include "core/asset_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qm::shell {
namespace {
namespace fs = std::filesystem;

TEST(AssetUrl, EscapesLikeEncodeUriComponentAndDecodesBackExactlyOnce) {
  struct Case {
    std::string path;
    std::string url;
  };
  const Case cases[] = {
      {"/home/u/a b.png", "asset://localhost/%2Fhome%2Fu%2Fa%20b.png"},
      // A stored reference is URI-encoded, so "%" in a file name is common: it must stay "%".
      {"/p/50%.png", "asset://localhost/%2Fp%2F50%25.png"},
      {"/p/a%20b.png", "asset://localhost/%2Fp%2Fa%2520b.png"},
      {"/p/é-_.!~*'().ogg", "asset://localhost/%2Fp%2F%C3%A9-_.!~*'().ogg"},
      {"/p/#?&=+;,.png", "asset://localhost/%2Fp%2F%23%3F%26%3D%2B%3B%2C.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asset_url_from_path(c.path), c.url) << c.path;
    // Cuts off scheme and host but keeps the slash after them, which the decoder requires at the
    // start.
    const std::string request_path = c.url.substr(std::string("asset://localhost").size());
    EXPECT_EQ(asset_path_from_request(request_path), c.path) << c.url;
  }
}

TEST(AssetUrl, RefusesMalformedOrRelativeRequestPaths) {
  // In order: a digit that is not hex, a cut-off escape, an encoded NUL, a relative path, no
  // leading slash, and a slash with nothing after it.
  for (const char* bad : {"/%2Fp%2Fa%zz", "/%2Fp%2Fa%2", "/%2Fp%00x", "/relative%2Fx.png", "", "/"})
    EXPECT_EQ(asset_path_from_request(bad), std::nullopt) << bad;
}

TEST(AssetMimeType, SignatureFirstThenExtension) {
  using namespace std::string_literals;
  struct Case {
    const char* path;
    std::string head;
    const char* type;
  };
  // Heads with NUL bytes use the s suffix to keep their full length; from a plain literal the RIFF
  // heads would end after five bytes, before the part that separates WAVE from WEBP. The empty and
  // the plain head test the fallback to the extension.
  const Case cases[] = {
      {"/a/x.jpg", "\x89PNG\r\n\x1a\n....", "image/png"},  // the bytes win over a wrong name
      {"/a/x.png", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/a/x", "RIFF\x24\0\0\0WAVEfmt "s, "audio/wav"},
      {"/a/x.bin", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"/a/x.ogg", "OggS\0"s, "audio/ogg"},
      {"/a/x.mp3", "ID3\x04", "audio/mpeg"},
      {"/a/x.svg", "<svg xmlns=", "image/svg+xml"},
      {"/a/X.OGG", "", "audio/ogg"},
      {"/a.d/noext", "plain", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_mime_type(c.path, c.head), c.type) << c.path;
}

// Builds an application data folder with targets around it that must stay unreachable: a file
// outside, a sibling folder and a link.
class ServeLocalAsset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders;
    // the removal below clears what an interrupted run with the same id left.
    root_ = fs::temp_directory_path() / ("qm-asset-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    data_ = root_ / "data" / "com.example.app";
    fs::create_directories(data_ / "projects" / "p" / "assets");
    // Its name begins with the full name of the served folder, so a scope that compared bare text
    // prefixes would let it through.
    fs::create_directories(root_ / "data" / "com.example.app-other");
    write(data_ / "projects" / "p" / "assets" / "img 50%.png", "\x89PNG\r\n\x1a\nIHDR");
    write(root_ / "data" / "com.example.app-other" / "x.png", "\x89PNG\r\n\x1a\n");
    write(root_ / "secret.txt", "secret");
    // The link itself lies inside the served folder but its target does not, so only resolving it
    // reveals the escape.
    fs::create_symlink(root_ / "secret.txt", data_ / "projects" / "p" / "link.txt");
    scope_ = asset_protocol_scope(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // request reads them.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  context::SchemeResponse serve(const fs::path& path) const {
    const std::string url = asset_url_from_path(path.string());
    // The temporary string behind the view lives until the call returns, and the body is owned by
    // the response.
    return serve_local_asset(url.substr(std::string("asset://localhost").size()), scope_, kAppOrigin);
  }

  fs::path root_, data_;
  PathScope scope_;
};

TEST_F(ServeLocalAsset, ServesFilesInsideTheAppDataFolderOnlyAndAlwaysAllowsThePageOrigin) {
  struct Case {
    fs::path path;
    int status;
  };
  const Case cases[] = {
      {data_ / "projects" / "p" / "assets" / "img 50%.png", 200},
      {data_ / "projects" / "p" / "assets" / "missing.png", 404},
      {data_ / "projects", 404},                                      // a folder
      {root_ / "secret.txt", 403},                                    // outside
      {root_ / "missing-outside.png", 403},                           // outside, says nothing more
      {root_ / "data" / "com.example.app-other" / "x.png", 403},      // same prefix, other folder
      {data_ / "projects" / ".." / ".." / ".." / "secret.txt", 403},  // climbs out
      {data_ / "projects" / "p" / "link.txt", 403},                   // a link leading out
  };
  for (const auto& c : cases) {
    const auto response = serve(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    // Stops the test here if the header is missing, since the next lines index it.
    ASSERT_EQ(response.headers.size(), 1u) << c.path;
    EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(response.headers[0].second, "qm://localhost");
    // A refusal must carry no content. The body pointer is dereferenced for each status, so it
    // must be set even then.
    if (c.status != 200) {
      EXPECT_TRUE(response.body->empty()) << c.path;
    }
  }
  const auto served = serve(data_ / "projects" / "p" / "assets" / "img 50%.png");
  EXPECT_EQ(*served.body, std::string("\x89PNG\r\n\x1a\nIHDR"));
  EXPECT_EQ(served.mime_type, "image/png");
}

TEST_F(ServeLocalAsset, DecodesTheRequestExactlyOnce) {
  // "%2520" names a file called "a%20b.png"; decoding twice would look for "a b.png".
  write(data_ / "a%20b.png", "twice");
  // With both files present, a second decoding would return "once" instead of merely failing to
  // find a file.
  write(data_ / "a b.png", "once");
  EXPECT_EQ(
      *serve_local_asset("/" + percent_encode_component((data_ / "a%20b.png").string()), scope_, kAppOrigin)
           .body,
      "twice");
  // This path also lies outside the scope, so 400 rather than 403 shows that the malformed escape
  // is caught first.
  EXPECT_EQ(serve_local_asset("/%2Fetc%2Fpasswd%zz", scope_, kAppOrigin).status, 400);
}

}  // namespace
}  // namespace qm::shell
