#include "core/updater.h"

#include <algorithm>

#include "core/plugins.h"

namespace qm::shell {
namespace {

bool is_url_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F || c == '\\';
  });
}

/// Checks the endpoint's form: "https://" host [":" port] path ["?" query]. Lower-case scheme
/// and exact path only: the update service is ours and its address is written out once.
std::optional<std::string> endpoint_error(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!is_url_text(url)) return "the update endpoint is not a plain URL";
  if (!url.starts_with(kScheme)) return "the update endpoint must be an https URL";
  std::string_view rest = url.substr(kScheme.size());
  if (rest.find('#') != std::string_view::npos) return "the update endpoint must not have a fragment";
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  if (authority.find('@') != std::string_view::npos)
    return "the update endpoint must not carry user information";
  // A port follows the last ":", unless that ":" is inside an IPv6 literal ("[::1]").
  const auto colon = authority.rfind(':');
  const bool has_port =
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
  const std::string_view host = authority.substr(0, has_port ? colon : authority.size());
  if (host.empty()) return "the update endpoint has no host";
  if (authority.size() != host.size()) {
    const std::string_view port = authority.substr(host.size() + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return "the update endpoint has an invalid port";
  }
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  const std::string_view path = rest.substr(0, rest.find('?'));
  if (path != kUpdaterEndpointPath)
    return "the update endpoint's path must be \"" + std::string(kUpdaterEndpointPath) + "\"";
  return std::nullopt;
}

}  // namespace

std::optional<UpdaterSettings> parse_updater_settings(const Json& settings, std::string& error) {
  if (!settings.is_object()) {
    error = "the updater settings are not an object";
    return std::nullopt;
  }
  const auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->size() != 1 ||
      !endpoints->front().is_string()) {
    error = "`endpoints` must be an array of one URL";
    return std::nullopt;
  }
  UpdaterSettings result;
  result.endpoint = endpoints->front().get<std::string>();
  if (auto problem = endpoint_error(result.endpoint)) {
    error = *problem;
    return std::nullopt;
  }
  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) {
    error = "`pubkey` must be a string";
    return std::nullopt;
  }
  const auto file_text = base64_decode(pubkey->get<std::string>());
  if (!file_text) {
    error = "`pubkey` is not valid base64";
    return std::nullopt;
  }
  std::string key_error;
  auto key = parse_minisign_public_key(*file_text, key_error);
  if (!key) {
    error = "`pubkey`: " + key_error;
    return std::nullopt;
  }
  result.public_key = *key;
  return result;
}

UpdaterPluginResult make_updater_plugin(const context::AppContext& context) {
  const auto& plugins = context.config.plugins;
  const auto entry = plugins.find("updater");
  if (!plugins.is_object() || entry == plugins.end())
    return {nullptr, "failed to initialize plugin `updater`: no updater settings"};
  std::string error;
  auto settings = parse_updater_settings(*entry, error);
  if (!settings) return {nullptr, "failed to initialize plugin `updater`: " + error};
  return {std::make_unique<UpdaterPlugin>(std::move(*settings)), {}};
}

}  // namespace qm::shell
