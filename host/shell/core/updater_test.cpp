/*
 * Checks how updater settings are parsed and how the plug-in is made from them, without any
 * network traffic. make_key creates a real Ed25519 pair with libsodium and packs its public half
 * the way the settings expect it, while key_file assembles the same two-line form from arbitrary
 * parts, so that it can also be wrong. The table tests vary one setting and keep the other valid,
 * which ties a refusal to the value under test. The last test goes through make_updater_plugin,
 * where refused settings give no plug-in but a reason.
 */
#include "core/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "context/app_context.h"
#include "core/plugins.h"

namespace qm::shell {
namespace {

// A valid endpoint for the tests that vary the key. It is parsed here and not contacted.
constexpr const char* kEndpoint = "https://updates.example.org/api/qm-maker/updater";

/// A fresh key pair in minisign form: the public-key file's base64 and the secret key.
struct TestKey {
  MinisignPublicKey public_key;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  // Base64 of the whole key file, whose second line is itself base64, so the key is encoded twice.
  std::string pubkey_setting;
};

TestKey make_key() {
  // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure, so
  // repeated calls pass.
  EXPECT_GE(sodium_init(), 0);
  TestKey key;
  crypto_sign_keypair(key.public_key.key.data(), key.secret_key.data());
  randombytes_buf(key.public_key.key_id.data(), key.public_key.key_id.size());
  key.pubkey_setting = base64_encode(format_minisign_public_key(key.public_key));
  return key;
}

// Encodes the record as it is, whatever its length or prefix, which lets the tables build files
// with exactly one defect.
std::string key_file(std::string_view comment, std::string_view record) {
  return std::string(comment) + "\n" + base64_encode(record) + "\n";
}

TEST(UpdaterSettings, TheShippedConfigurationPasses) {
  const auto context = context::build_app_context(context::EmbeddedAssetTable{});
  const auto result = make_updater_plugin(context);
  ASSERT_TRUE(result.plugin) << result.error;
  // The result holds the base class; the settings are reachable through the concrete type only.
  const auto* updater = dynamic_cast<const UpdaterPlugin*>(result.plugin.get());
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->name(), "updater");
  EXPECT_TRUE(updater->settings().endpoint.ends_with("/api/qm-maker/updater"));
  EXPECT_EQ(context.config.plugins.at("updater").at("pubkey").get<std::string>().size(), 152u);
}

TEST(UpdaterSettings, AGeneratedMinisignKeyRoundTripsAndVerifiesItsSignatures) {
  const TestKey key = make_key();
  EXPECT_EQ(key.pubkey_setting.size(), 152u);
  std::string error;
  const auto settings =
      parse_updater_settings({{"endpoints", {kEndpoint}}, {"pubkey", key.pubkey_setting}}, error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->endpoint, kEndpoint);
  EXPECT_EQ(settings->public_key.key, key.public_key.key);
  EXPECT_EQ(settings->public_key.key_id, key.public_key.key_id);
  const std::string message = "package bytes";
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // The null argument skips the signature's length, which is fixed for detached Ed25519
  // signatures.
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key.data());
  // Verifies with the key that came out of the parser, so the round trip is shown to give a
  // working key.
  EXPECT_EQ(
      crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), settings->public_key.key.data()),
      0);
}

TEST(UpdaterSettings, AcceptsOnlyOneHttpsEndpointWithTheUpdaterPath) {
  const std::string pubkey = make_key().pubkey_setting;
  // The accepted forms show what may vary: a numeric port, a query and an IPv6 host. Scheme and
  // path are compared exactly, so capital letters, a trailing slash or a trailing space are
  // refused. The last entries break the array itself: two items, none, a bare string and a number.
  const std::pair<Json, bool> cases[] = {
      {Json::array({kEndpoint}), true},
      {Json::array({"https://updates.example.org:8443/api/qm-maker/updater"}), true},
      {Json::array({"https://updates.example.org/api/qm-maker/updater?target=linux"}), true},
      {Json::array({"https://[::1]/api/qm-maker/updater"}), true},
      {Json::array({"http://updates.example.org/api/qm-maker/updater"}), false},
      {Json::array({"HTTPS://updates.example.org/api/qm-maker/updater"}), false},
      {Json::array({"https://updates.example.org/api/qm-maker/update"}), false},
      {Json::array({"https://updates.example.org/api/qm-maker/updater/"}), false},
      {Json::array({"https://updates.example.org/API/qm-maker/updater"}), false},
      {Json::array({"https://updates.example.org"}), false},
      {Json::array({"https:///api/qm-maker/updater"}), false},
      {Json::array({"https://user@updates.example.org/api/qm-maker/updater"}), false},
      {Json::array({"https://updates.example.org:x/api/qm-maker/updater"}), false},
      {Json::array({"https://updates.example.org/api/qm-maker/updater#x"}), false},
      {Json::array({"https://updates.example.org/api/qm-maker/updater "}), false},
      {Json::array({kEndpoint, kEndpoint}), false},
      {Json::array(), false},
      {Json(kEndpoint), false},
      {Json::array({42}), false},
  };
  for (const auto& [endpoints, ok] : cases) {
    // Fresh in each round, so a reason left by an earlier case cannot satisfy the check below.
    std::string error;
    const auto settings = parse_updater_settings({{"endpoints", endpoints}, {"pubkey", pubkey}}, error);
    EXPECT_EQ(settings.has_value(), ok) << endpoints.dump() << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(UpdaterSettings, RefusesAPublicKeyThatIsNotATwoLineMinisignFile) {
  const TestKey key = make_key();
  // The explicit lengths matter: key bytes may include zeros, at which a plain C string would end.
  const std::string id(reinterpret_cast<const char*>(key.public_key.key_id.data()), 8);
  const std::string raw(reinterpret_cast<const char*>(key.public_key.key.data()), 32);
  const std::string comment = "untrusted comment: minisign public key";
  // A correct record has 2 + 8 + 32 = 42 bytes: the algorithm's letters, the key id and the key.
  // The cases break one layer at a time, from the outer base64 through the line structure to the
  // record inside.
  const std::pair<Json, bool> cases[] = {
      {Json(base64_encode(key_file(comment, "Ed" + id + raw))), true},
      {Json(base64_encode(comment + "\r\n" + base64_encode("Ed" + id + raw))),
       true},  // CRLF, no final newline
      {Json("not base64!"), false},
      {Json(key.pubkey_setting.substr(0, 151)), false},                            // cut short
      {Json(key.pubkey_setting + "="), false},                                     // trailing character
      {Json(base64_encode(key_file(comment, "Ed" + id + raw.substr(1)))), false},  // 41-byte record
      {Json(base64_encode(key_file(comment, "Ed" + id + raw + "x"))), false},      // 43-byte record
      {Json(base64_encode(key_file(comment, "ED" + id + raw))), false},            // not Ed25519
      {Json(base64_encode(key_file("minisign public key", "Ed" + id + raw))), false},
      {Json(base64_encode(base64_encode("Ed" + id + raw) + "\n")), false},  // key line only
      {Json(base64_encode(key_file(comment, "Ed" + id + raw) + "extra\n")), false},
      {Json(base64_encode(comment + "\nnot-base64\n")), false},
      {Json(""), false},
      {Json(42), false},
  };
  for (const auto& [pubkey, ok] : cases) {
    std::string error;
    const auto settings = parse_updater_settings({{"endpoints", {kEndpoint}}, {"pubkey", pubkey}}, error);
    EXPECT_EQ(settings.has_value(), ok) << pubkey.dump() << ": " << error;
  }
  std::string error;
  // A missing key and settings that are not an object are refused as well, rather than throwing.
  EXPECT_FALSE(parse_updater_settings({{"endpoints", {kEndpoint}}}, error));
  EXPECT_FALSE(parse_updater_settings(Json::array(), error));
}

TEST(UpdaterSettings, MalformedSettingsMakeThePluginFailWithTheReason) {
  auto context = context::build_app_context(context::EmbeddedAssetTable{});
  // Changes the scheme alone, so the reason has to mention https.
  context.config.plugins["updater"]["endpoints"] = {"http://updates.example.org/api/qm-maker/updater"};
  const auto result = make_updater_plugin(context);
  EXPECT_FALSE(result.plugin);
  EXPECT_NE(result.error.find("https"), std::string::npos) << result.error;
  // With no updater entry at all the plug-in is refused too, instead of being made with empty
  // settings.
  context.config.plugins = Json::object();
  EXPECT_FALSE(make_updater_plugin(context).plugin);
}

}  // namespace
}  // namespace qm::shell
