/*
 * Pins down what build_permission_grant returns, so that a change to what pages may call shows up
 * as a failing test. Four tests build a fresh grant and compare it with literal expectations, one
 * reads the grant through build_app_context, and the last covers the window-label globs by
 * themselves. The tests share no state, so their order does not matter.
 */
#include "context/permission_grant.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "context/app_context.h"

namespace qm::context {
namespace {

TEST(PermissionGrant, Allows118CommandsIn15PluginsWithTheExpectedCounts) {
  const auto grant = build_permission_grant();
  std::map<std::string, int> per_plugin;
  for (const auto& [key, entries] : grant.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    // Ends the test on failure, because bar feeds the substring below: for "plugin:fs|mkdir" it is
    // 9, and substr(7, 2) yields "fs".
    ASSERT_NE(bar, std::string::npos) << key;
    ++per_plugin[key.substr(7, bar - 7)];
  }
  EXPECT_EQ(grant.allowed.size(), 118u);
  const std::map<std::string, int> expected = {
      {"app", 7},   {"dialog", 5}, {"event", 4},   {"fs", 16},     {"image", 5},
      {"menu", 22}, {"opener", 1}, {"path", 8},    {"process", 2}, {"resources", 1},
      {"shell", 1}, {"tray", 11},  {"updater", 5}, {"webview", 4}, {"window", 26},
  };
  // Comparing the whole map also catches a missing or new plug-in. The counts add up to the 118
  // above, so an added command changes both expectations.
  EXPECT_EQ(per_plugin, expected);
  EXPECT_TRUE(grant.denied.empty());
}

TEST(PermissionGrant, EveryEntryIsWindowMainLocalOnlyAndOnlyTwoCommandsAreScoped) {
  const auto grant = build_permission_grant();
  for (const auto& [key, entries] : grant.allowed) {
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& entry = entries.front();
    EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(entry.webview_patterns.empty()) << key;
    EXPECT_EQ(entry.origin, GrantOrigin::local) << key;
    // The numbers are literals and not the header's constants, so renumbering kShellOpenScope or
    // kOpenerOpenPathScope fails here.
    if (key == "plugin:shell|open")
      EXPECT_EQ(entry.scope, 1u);
    else if (key == "plugin:opener|open_path")
      EXPECT_EQ(entry.scope, 2u);
    else
      EXPECT_FALSE(entry.scope) << key;
  }
}

TEST(PermissionGrant, HoldsWhatTheFrontEndCallsAndNothingThatReshapesWindowsOrReadsHandles) {
  const auto grant = build_permission_grant();
  for (const char* key : {"plugin:fs|exists",
                          "plugin:fs|mkdir",
                          "plugin:fs|read_dir",
                          "plugin:fs|read_file",
                          "plugin:fs|read_text_file",
                          "plugin:fs|write_file",
                          "plugin:fs|write_text_file",
                          "plugin:fs|rename",
                          "plugin:fs|remove",
                          "plugin:fs|write_web_export",
                          "plugin:path|resolve_directory",
                          "plugin:path|join",
                          "plugin:path|dirname",
                          "plugin:opener|open_path",
                          "plugin:dialog|save",
                          "plugin:process|restart",
                          "plugin:app|version",
                          "plugin:event|listen",
                          "plugin:event|unlisten",
                          "plugin:shell|open",
                          "plugin:window|internal_toggle_maximize"})
    EXPECT_TRUE(grant.allowed.contains(key)) << key;
  // Keys are looked up whole, so the granted "plugin:fs|read_file" does not make "plugin:fs|read"
  // present. The last name has no "plugin:" prefix: App::dispatch hands such commands to the
  // application's handler without asking the authority.
  for (const char* key : {"plugin:fs|read", "plugin:fs|watch", "plugin:fs|truncate", "plugin:window|set_size",
                          "plugin:window|close", "plugin:window|create", "plugin:webview|create_webview",
                          "plugin:opener|open_url", "take_pending_qmpack_paths"})
    EXPECT_FALSE(grant.allowed.contains(key)) << key;
}

TEST(PermissionGrant, ScopesAreTheTwoCommandScopesAndTheGlobalFsScope) {
  const auto grant = build_permission_grant();
  const Scope home_and_data{{{"$APPLOCALDATA/**"}, {"$APPLOCALDATA"}, {"$HOME/**"}, {"$HOME"}}, {}};
  const std::map<std::uint64_t, Scope> command_scopes = {{1, home_and_data},
                                                         {2, {{{"$HOME/**"}, {"$HOME"}}, {}}}};
  EXPECT_EQ(grant.command_scopes, command_scopes);
  const std::map<std::string, Scope> global_scopes = {{"fs", home_and_data}};
  EXPECT_EQ(grant.global_scopes, global_scopes);
}

TEST(PermissionGrant, IsPartOfTheAppContext) {
  const auto context = build_app_context(EmbeddedAssetTable{});
  EXPECT_EQ(context.permission_grant.allowed.size(), 118u);
}

TEST(WindowPatterns, ParseAndMatchAsGlobs) {
  for (const char* bad : {"", "[main", "main\\"})
    EXPECT_THROW(validate_window_pattern(bad), std::invalid_argument) << bad;
  validate_window_pattern("m[a-z]in*");
  // A pattern must cover the whole label, as "main" against "main2" shows, and case counts. "[!m]"
  // is a negated set, so it refuses the "m" of "main".
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"main", "main", true}, {"main", "main2", false}, {"main", "Main", false},
      {"ma*", "main", true},  {"m?in", "main", true},   {"[!m]ain", "main", false},
  };
  for (const auto& [pattern, label, matches] : cases)
    EXPECT_EQ(window_pattern_matches(pattern, label), matches) << pattern << " " << label;
}

}  // namespace
}  // namespace qm::context
