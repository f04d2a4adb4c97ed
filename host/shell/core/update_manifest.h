#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/minisign.h"
#include "core/semver.h"

namespace qm::shell {

/// The platform entry this build looks for in an update manifest, e.g. "linux-x86_64".
std::string_view update_platform();

/// The largest update package the updater downloads, and the largest manifest it reads.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{512} << 20;
inline constexpr std::size_t kMaxUpdateManifestBytes = std::size_t{1} << 20;

/// What the update service answers about the newest version, for this platform:
///   {"version": "0.26.0", "notes"?: string, "published"?: string,
///    "packages": {"linux-x86_64": {"url": "https://…", "signature": <base64 of the
///     minisign signature file>, "size"?: bytes}}}
struct UpdateManifest {
  SemVer version;
  std::string version_text;
  std::string notes;
  std::string published;
  std::string url;
  std::string signature_text;  // the decoded signature file
  /// The announced size; nothing when the answer gave none (or 0), and the download is then
  /// held to `kMaxUpdatePackageBytes`.
  std::optional<std::uint64_t> size;
};

/// The service's answer is outside input: every field is checked (types, a parsable version,
/// an https package URL, a signature file that parses, a size within the cap). On failure
/// returns nothing and says why in `error`.
std::optional<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform,
                                                    std::string& error);

/// The trusted comment of a package's signature names the version it was signed as:
/// "qm-maker <version>", optionally followed by a space and more text.
inline constexpr std::string_view kSignedVersionPrefix = "qm-maker ";

/// Checks the version a package was signed as (its signature's trusted comment, which the
/// signature covers): it must be exactly the version the update service offered, and above the
/// running one, so a genuinely signed older package cannot be served as a newer one. Nothing
/// when it holds, else why not.
std::optional<std::string> signed_version_problem(std::string_view trusted_comment, std::string_view offered,
                                                  const SemVer& running);

/// Whether `url` is an absolute https URL with a host and no user information, control
/// characters or spaces.
bool is_https_url(std::string_view url);

/// The check request's address: the endpoint with "current_version" and "platform" added to its query.
std::string update_check_url(std::string_view endpoint, std::string_view current_version,
                             std::string_view platform);

}  // namespace qm::shell
