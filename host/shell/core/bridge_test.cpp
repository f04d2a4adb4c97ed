#include "core/bridge.h"

#include <gtest/gtest.h>

#include "core/builder.h"

namespace qm::shell {
namespace {

std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJson, RefusesDeepOversizedAndMalformedInputWithoutBuildingIt) {
  const JsonLimits limits{1000, 8};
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
  EXPECT_TRUE(parse_bounded_json(nested(8, '[', ']'), limits).value);
  EXPECT_TRUE(parse_bounded_json(nested(4, '[', ']'), limits).value);
}

TEST(BoundedJson, SurvivesAHundredThousandLevels) {
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    std::string text;
    if (open == '[') {
      text = nested(100000, '[', ']');
    } else {
      for (int i = 0; i < 100000; ++i) text += "{\"a\":";
      text += "1" + std::string(100000, '}');
    }
    const auto result = parse_bounded_json(text);
    EXPECT_FALSE(result.value);
    EXPECT_NE(result.error.find("nested too deeply"), std::string::npos);
  }
}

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
    app_ = std::move(builder).build({});
  }
  std::vector<std::string> send(std::string_view message) {
    std::vector<std::string> replies;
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
  EXPECT_EQ(to_page_json(Json::array({std::string("a\xff"
                                                  "b")})),
            "[\"a\xEF\xBF\xBD"
            "b\"]");
}

}  // namespace
}  // namespace qm::shell
