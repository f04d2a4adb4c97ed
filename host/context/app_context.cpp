/*
 * Turns the compiled-in settings into the one AppContext the shell starts from. build_app_context
 * copies the settings into the configuration, checks the server URL and the version on the way,
 * and then adds the package data, the icon, the asset provider and the permission grant. The
 * policy text is built first because the provider is constructed with it.
 * policy_with_script_hashes works on a finished policy and relies on the "; " separator that
 * build_content_security_policy writes. The icon is computed from shapes, sample by sample,
 * instead of being loaded.
 */
#include "context/app_context.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "context/app_settings.h"
#include "context/frontend_server.h"

namespace qm::context {
namespace {

std::string str(std::string_view text) { return std::string(text); }

/// A URL the development server may have: http or https, a host, an optional port and path.
bool is_server_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!url.starts_with(scheme)) continue;
    const std::string_view rest = url.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find('/'));
    const std::string_view host = authority.substr(0, authority.find(':'));
    return !host.empty() && host.find_first_of(" @") == std::string_view::npos;
  }
  return false;
}

// The default window icon, drawn with 4 x 4 samples per pixel.
struct Rgb {
  double r, g, b;
};
constexpr Rgb kNight{30, 27, 46};
constexpr Rgb kGhost{248, 248, 255};
constexpr Rgb kCheek{255, 143, 177};

// Clamping finds the nearest point of the inner square that lies 7 in from each side; the sample
// is inside when that point is at most 7 away. Sample (0.5, 0.5) clamps to (7, 7), and 84.5 > 49
// leaves it out, while (0.5, 16) gives 42.25 and stays in.
bool in_rounded_square(double x, double y) {
  constexpr double kSize = Icon::kSize, kRadius = 7;
  const double cx = std::clamp(x, kRadius, kSize - kRadius);
  const double cy = std::clamp(y, kRadius, kSize - kRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}

// Coordinates are icon pixels with y growing downwards. The tests go from top to bottom: a half
// disc for the head, straight sides from x = 7 to 25, then the hem below y = 25.
bool in_ghost(double x, double y) {
  constexpr double kCx = 16, kHeadY = 13.5, kR = 9, kBodyEnd = 25;
  if (y <= kHeadY) return in_ellipse(x, y, kCx, kHeadY, kR, kR);
  if (std::abs(x - kCx) > kR) return false;
  if (y <= kBodyEnd) return true;
  // Three scallops along the hem.
  const double u = std::fmod(x - (kCx - kR), 6.0) - 3.0;
  // The 18-wide body splits into three strips of 6, and u runs from -3 to 3 across each. The hem
  // therefore reaches y = 28 in the middle of a strip and 25 at its borders; max keeps the square
  // root's argument from going negative.
  return y <= kBodyEnd + std::sqrt(std::max(0.0, 9.0 - u * u));
}

Rgb icon_colour(double x, double y) {
  // The order is the layering: background first, then eyes, then cheeks, and white for what
  // remains of the ghost.
  if (!in_ghost(x, y)) return kNight;
  if (in_ellipse(x, y, 12.5, 14, 1.5, 2.2) || in_ellipse(x, y, 19.5, 14, 1.5, 2.2)) return kNight;
  if (in_ellipse(x, y, 10.2, 18.6, 1.7, 1.1) || in_ellipse(x, y, 21.8, 18.6, 1.7, 1.1)) return kCheek;
  return kGhost;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // Lets one loop fill the three fields in the order they are written.
  int* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.') return std::nullopt;
      ++cursor;
    }
    // No leading zeros and no signs, as semantic versions require.
    if (cursor == end || *cursor < '0' || *cursor > '9') return std::nullopt;
    // A zero may only stand alone: "0.25.0" passes because a dot follows the zero, "01.2.3" does
    // not.
    if (*cursor == '0' && cursor + 1 != end && cursor[1] >= '0' && cursor[1] <= '9') return std::nullopt;
    const auto [next, error] = std::from_chars(cursor, end, *parts[i]);
    // The digit check above leaves overflow as the failure here: a number too large for int is
    // refused, not cut short.
    if (error != std::errc{}) return std::nullopt;
    cursor = next;
  }
  // Anything after the patch number, such as "-beta" or a fourth part, makes the whole text
  // malformed.
  if (cursor != end) return std::nullopt;
  return version;
}

std::string build_content_security_policy() {
  using namespace settings;
  const std::string asset_sources = "asset: " + str(kAssetHttpOrigin);
  const std::string directives[] = {
      "default-src 'self'",
      // blob: lets the editor import project plug-ins from object URLs.
      "script-src 'self' 'unsafe-inline' 'unsafe-eval' blob:",
      // Both fonts ship with the front end: no font service is allowed.
      "style-src 'self' 'unsafe-inline'",
      "font-src 'self'",
      "img-src 'self' data: blob: https: " + asset_sources,
      "connect-src 'self' https: wss: " + asset_sources,
      "frame-src 'self'",
      // Audio previews of the user's files play from the asset scheme or object URLs.
      "media-src 'self' asset: blob: data:",
  };
  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string_view>& hashes) {
  std::string result;
  std::size_t start = 0;
  while (start <= policy.size()) {
    // The last directive has no separator after it, so npos becomes the policy's size; `start`
    // then moves past the end and the loop stops.
    const auto end = std::min(policy.find("; ", start), policy.size());
    const std::string_view directive = policy.substr(start, end - start);
    if (!result.empty()) result += "; ";
    result += directive;
    // The space in the prefix keeps "script-src-elem" from matching, while a bare "script-src"
    // without sources still does.
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      for (const auto hash : hashes) {
        result += ' ';
        result += hash;
      }
    }
    start = end + 2;
  }
  return result;
}

Icon make_default_window_icon() {
  Icon icon;
  // resize fills with zeros, which is what lets uncovered pixels be skipped below. The size is 32
  // * 32 * 4 = 4096 bytes.
  icon.rgba.resize(static_cast<std::size_t>(icon.width * icon.height * 4));
  constexpr int kSamples = 4;
  for (int py = 0; py < icon.height; ++py) {
    for (int px = 0; px < icon.width; ++px) {
      Rgb sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875
          // within the pixel.
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          if (!in_rounded_square(x, y)) continue;
          const Rgb c = icon_colour(x, y);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++covered;
        }
      }
      auto* pixel = &icon.rgba[static_cast<std::size_t>((py * icon.width + px) * 4)];
      if (covered == 0) continue;  // transparent black
      // The colour is averaged over the covered samples only, so edge pixels do not darken;
      // coverage goes into alpha alone. With 8 of 16 samples covered, alpha is 127.5, rounded to
      // 128.
      pixel[0] = static_cast<std::uint8_t>(std::lround(sum.r / covered));
      pixel[1] = static_cast<std::uint8_t>(std::lround(sum.g / covered));
      pixel[2] = static_cast<std::uint8_t>(std::lround(sum.b / covered));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return icon;
}

AppContext build_app_context(const EmbeddedAssetTable& assets) {
  using namespace settings;
  AppContext context;
  AppConfig& config = context.config;
  config.product_name = str(kProductName);
  config.version = str(kVersion);
  config.identifier = str(kIdentifier);
  config.windows.push_back({.label = "main",
                            .url = "index.html",
                            .title = str(kProductName),
                            .width = 1280,
                            .height = 800,
                            .min_width = 1024,
                            .min_height = 611,
                            .center = true,
                            .drag_drop_enabled = false,
                            .create = true});
  config.content_security_policy = build_content_security_policy();
  // Only the application-local-data folder, where the projects live: a wider scope would let
  // any script of the page, project plug-ins included, read every file of the user.
  config.asset_protocol_scope = {"$APPLOCALDATA/**", "$APPLOCALDATA"};
  if (!is_server_url(kDevServerUrl)) throw std::runtime_error("invalid development server URL");
  config.dev_server_url = str(kDevServerUrl);
  config.frontend_dir = str(kFrontendDir);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.plugins = {
      {"updater",
       {{"endpoints", nlohmann::json::array({str(kUpdaterEndpoint)})}, {"pubkey", str(kUpdaterPublicKey)}}}};

  // The configuration keeps the version as text but the package data needs its numbers, so a
  // version that does not parse stops start-up here.
  const auto version = parse_semver(kVersion);
  if (!version) throw std::runtime_error("invalid version " + str(kVersion));
  context.package_info = {.name = str(kProductName),
                          .version = *version,
                          .authors = str(kPackageAuthors),
                          .description = str(kPackageDescription),
                          .package_name = str(kPackageName)};
  context.default_window_icon = make_default_window_icon();
  context.assets =
      std::make_shared<EmbeddedAssetProvider>(assets, config.content_security_policy, str(kAppOrigin));
  context.permission_grant = build_permission_grant();
  return context;
}

}  // namespace qm::context
