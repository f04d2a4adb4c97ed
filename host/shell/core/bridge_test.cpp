/*
 * Checks the bridge from the text of a message to the text of its answer. The parser is tried
 * alone with small and default limits, then whole messages run through an App made by Builder with
 * a tiny handler. The last tests cover the result encoding and the key that guards byte requests.
 */
#include "core/bridge.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/builder.h"
#include "core/page_bridge.h"

namespace qm::shell {
namespace {

// For example nested(2, '[', ']') gives "[[]]".
std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJson, RefusesDeepOversizedAndMalformedInputWithoutBuildingIt) {
  const JsonLimits limits{1000, 8};
  // The second case holds only eight arrays, but the object around them is a level too, which
  // makes nine. The third is 1002 bytes long, so it fails on size although it is valid JSON.
  const std::pair<std::string, std::string> refused[] = {
      {nested(9, '[', ']'), "nested too deeply"},
      {"{\"a\":" + nested(8, '[', ']') + "}", "nested too deeply"},
      {std::string(1001, ' ') + "1", "too large"},
      {"{\"cmd\": ", "malformed"},
      {"[1,]", "malformed"},
      {"\"\xff\"", "malformed"},  // invalid UTF-8 inside a string
      {"", "malformed"},
      {"{} {}", "malformed"},
  };
  for (const auto& [text, reason] : refused) {
    const auto result = parse_bounded_json(text, limits);
    EXPECT_FALSE(result.value) << text.substr(0, 40);
    EXPECT_NE(result.error.find(reason), std::string::npos) << result.error;
  }
  // Exactly eight levels is still within the limit.
  EXPECT_TRUE(parse_bounded_json(nested(8, '[', ']'), limits).value);
  EXPECT_TRUE(parse_bounded_json(nested(4, '[', ']'), limits).value);
}

TEST(BoundedJson, SurvivesAHundredThousandLevels) {
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    std::string text;
    if (open == '[') {
      text = nested(100000, '[', ']');
    } else {
      // An object can nest only as the value of a key, hence the longer opening. The text is
      // 600,001 bytes, far below the default size limit, so it is the depth bound that refuses it.
      for (int i = 0; i < 100000; ++i) text += "{\"a\":";
      text += "1" + std::string(100000, '}');
    }
    const auto result = parse_bounded_json(text);
    EXPECT_FALSE(result.value);
    EXPECT_NE(result.error.find("nested too deeply"), std::string::npos);
  }
}

// Each test gets a fresh App whose handler answers "echo", claims "silent" without answering, and
// leaves all other commands unclaimed.
class PageMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.invoke_handler([](App&, Invoke& call) {
      if (call.command() == "echo") {
        call.resolve(call.args());
        return true;
      }
      return call.command() == "silent";  // claims the call and forgets to answer
    });
    // build can be called on an rvalue only, as it moves the builder's contents into the App.
    app_ = std::move(builder).build({});
  }
  std::vector<std::string> send(std::string_view message) {
    std::vector<std::string> replies;
    // The callback writes to a local vector by reference. That holds because these commands are
    // answered before handle_page_message returns; a handler that answers later would need a
    // longer-lived list.
    handle_page_message(*app_, message, {"main", "qm://localhost/"}, [&](BridgeReply reply) {
      replies.push_back((reply.ok ? "ok " : "error ") + reply.text);
    });
    return replies;
  }
  std::unique_ptr<App> app_;
};

TEST_F(PageMessages, AnswerEveryMessageExactlyOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"echo","args":{"path":"/a"}})", R"(ok {"path":"/a"})"},
      {R"({"cmd":"echo"})", "ok {}"},
      {R"({"cmd":"nope","args":{}})", "error command nope not found"},
      {R"({"cmd":"silent"})", "error command silent was not answered"},
      {R"({"cmd":42})", "error malformed message: expected {\"cmd\": <string>, \"args\": <value>}"},
      {R"([1,2])", "error malformed message: expected {\"cmd\": <string>, \"args\": <value>}"},
  };
  for (const auto& [message, expected] : cases) {
    const auto replies = send(message);
    // The count must be asserted before front(), which is undefined on an empty vector.
    ASSERT_EQ(replies.size(), 1u) << message;
    EXPECT_EQ(replies.front(), expected) << message;
  }
  for (const std::string& bad : {std::string("{\"cmd\":"), nested(100000, '[', ']')}) {
    const auto replies = send(bad);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies.front().starts_with("error malformed") ||
                replies.front().starts_with("error message"))
        << replies.front();
  }
}

TEST(PageJson, ReplacesInvalidUtf8InResults) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xff escape.
  EXPECT_EQ(to_page_json(Json::array({std::string("a\xff"
                                                  "b")})),
            "[\"a\xEF\xBF\xBD"
            "b\"]");
}

TEST(BridgeBodyKey, IsFreshHexAndMatchesOnlyItself) {
  const auto key = new_bridge_body_key();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(new_bridge_body_key(), key);
  EXPECT_TRUE(bridge_body_key_matches(key, key.c_str()));
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Refused are an empty key, one a character short, one a character long, another letter case and
  // all zeros. A key made of digits alone has no upper-case form, so a trailing space stands in
  // for that case.
  const std::string refused[] = {"", key.substr(0, 31), key + "0", upper == key ? key + " " : upper,
                                 std::string(32, '0')};
  for (const auto& given : refused) EXPECT_FALSE(bridge_body_key_matches(key, given.c_str())) << given;
  EXPECT_FALSE(bridge_body_key_matches(key, nullptr));
  // An empty expected key matches nothing, not even an empty given one.
  EXPECT_FALSE(bridge_body_key_matches("", ""));
  // The key sits in the guard only as the argument of its outer function.
  const auto script = bridge_body_guard_script(key);
  // find returns the first occurrence, so finding it three characters before the end shows that
  // the key appears nowhere earlier.
  EXPECT_EQ(script.find(key), script.size() - key.size() - 3);
}

}  // namespace
}  // namespace qm::shell
