/*
 * Parses version text into a SemVer and orders two of them. Parsing cuts off the build part, then
 * the prerelease, and needs exactly three numbers in what remains; any malformed piece gives
 * nothing. The comparison relies on parsed input, where numeric prerelease identifiers have no
 * leading zeros, and does not look at the build part.
 */
#include "core/semver.h"

#include <algorithm>
#include <charconv>

namespace qm::shell {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // "0" is accepted and "01" is not. A number too large for 64 bits is refused below through the
  // error of from_chars.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parts are views into `text`, which must outlive them. Empty parts are kept: "1..2" gives
// "1", "" and "2", so the callers' checks can refuse stray dots.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Numeric identifiers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, text order is number order: "12" comes before "13", and "9" before "10" was
    // settled by length. No conversion takes place, so identifiers of any length compare without
    // overflow.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts below one with letters or hyphens, so "1" comes before "alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Reached only when all three numbers are equal. False orders before true, so "1.0.0-rc.1" is
  // less than "1.0.0", and two releases are equal.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() <=> b.prerelease.empty();  // the release is the greater
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  // With all shared identifiers equal, the longer list is the greater: "alpha" comes before
  // "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build part must go first because it may contain hyphens: in "1.0.0+a-b" the hyphen starts
  // no prerelease.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    for (const auto part : split(build, '.'))
      if (!is_identifier(part)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
      if (is_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace qm::shell
