/*
 * Tests how the authority judges pages, windows and command keys, and which paths it hands to an
 * allowed command. The fixture uses the application's own permission grant with temporary folders,
 * so a change to that grant can change the results expected here. The deny list is tested on a
 * modified copy of the grant.
 */
#include "core/authority.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::shell {
namespace {
namespace fs = std::filesystem;
using Outcome = AuthorityCheck::Outcome;

TEST(LocalPages, OnlyTheApplicationSchemeIsLocal) {
  // The origin must match exactly, including case, and be followed by "/" or the end. A longer
  // host, a port or an "@" after "localhost" therefore makes the page foreign.
  const std::pair<const char*, bool> cases[] = {
      {"qm://localhost/index.html", true},
      {"qm://localhost/editor/abc?x=1#y", true},
      {"qm://localhost", true},
      {"qm://localhost.example.com/", false},
      {"qm://localhost:8080/", false},
      {"qm://localhost@example.com/", false},
      {"qm://other/index.html", false},
      {"QM://localhost/index.html", false},
      {"https://localhost/", false},
      {"file:///home/u/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, local] : cases) EXPECT_EQ(is_local_page(uri), local) << uri;
}

class AuthorityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Home and application data are separate branches below one root, so a scope covering one
    // cannot cover the other by accident.
    root_ = fs::temp_directory_path() / ("qm-authority-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "home/u");
    fs::create_directories(root_ / "data/com.qm-maker.app");  // app data outside home
    // The application data folder comes first and home second; swapping them would reverse the
    // expectations for open_path below.
    authority_ =
        Authority(context::build_permission_grant(), {root_ / "data/com.qm-maker.app", root_ / "home/u"});
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  Authority authority_;
};

TEST_F(AuthorityTest, DecidesByKeyWindowAndPage) {
  const CallerContext main{"main", "qm://localhost/editor"};
  // "main-2" shows that a window label must match as a whole and not by its beginning. An empty
  // page address counts as foreign, so a window without a known page gets nothing.
  const std::tuple<const char*, CallerContext, Outcome> cases[] = {
      {"plugin:fs|read_file", main, Outcome::allowed},
      {"plugin:window|title", main, Outcome::allowed},
      {"plugin:fs|read", main, Outcome::not_granted},
      {"plugin:window|set_size", main, Outcome::not_granted},
      {"take_pending_qmpack_paths", main, Outcome::not_granted},  // app commands never reach the grant
      {"plugin:fs|read_file", {"main-2", "qm://localhost/"}, Outcome::wrong_window},
      {"plugin:fs|read_file", {"", "qm://localhost/"}, Outcome::wrong_window},
      {"plugin:fs|read_file", {"main", "https://example.com/"}, Outcome::foreign_page},
      {"plugin:fs|read_file", {"main", ""}, Outcome::foreign_page},
  };
  for (const auto& [key, caller, outcome] : cases) {
    const auto check = authority_.check(key, caller);
    EXPECT_EQ(check.outcome, outcome) << key << " " << caller.window_label << " " << caller.page_uri;
    // The error text must be empty exactly when the call is allowed.
    EXPECT_EQ(check.error.empty(), outcome == Outcome::allowed) << key;
  }
}

TEST_F(AuthorityTest, HandsEachCommandItsCommandAndGlobalScope) {
  const CallerContext main{"main", "qm://localhost/"};
  // Neither this folder nor "projects" below is created, so the scope must also judge paths that
  // do not exist yet, as writing a new file needs.
  const std::string in_home = (root_ / "home/u/docs").string();
  const std::string in_data = (root_ / "data/com.qm-maker.app/projects").string();
  const std::string outside = (root_ / "elsewhere").string();
  // Being allowed and having paths are separate: join may run but gets no paths, while open_path
  // reaches home but not the application data.
  const std::tuple<const char*, bool, bool, bool> cases[] = {
      // key, allows home, allows app data, allows outside
      {"plugin:fs|write_file", true, true, false},
      {"plugin:opener|open_path", true, false, false},
      {"plugin:shell|open", true, true, false},
      {"plugin:path|join", false, false, false},
  };
  for (const auto& [key, home, data, other] : cases) {
    const auto check = authority_.check(key, main);
    // The scope is filled only for an allowed call, so after a refusal the path checks below would
    // say nothing.
    ASSERT_TRUE(check.allowed()) << key;
    EXPECT_EQ(check.scope.allows(in_home), home) << key;
    EXPECT_EQ(check.scope.allows(in_data), data) << key;
    EXPECT_EQ(check.scope.allows(outside), other) << key;
  }
}

TEST(AuthorityDenyList, ADeniedCommandIsRefusedEvenWhenAllowed) {
  auto grant = context::build_permission_grant();
  // Adds the key to the deny list and leaves the allow list as it was; the deny list is consulted
  // first.
  grant.denied["plugin:fs|remove"].push_back({{"main"}, {}, {}, {}});
  const Authority authority(grant, {});
  // The caller is the main window on a local page, so neither the window nor the page can be the
  // cause of the refusal.
  EXPECT_EQ(authority.check("plugin:fs|remove", {"main", "qm://localhost/"}).outcome, Outcome::denied);
}

}  // namespace
}  // namespace qm::shell
