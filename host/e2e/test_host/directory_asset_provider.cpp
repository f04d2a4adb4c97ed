/*
 * Answers requests of the application scheme from files in a build folder. serve turns the request
 * path into a list of candidate files, takes the first that exists, and derives the MIME type from
 * the name actually found. For an HTML page it also hashes the inline scripts and places the
 * hashes between the two halves of the policy text. Files are read anew on each request, so
 * nothing is cached between calls.
 */
#include "test_host/directory_asset_provider.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace qm::e2e {
namespace fs = std::filesystem;
namespace {

// The shipped policy's directives, with the hashes of the page's inline scripts added.
constexpr std::string_view kPolicyHead =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' blob:";
// Starts with the ";" that ends script-src, so that the hashes placed before it belong to that
// directive.
constexpr std::string_view kPolicyTail =
    "; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data: blob: https: asset:; "
    "connect-src 'self' https: wss: asset:; frame-src 'self'; media-src 'self' asset: blob: data:";

// Gives no value for a missing path or a folder, while an empty file gives an empty string; serve
// relies on that difference to go on to its next candidate.
std::optional<std::string> read_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string sha256_source(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  // GLib allocates the text, so it is copied into the string before g_free releases it.
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

/// One hash per inline script element, over its text as the browser sees it (CRLF read as LF).
std::string inline_script_hashes(const std::string& html) {
  std::string hashes;
  for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    const auto tag_end = html.find('>', at);
    const auto close = html.find("</script>", tag_end);
    if (tag_end == std::string::npos || close == std::string::npos) break;
    // A script with a src attribute has no inline text to hash.
    if (html.substr(at, tag_end - at).find(" src=") != std::string::npos) continue;
    std::string text = html.substr(tag_end + 1, close - tag_end - 1);
    for (auto cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", cr)) text.erase(cr, 1);
    // The leading space separates the sources, and the first one from the "blob:" that ends the
    // policy head.
    hashes += " " + sha256_source(text);
  }
  return hashes;
}

std::string type_of(const std::string& path) {
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "woff2") return "font/woff2";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "zip") return "application/zip";
  return "text/html";
}

}  // namespace

// For "/guide/" the candidates are "guide", "guide.html", "guide/index.html" and "index.html". The
// last one lets an unknown route load the start page, so 404 is left for a folder without a
// readable index.html.
context::SchemeResponse DirectoryAssetProvider::serve(std::string_view request_path) const {
  std::string path(request_path);
  if (path.ends_with('/')) path.pop_back();
  path = path.empty() ? "index.html" : path.substr(1);
  if (path.find("..") != std::string::npos) path = "index.html";

  std::string served;
  std::optional<std::string> body;
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if ((body = read_file(root_ / candidate))) {
      served = candidate;
      break;
    }
  }
  context::SchemeResponse response;
  if (!body) {
    response.status = 404;
    return response;
  }
  response.mime_type = type_of(served);
  response.headers.emplace_back("Access-Control-Allow-Origin", "qm://localhost");
  if (served.ends_with(".html"))
    response.headers.emplace_back(
        "Content-Security-Policy",
        std::string(kPolicyHead) + inline_script_hashes(*body) + std::string(kPolicyTail));
  // Moves the content out, so it has to come after the hashes are computed from it.
  response.body = std::make_shared<const std::string>(std::move(*body));
  return response;
}

}  // namespace qm::e2e
