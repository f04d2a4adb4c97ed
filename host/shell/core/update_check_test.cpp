// Version ordering, the update manifest's checks and minisign signatures made by the real
// minisign tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/invoke.h"
#include "core/minisign.h"
#include "core/semver.h"
#include "core/update_manifest.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::literals::operator""_json_pointer;

// Neighbouring pairs are enough to pin the whole order as long as comparison is transitive. The
// list holds the cases a plain text comparison gets wrong: "beta.2" comes before "beta.11" because
// numeric parts compare as numbers, "alpha.1" comes before "alpha.beta" because a number ranks
// below a word, and a pre-release comes before its release. The last major version is 2^64-1, the
// largest value a 64-bit unsigned number can hold.
TEST(SemVer, OrdersVersionsBySemanticVersioningPrecedence) {
  // Each version is lower than the next one.
  const char* ordered[] = {"0.9.9",
                           "0.25.0-alpha",
                           "0.25.0-alpha.1",
                           "0.25.0-alpha.beta",
                           "0.25.0-beta",
                           "0.25.0-beta.2",
                           "0.25.0-beta.11",
                           "0.25.0-rc.1",
                           "0.25.0",
                           "0.25.1",
                           "0.26.0",
                           "1.0.0",
                           "2.0.0",
                           "10.0.0",
                           "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto lower = parse_semver(ordered[i]);
    const auto higher = parse_semver(ordered[i + 1]);
    // A fatal check, because the next lines dereference both results.
    ASSERT_TRUE(lower && higher) << ordered[i] << " / " << ordered[i + 1];
    EXPECT_LT(*lower, *higher) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(*higher, *lower) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata takes no part in precedence.
  EXPECT_EQ(*parse_semver("0.25.0+build.7"), *parse_semver("0.25.0"));
  // A hyphen after the plus sign belongs to the build text and must not start a pre-release.
  EXPECT_EQ(parse_semver("1.2.3-rc.1+x-y.2")->build, "x-y.2");
}

// The long number is 2^64, one more than the largest major version accepted in the ordering test,
// so it must be refused rather than wrap to 0. Leading zeros are refused in the three numbers and
// in numeric pre-release parts such as "01".
TEST(SemVer, RefusesTextThatIsNotASemanticVersion) {
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "v1.2.3",
                           " 1.2.3",
                           "1.2.3 ",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "1.2.3-",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3+",
                           "1.2.3+a..b",
                           "1.2.3-a_b",
                           "-1.2.3",
                           "1.2.x",
                           "18446744073709551616.0.0",
                           "1.2.3-rc.1+build+2"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

/// A key pair and signatures made by the minisign tool in a temporary folder.
class MinisignTool : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time apart, and the folder is emptied
  // first in case an earlier process with the same id left one behind. -W makes keys without a
  // password, so the tool does not wait for input. A fatal failure here makes GoogleTest skip the
  // test body, so tests can rely on key_.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-minisign-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    run("minisign -G -W -f -p " + path("key.pub") + " -s " + path("key.sec") + " >/dev/null");
    // The second pair makes signatures that are valid in themselves but carry a key id other than
    // the one in key_.
    run("minisign -G -W -f -p " + path("other.pub") + " -s " + path("other.sec") + " >/dev/null");
    write("package.tar.xz", "the package's bytes\n");
    std::string error;
    const auto key = parse_minisign_public_key(read("key.pub"), error);
    ASSERT_TRUE(key) << error;
    key_ = *key;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Returns nothing because the ASSERT macros only compile in functions returning void; callers
  // fetch the tool's output with read() afterwards.
  static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next command or check opens it.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // A file that cannot be opened gives an empty string, not an error.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// Signs the package with `secret` ("key" or "other"); `legacy` chooses the "Ed" algorithm.
  std::string sign(const std::string& secret, bool legacy) {
    // Signs package.tar.xz as it stands on disk at that moment and writes to the same output file
    // on each call, so the text is returned for the caller to keep.
    run("minisign -S -s " + path(secret + ".sec") + (legacy ? " -l" : "") + " -m " + path("package.tar.xz") +
        " -x " + path("package.minisig") + " -t 'qm-maker 0.26.0' >/dev/null");
    return read("package.minisig");
  }

  fs::path dir_;
  MinisignPublicKey key_;
};

TEST_F(MinisignTool, VerifiesOnlySignaturesWhereKeyIdSignatureAndTrustedCommentAllHold) {
  // All three signatures are made before the loop below starts to overwrite the package with
  // altered contents.
  const std::string prehashed = sign("key", false);
  const std::string legacy = sign("key", true);
  const std::string other_key = sign("other", false);
  ASSERT_TRUE(prehashed.find('\n') != std::string::npos);
  // Line indexes count from 0: untrusted comment, signature record, trusted comment, global
  // signature. Each line is written back with a newline, so only the chosen line differs from the
  // tool's output.
  auto replace_line = [](const std::string& text, int index, const std::string& line) {
    std::istringstream in(text);
    std::string result, current;
    for (int i = 0; std::getline(in, current); ++i) result += (i == index ? line : current) + "\n";
    return result;
  };
  auto line = [](const std::string& text, int index) {
    std::istringstream in(text);
    std::string current;
    for (int i = 0; i <= index; ++i) std::getline(in, current);
    return current;
  };
  // The signature record of a prehashed file re-labelled as legacy: same key, wrong algorithm.
  std::string relabelled = *base64_decode(line(prehashed, 1));
  // The record's first two bytes name the algorithm, "ED" for pre-hashed and "Ed" for legacy.
  // Changing the second byte leaves the key id and signature bytes as they were, so the refusal
  // has to come from the signature check itself.
  relabelled[1] = 'd';
  // `error` is a piece of the expected message, so a case fails if the file is refused for a
  // different reason. In the row with another signature's global line, both trusted comments have
  // the same text; it must still be refused because the global signature also covers the signature
  // bytes, which differ between the two files.
  struct Case {
    const char* name;
    std::string signature;
    std::string package;
    const char* error;  // nullptr: verifies
  } cases[] = {
      {"pre-hashed", prehashed, "the package's bytes\n", nullptr},
      {"legacy", legacy, "the package's bytes\n", nullptr},
      {"CRLF line ends", replace_line(prehashed, 0, line(prehashed, 0) + "\r"), "the package's bytes\n",
       nullptr},
      {"modified package (pre-hashed)", prehashed, "the package's bytes!\n", "signature does not match"},
      {"modified package (legacy)", legacy, "The package's bytes\n", "signature does not match"},
      {"empty package", prehashed, "", "signature does not match"},
      {"modified trusted comment", replace_line(prehashed, 2, "trusted comment: qm-maker 9.9.9"),
       "the package's bytes\n", "trusted comment does not match"},
      {"trusted comment of another signature", replace_line(prehashed, 3, line(legacy, 3)),
       "the package's bytes\n", "trusted comment does not match"},
      {"another key id", other_key, "the package's bytes\n", "signed with key"},
      {"algorithm changed", replace_line(prehashed, 1, base64_encode(relabelled)), "the package's bytes\n",
       "signature does not match"},
      {"truncated after two lines", line(prehashed, 0) + "\n" + line(prehashed, 1) + "\n",
       "the package's bytes\n", "no trusted comment"},
      {"truncated signature line", replace_line(prehashed, 1, line(prehashed, 1).substr(0, 60)),
       "the package's bytes\n", "signature line"},
      {"truncated global signature", replace_line(prehashed, 3, line(prehashed, 3).substr(0, 80)),
       "the package's bytes\n", "global signature"},
      {"empty file", "", "the package's bytes\n", "untrusted comment"},
      {"extra line", prehashed + "more\n", "the package's bytes\n", "more than four lines"},
  };
  // The package is rewritten for each case, so an altered one does not carry over into the next.
  for (const auto& c : cases) {
    write("package.tar.xz", c.package);
    const auto error = verify_minisign_file(key_, c.signature, path("package.tar.xz"));
    if (!c.error) {
      EXPECT_FALSE(error) << c.name << ": " << *error;
    } else {
      ASSERT_TRUE(error) << c.name << " verified";
      EXPECT_NE(error->find(c.error), std::string::npos) << c.name << ": " << *error;
    }
  }
}

// A public key record is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. The
// bad files hold 41 bytes, 43 bytes, no key line at all, and 40 base64 characters, which decode to
// only 30 bytes.
TEST_F(MinisignTool, RefusesPublicKeyFilesOfTheWrongLengthAndAMissingPackage) {
  const std::string pub = read("key.pub");
  const auto newline = pub.find('\n');
  const std::string comment = pub.substr(0, newline);
  // The length is the distance between the two newlines less one: with newlines at 40 and 97 the
  // key line is 97 - 40 - 1 = 56 characters, the base64 form of 42 bytes.
  const std::string key_line = pub.substr(newline + 1, pub.find('\n', newline + 1) - newline - 1);
  const std::string record = *base64_decode(key_line);
  std::string error;
  for (const std::string& bad : {comment + "\n" + base64_encode(record.substr(0, 41)) + "\n",
                                 comment + "\n" + base64_encode(record + "x") + "\n", comment + "\n",
                                 comment + "\n" + key_line.substr(0, 40) + "\n"})
    EXPECT_FALSE(parse_minisign_public_key(bad, error)) << bad;
  // Key and signature are both good here, so the missing package is the only thing left to report.
  const auto missing = verify_minisign_file(key_, sign("key", false), path("no-such-package"));
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("cannot read"), std::string::npos);
}

TEST_F(MinisignTool, TheManifestRefusesEveryMalformedField) {
  // The manifest carries the whole four-line signature file as one base64 string, although its
  // signature lines are base64 already. The parser must undo only the outer layer, which the
  // signature_text check below confirms.
  const std::string signature = base64_encode(sign("key", false));
  const std::string platform(update_platform());
  const Json good = {{"version", "0.26.0"},
                     {"notes", "Better maps."},
                     {"published", "2026-12-01T10:00:00Z"},
                     {"packages",
                      {{platform,
                        {{"url", "https://downloads.example.org/qm-maker-0.26.0.tar.xz"},
                         {"signature", signature},
                         {"size", 1234}}}}}};
  std::string error;
  const auto manifest = parse_update_manifest(good.dump(), platform, error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_EQ(manifest->version_text, "0.26.0");
  EXPECT_EQ(manifest->notes, "Better maps.");
  EXPECT_EQ(manifest->url, "https://downloads.example.org/qm-maker-0.26.0.tar.xz");
  EXPECT_EQ(manifest->signature_text, *base64_decode(signature));
  EXPECT_EQ(manifest->size, 1234u);

  // Returns the good manifest as text with a single place changed, so each refusal can be put down
  // to that one field. A discarded value serves as the mark for removing the member, since JSON
  // null would be a legitimate value to set.
  auto with = [&](const Json::json_pointer& at, const Json& value) {
    Json changed = good;
    if (value.is_discarded())
      changed[at.parent_pointer()].erase(at.back());
    else
      changed[at] = value;
    return changed.dump();
  };
  const Json gone(Json::value_t::discarded);
  const Json::json_pointer package("/packages/" + platform);
  // The "windows-x86_64" row holds a complete package under the wrong platform, and one signature
  // row is valid base64 whose content is not a signature file. The last row is all spaces, one
  // byte over the limit: expecting "larger than" instead of "not a JSON object" shows that the
  // size is checked before the text is parsed.
  const std::pair<std::string, const char*> refused[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {with("/version"_json_pointer, 26), "`version` must be a string"},
      {with("/version"_json_pointer, gone), "`version` must be a string"},
      {with("/version"_json_pointer, "v0.26.0"), "not a semantic version"},
      {with("/version"_json_pointer, "0.26"), "not a semantic version"},
      {with("/notes"_json_pointer, Json::array({"x"})), "`notes` must be a string"},
      {with("/published"_json_pointer, 20261201), "`published` must be a string"},
      {with("/packages"_json_pointer, "x"), "`packages` must be an object"},
      {with("/packages"_json_pointer, Json::object({{"windows-x86_64", good["packages"][platform]}})),
       "no package for"},
      {with(package / "url", "http://downloads.example.org/qm-maker.tar.xz"), "https URL"},
      {with(package / "url", "file:///etc/passwd"), "https URL"},
      {with(package / "url", "https://user@downloads.example.org/x.tar.xz"), "https URL"},
      {with(package / "url", "https://downloads.example.org/a b.tar.xz"), "https URL"},
      {with(package / "url", "https:///x.tar.xz"), "https URL"},
      {with(package / "url", 7), "https URL"},
      {with(package / "signature", 7), "`signature` must be a string"},
      {with(package / "signature", "not base64"), "not a base64 minisign signature"},
      {with(package / "signature", base64_encode("untrusted comment: x\n")),
       "not a base64 minisign signature"},
      {with(package / "size", -1), "whole number"},
      {with(package / "size", 1.5), "whole number"},
      {with(package / "size", "1234"), "whole number"},
      {with(package / "size", kMaxUpdatePackageBytes + 1), "larger than"},
      {std::string(kMaxUpdateManifestBytes + 1, ' '), "larger than"},
  };
  for (const auto& [body, expected] : refused) {
    std::string why;
    // Only the first 200 characters are printed, which keeps the oversized body out of the failure
    // message.
    EXPECT_FALSE(parse_update_manifest(body, platform, why)) << body.substr(0, 200);
    EXPECT_NE(why.find(expected), std::string::npos) << body.substr(0, 200) << " -> " << why;
  }
}

// The first parameter is joined with "?" when the endpoint has no query and with "&" when it has
// one, so an existing "channel=beta" stays in front.
TEST(UpdateCheckUrl, AddsTheCurrentVersionAndPlatformToTheEndpointsQuery) {
  EXPECT_EQ(update_check_url("https://u.example.org/api/qm-maker/updater", "0.25.0", "linux-x86_64"),
            "https://u.example.org/api/qm-maker/updater?current_version=0.25.0&platform=linux-x86_64");
  EXPECT_EQ(
      update_check_url("https://u.example.org/api/qm-maker/updater?channel=beta", "0.25.0", "linux-x86_64"),
      "https://u.example.org/api/qm-maker/updater?channel=beta&current_version=0.25.0&platform=linux-x86_64");
}

}  // namespace
}  // namespace qm::shell
