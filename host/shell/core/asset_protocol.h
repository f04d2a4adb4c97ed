#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_settings.h"
#include "context/scheme_response.h"
#include "core/path_scope.h"

namespace qm::shell {

/// The page's own scheme and origin: the embedded front end is served at "qm://localhost/".
using context::settings::kAppOrigin;
using context::settings::kAppScheme;
/// Local files for images and sounds: "asset://localhost/<percent-encoded absolute path>".
using context::settings::kAssetScheme;
inline constexpr std::string_view kAssetUrlPrefix = "asset://localhost/";

/// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - _ . ! ~ * ' ( ),
/// exactly as the page's `encodeURIComponent` does for UTF-8 text ("/" and "%" are escaped).
std::string percent_encode_component(std::string_view text);

/// Decodes every "%XX" once; nothing when an escape is malformed or decodes to a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

/// The asset-scheme URL of a local file. "%" in a file name becomes "%25", so the handler,
/// which decodes exactly once, gets the name back unchanged.
std::string asset_url_from_path(std::string_view absolute_path);

/// The local path an asset-scheme request path names ("/" followed by the encoded absolute
/// path); nothing when it is malformed or does not name an absolute path.
std::optional<std::string> asset_path_from_request(std::string_view request_path);

/// The scope the asset scheme serves: the application-local-data folder and everything below it.
PathScope asset_protocol_scope(const std::filesystem::path& app_local_data);

/// The content type of a local asset: its leading bytes first (images, sounds, fonts), then
/// its extension; "application/octet-stream" when neither says.
std::string asset_mime_type(std::string_view path, std::string_view head);

/// Answers one asset-scheme request: 400 for a malformed path, 403 outside `scope`, 404 for a
/// missing file or a folder, else the file's bytes. Every answer allows `page_origin` to read it.
context::SchemeResponse serve_local_asset(std::string_view request_path, const PathScope& scope,
                                          std::string_view page_origin);

}  // namespace qm::shell
