#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

/// A semantic version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]". Build metadata is kept for
/// display but takes no part in ordering.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
  std::string build;

  /// Precedence: numbers first; a pre-release is lower than its release; pre-release
  /// identifiers compare one by one (numeric ones as numbers and below alphanumeric ones, the
  /// others in ASCII order), a shorter list being lower when all shared ones are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

/// Strict parse: no leading "v", no whitespace, no leading zeros in numbers, no empty
/// identifiers. Nothing when the text is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace qm::shell
