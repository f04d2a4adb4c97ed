#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/scheme_response.h"
#include "core/app.h"
#include "core/path_scope.h"

namespace qm::shell {

/// The shell's core plug-ins, set up before the registered ones: "app" (version, name,
/// identifier, bundle type, shell version), "event" (listen, unlisten, emit, emit_to) and
/// "path" (resolve_directory, join, dirname, basename, extname, is_absolute, normalize, resolve).
std::vector<std::unique_ptr<Plugin>> make_core_plugins();

/// The version of this shell layer, answered by "plugin:app|shell_version".
inline constexpr const char* kShellVersion = "0.25.0";
/// `resolve_directory`'s code of the application-local-data folder.
inline constexpr int kAppLocalDataDirectory = 15;
/// What `shell|open` accepts: http, https, mailto and tel addresses only.
inline constexpr const char* kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
bool is_openable_url(std::string_view url);

/// Where file bytes cross between page and host, outside the message bridge:
/// GET  qm://localhost/__bridge/read_file?path=<percent-encoded path>  → 200 with the bytes;
/// POST qm://localhost/__bridge/write_file?path=<percent-encoded path> with the bytes → 200.
/// Errors answer 4xx/5xx with the error text as a UTF-8 body.
inline constexpr std::string_view kBridgeBytesPrefix = "qm://localhost/__bridge/";
/// The largest body `write_file` accepts.
inline constexpr std::size_t kMaxBridgeBodyBytes = std::size_t{1} << 30;

bool is_bridge_bytes_uri(std::string_view uri);

struct ByteRequest {
  std::string method;  // "GET" or "POST"
  std::string uri;     // the full request URI
  std::string body;    // POST only
};

/// Serves one byte request: checks it like the call "plugin:fs|<read_file|write_file>" from
/// `caller` (grant, then the global "fs" scope) and does the file work on the calling thread.
context::SchemeResponse serve_byte_request(const App& app, const ByteRequest& request,
                                           const CallerContext& caller);

/// A byte request checked before its body is read (grant, scope, method, query): either the
/// refusal to answer, or the operation and the path with the call's scope.
struct CheckedByteRequest {
  std::optional<context::SchemeResponse> refusal;
  std::string command;  // "read_file" or "write_file"
  std::string path;
  PathScope scope;
};
CheckedByteRequest check_byte_request(const App& app, std::string method, std::string uri,
                                      const CallerContext& caller);
/// The answers of the byte path: an empty 200, and a failure of the file work (403 for a
/// forbidden path, 500 otherwise), each with `Cache-Control: no-store`.
context::SchemeResponse byte_success_response();
context::SchemeResponse byte_error_response(const std::string& text);
/// The answer to a write whose body the host cannot read safely (it did not come from the page's
/// body guard): 400, nothing written.
context::SchemeResponse unreadable_body_response();
/// The answer to a body over `kMaxBridgeBodyBytes`.
context::SchemeResponse body_too_large_response();

/// The same on the main thread, with the file work on a worker when the application has
/// threads; `done` runs on the main thread.
void serve_byte_request_async(App& app, ByteRequest request, const CallerContext& caller,
                              std::function<void(context::SchemeResponse)> done);

/// "file://" URI of an absolute path, each byte outside the unreserved set escaped.
std::string file_uri(std::string_view absolute_path);

}  // namespace qm::shell
