/*
 * Turns local paths into asset URLs and back, and answers requests for local files. A request path
 * is decoded once, resolved, checked against the scope, read whole into memory and given a content
 * type. The scope is checked before the file is looked up, so a path outside it gets 403 whether
 * or not it exists. The functions share no state: the scope and the page's origin come in with
 * each request.
 */
#include "core/asset_protocol.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "context/frontend_server.h"

namespace qm::shell {
namespace fs = std::filesystem;
namespace {

// Returns -1 for anything but a hex digit, which percent_decode uses to reject an escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("-_.!~*'()", c) != nullptr;
}

// A dot before the last slash belongs to a folder, so "/a.d/noext" has no extension, while
// "/a/X.OGG" gives "ogg". Only ASCII letters are lowered.
std::string lower_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Sets the allow header for the early returns too, so the page can read the status; the body is
// left as the response creates it.
context::SchemeResponse refusal(int status, std::string_view page_origin) {
  context::SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain";
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
  return response;
}

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Bytes above 0x7F may be negative as char and would index outside kHex. As unsigned, 0xC3
    // splits into 12 and 3 and becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must exist: "%2" has size 2, so 0 + 2 is already past the end, while "%2F" has
    // size 3 and passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    // A NUL would end the path early in calls that take C strings, so the opened name could differ
    // from the checked one.
    if (decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    // Skips the two digits, and the loop steps past the rest. Decoded text is never scanned again:
    // "%2520" yields "%20", not a space.
    i += 2;
  }
  return out;
}

std::string asset_url_from_path(std::string_view absolute_path) {
  return std::string(kAssetUrlPrefix) + percent_encode_component(absolute_path);
}

// The first slash belongs to the URL and is dropped before decoding: "/%2Fp%2Fa" gives "/p/a".
// "/relative%2Fx.png" decodes to "relative/x.png" and is refused for lacking its own slash.
std::optional<std::string> asset_path_from_request(std::string_view request_path) {
  if (!request_path.starts_with('/')) return std::nullopt;
  auto path = percent_decode(request_path.substr(1));
  if (!path || !path->starts_with('/')) return std::nullopt;
  return path;
}

PathScope asset_protocol_scope(const fs::path& app_local_data) {
  // One pattern covers the folder itself, the other what lies below it. The second directory stays
  // empty because neither pattern refers to it.
  return PathScope({"$APPLOCALDATA", "$APPLOCALDATA/**"}, {}, ScopeDirs{app_local_data, {}});
}

std::string asset_mime_type(std::string_view path, std::string_view head) {
  // The content decides, with the same signatures as the embedded front end; the extension
  // only when none matches.
  if (const auto sniffed = context::sniff_mime_type(head); !sniffed.empty()) return std::string(sniffed);

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kByExtension{{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"flac", "audio/flac"},
      {"json", "application/json"},
      {"txt", "text/plain"},
      {"ttf", "font/ttf"},
  }};
  // A path without an extension gives an empty string, which equals no table entry and so reaches
  // the generic type.
  const std::string ext = lower_extension(path);
  for (const auto& [extension, type] : kByExtension)
    if (ext == extension) return std::string(type);
  return "application/octet-stream";
}

context::SchemeResponse serve_local_asset(std::string_view request_path, const PathScope& scope,
                                          std::string_view page_origin) {
  const auto path = asset_path_from_request(request_path);
  if (!path) return refusal(400, page_origin);
  // The scope compares the path with "..", "." and symbolic links resolved; the resolved path is
  // what is read, so a link inside the folder cannot lead out of it.
  const auto resolved = resolve_for_scope(*path);
  if (!resolved || !scope.allows(resolved->string())) return refusal(403, page_origin);
  std::error_code error;
  // With an error code the check returns false instead of throwing, so an unreadable path ends as
  // 404 like a missing file or a folder.
  if (!fs::is_regular_file(*resolved, error)) return refusal(404, page_origin);
  std::ifstream file(*resolved, std::ios::binary);
  if (!file) return refusal(404, page_origin);
  auto body =
      std::make_shared<std::string>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) return refusal(404, page_origin);

  context::SchemeResponse response;
  // The type is taken before the body is moved away below. Starting at 0, substr also accepts an
  // empty file or one shorter than 64 bytes.
  response.mime_type = asset_mime_type(resolved->string(), std::string_view(*body).substr(0, 64));
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
  response.body = std::move(body);
  return response;
}

}  // namespace qm::shell
