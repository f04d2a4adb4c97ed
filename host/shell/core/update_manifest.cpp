/*
 * Builds the address of the update check and turns the service's JSON answer into a checked
 * UpdateManifest. A caller of parse_update_manifest gets either a whole manifest or nothing plus
 * an error text, so no half-filled one travels on. signed_version_problem belongs later, after a
 * package's signature has been verified, and ties the signed version to the offered and the
 * running one. No function keeps state between calls.
 */
#include "core/update_manifest.h"

#include <algorithm>

#include "core/invoke.h"

namespace qm::shell {
namespace {

// An absent or null field gives an empty string; only a wrong type gives nothing, so the caller
// can tell missing text from a malformed answer.
std::optional<std::string> optional_string(const Json& object, const char* key, std::string& error) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) {
    error = std::string("`") + key + "` must be a string";
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::string_view update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and count as a
  // control character. Bytes from 0x80 up pass here.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '\\';
      }))
    return false;
  const std::string_view rest = url.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return !authority.empty() && authority.find('@') == std::string_view::npos && authority.front() != ':';
}

std::optional<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform,
                                                    std::string& error) {
  if (body.size() > kMaxUpdateManifestBytes) {
    error = "the update manifest is larger than " + std::to_string(kMaxUpdateManifestBytes) + " bytes";
    return std::nullopt;
  }
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "the update manifest is not a JSON object";
    return std::nullopt;
  }
  UpdateManifest manifest;
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) {
    error = "`version` must be a string";
    return std::nullopt;
  }
  manifest.version_text = version->get<std::string>();
  const auto parsed = parse_semver(manifest.version_text);
  if (!parsed) {
    error = "`version` is not a semantic version: \"" + manifest.version_text + "\"";
    return std::nullopt;
  }
  manifest.version = *parsed;
  // Both fields are read before either is tested; when both have a wrong type, error keeps the
  // message about `published`.
  auto notes = optional_string(json, "notes", error);
  auto published = optional_string(json, "published", error);
  if (!notes || !published) return std::nullopt;
  manifest.notes = std::move(*notes);
  manifest.published = std::move(*published);
  const auto packages = json.find("packages");
  if (packages == json.end() || !packages->is_object()) {
    error = "`packages` must be an object";
    return std::nullopt;
  }
  const auto entry = packages->find(std::string(platform));
  if (entry == packages->end() || !entry->is_object()) {
    error = "the update has no package for " + std::string(platform);
    return std::nullopt;
  }
  const auto url = entry->find("url");
  if (url == entry->end() || !url->is_string() || !is_https_url(url->get<std::string>())) {
    error = "the package's `url` must be an https URL";
    return std::nullopt;
  }
  manifest.url = url->get<std::string>();
  const auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string()) {
    error = "the package's `signature` must be a string";
    return std::nullopt;
  }
  const auto signature_text = base64_decode(signature->get<std::string>());
  std::string signature_error;
  // The parsed signature is thrown away: this only proves that the text parses, and the decoded
  // text is kept for verifying the downloaded file. When the base64 itself is bad, signature_error
  // stays empty and the message ends without a reason.
  if (!signature_text || !parse_minisign_signature(*signature_text, signature_error)) {
    error = "the package's `signature` is not a base64 minisign signature file" +
            (signature_error.empty() ? std::string() : ": " + signature_error);
    return std::nullopt;
  }
  manifest.signature_text = *signature_text;
  if (const auto size = entry->find("size"); size != entry->end()) {
    // Signed integers are let in when not negative; -1, 1.5 and "10" are refused.
    if (!size->is_number_unsigned() && !(size->is_number_integer() && size->get<std::int64_t>() >= 0)) {
      error = "the package's `size` must be a whole number of bytes";
      return std::nullopt;
    }
    manifest.size = size->get<std::uint64_t>();
    // 0 announces nothing: such a download is held to the default cap like one without a size.
    if (*manifest.size == 0) manifest.size.reset();
    // The cap itself is allowed: exactly 536870912 bytes still passes.
    if (manifest.size && *manifest.size > kMaxUpdatePackageBytes) {
      error = "the update package is larger than " + std::to_string(kMaxUpdatePackageBytes) + " bytes";
      return std::nullopt;
    }
  }
  return manifest;
}

std::optional<std::string> signed_version_problem(std::string_view trusted_comment, std::string_view offered,
                                                  const SemVer& running) {
  if (!trusted_comment.starts_with(kSignedVersionPrefix))
    return "the package's signature names no version (its trusted comment must start with \"" +
           std::string(kSignedVersionPrefix) + "\")";
  std::string_view version = trusted_comment.substr(kSignedVersionPrefix.size());
  // From "qm-maker 0.26.0 nightly" the prefix cut leaves "0.26.0 nightly" and this leaves
  // "0.26.0"; without a space or tab the whole rest is the version.
  version = version.substr(0, version.find_first_of(" \t"));
  // The texts are compared, not the parsed versions, so the two must be spelled alike.
  if (version != offered)
    return "the package is signed as version " + std::string(version) + ", the update service offered " +
           std::string(offered);
  const auto parsed = parse_semver(version);
  if (!parsed) return "the package is signed as version " + std::string(version) + ", which is not a version";
  // Equal counts as not newer, so a package of the running version is refused as well.
  if (*parsed <= running)
    return "the package's version " + std::string(version) + " is not newer than this one";
  return std::nullopt;
}

std::string update_check_url(std::string_view endpoint, std::string_view current_version,
                             std::string_view platform) {
  // Both values are ours (a semantic version, a platform name): nothing to escape.
  std::string url(endpoint);
  url += endpoint.find('?') == std::string_view::npos ? '?' : '&';
  url += "current_version=";
  url += current_version;
  url += "&platform=";
  url += platform;
  return url;
}

}  // namespace qm::shell
