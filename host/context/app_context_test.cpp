/*
 * Pins the results of the context builders: the exact policy text, where script hashes are
 * inserted, the configuration values, version parsing and a few icon pixels. The expected values
 * are written out literally, so changing a compiled-in setting, the version included, means
 * changing them here too. No test needs a built front end, since the context is built from an
 * empty asset table.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

namespace qm::context {
namespace {

TEST(ContentSecurityPolicy, HasTheEightDirectivesInOrder) {
  EXPECT_EQ(build_content_security_policy(),
            "default-src 'self'; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval' blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; "
            "img-src 'self' data: blob: https: asset: http://asset.localhost; "
            "connect-src 'self' https: wss: asset: http://asset.localhost; "
            "frame-src 'self'; "
            "media-src 'self' asset: blob: data:");
}

TEST(ContentSecurityPolicy, HashesGoAfterTheConfiguredScriptSourcesOnly) {
  const std::vector<std::string_view> hashes = {"'sha256-A'", "'sha256-B'"};
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'; script-src 'self'; frame-src 'self'", hashes),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; frame-src 'self'");
  // "script-src-elem" shares the prefix but is another directive, so it must stay untouched even
  // when it comes first.
  EXPECT_EQ(policy_with_script_hashes("script-src-elem 'self'; script-src blob:", hashes),
            "script-src-elem 'self'; script-src blob: 'sha256-A' 'sha256-B'");
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'", hashes), "default-src 'self'");
  EXPECT_EQ(policy_with_script_hashes("script-src 'self'", {}), "script-src 'self'");
}

TEST(AppContext, CarriesTheCompiledInConfiguration) {
  const AppContext context = build_app_context(EmbeddedAssetTable{});
  const AppConfig& config = context.config;
  EXPECT_EQ(config.product_name, "QM Maker");
  EXPECT_EQ(config.version, "0.25.0");
  EXPECT_FALSE(config.identifier.empty());
  // An assertion rather than an expectation, because the next line indexes the list.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "QM Maker");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1280, 800));
  EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(1024, 611));
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_TRUE(main.create);
  EXPECT_EQ(config.content_security_policy, build_content_security_policy());
  EXPECT_EQ(config.asset_protocol_scope, (std::vector<std::string>{"$APPLOCALDATA/**", "$APPLOCALDATA"}));
  EXPECT_EQ(config.plugins.at("updater").at("endpoints").size(), 1u);
  EXPECT_EQ(context.package_info.name, "QM Maker");
  EXPECT_EQ(context.package_info.version, (SemVer{0, 25, 0}));
  EXPECT_EQ(context.package_info.authors, "Quillmoor");
  EXPECT_EQ(context.package_info.description, "A visual novel and RPG maker engine");
  EXPECT_EQ(context.package_info.package_name, "quillmoor");
  ASSERT_NE(context.assets, nullptr);
}

TEST(SemVer, ParsesOnlyPlainMajorMinorPatch) {
  EXPECT_EQ(parse_semver("0.25.0"), (SemVer{0, 25, 0}));
  EXPECT_EQ(parse_semver("10.0.123"), (SemVer{10, 0, 123}));
  // Covers the empty text, too few and too many parts, a non-digit, a leading zero, a pre-release
  // suffix, a leading space, a sign and an empty part.
  for (const char* bad :
       {"", "0.25", "0.25.0.1", "0.25.x", "01.2.3", "0.25.0-beta", " 0.25.0", "-1.0.0", "0..0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(DefaultWindowIcon, IsAGhostOnADarkSquareWithTransparentCorners) {
  const Icon icon = make_default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
  for (auto [x, y] : {std::pair(0, 0), std::pair(31, 0), std::pair(0, 31), std::pair(31, 31)})
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  // Left of the ghost, whose body starts at x = 7, and well inside the square. The dark colour
  // sums to 30 + 27 + 46 = 103, against 248 + 248 + 255 = 751 for the ghost, so the limits of 200
  // and 700 leave room for small colour changes.
  const auto* background = pixel(2, 16);
  EXPECT_EQ(background[3], 255);
  EXPECT_LT(background[0] + background[1] + background[2], 200);
  const auto* ghost = pixel(16, 8);
  EXPECT_GT(ghost[0] + ghost[1] + ghost[2], 700);
  const auto* eye = pixel(12, 14);
  EXPECT_LT(eye[0] + eye[1] + eye[2], 200);
  // All samples of this pixel fall inside the left cheek, where red 255 exceeds green 143 by 112.
  // The ghost's white, with red and green both 248, would fail.
  const auto* cheek = pixel(10, 18);
  EXPECT_GT(cheek[0], cheek[1] + 60);  // pink
}

}  // namespace
}  // namespace qm::context
