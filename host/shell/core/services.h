#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/scheme_response.h"
#include "core/app.h"
#include "core/fs_ops.h"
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

/// Where file bytes cross between page and host, outside the message bridge (docs/shell-bridge.md):
/// GET  qm://localhost/__bridge/read_file?path=<percent-encoded path>  → 200 with the bytes;
/// POST qm://localhost/__bridge/write_file?path=<percent-encoded path> with the bytes → 200, or
///      with `&part=first|next|last|abort` (and `&id=` after the first) one part of a staged write;
/// POST qm://localhost/__bridge/patch_file?path=…&base=<version> with a patch → 200; with
///      `&from=<path>` the patch copies from that file (read as `read_file` would) into `path`.
/// Errors answer 4xx/5xx with the error text as a UTF-8 body.
inline constexpr std::string_view kBridgeBytesPrefix = "qm://localhost/__bridge/";
/// The largest file a write or a patch may make.
inline constexpr std::size_t kMaxBridgeFileBytes = std::size_t{1} << 30;
/// The largest body one request may carry. WebKit holds a request's whole body in this process
/// before the handler sees any of it, so the page sends larger files as staged parts of at most
/// this size.
inline constexpr std::size_t kMaxBridgeRequestBytes = std::size_t{16} << 20;
/// The response header naming the version of the file read or written (`fsops::AtomicWriter::commit`).
inline constexpr const char* kFileVersionHeader = "X-QM-File-Version";
/// The response header naming the staged write a first part opened.
inline constexpr const char* kStagedWriteHeader = "X-QM-Write-Id";
/// A read asked with `&encoding=deflate-raw` comes raw-deflated when the file is at least
/// `kMinDeflatedRead` bytes (the transfer to the page costs by its size; a large story shrinks
/// tenfold); the answer then names the encoding and the file's own length.
inline constexpr std::size_t kMinDeflatedRead = std::size_t{256} << 10;
inline constexpr const char* kEncodingHeader = "X-QM-Encoding";
inline constexpr const char* kLengthHeader = "X-QM-Length";

bool is_bridge_bytes_uri(std::string_view uri);

struct ByteRequest {
  std::string method;  // "GET" or "POST"
  std::string uri;     // the full request URI
  std::string body;    // POST only
};

/// Serves one byte request: checks it like the call "plugin:fs|<read_file|write_file>" from
/// `caller` (grant, then the global "fs" scope) and does the file work on the calling thread.
/// Staged parts need the streaming handler and are refused here.
context::SchemeResponse serve_byte_request(const App& app, const ByteRequest& request,
                                           const CallerContext& caller);

/// A byte request checked before its body is read (grant, scope, method, query): either the
/// refusal to answer, or the operation and the path with the call's scope.
struct CheckedByteRequest {
  std::optional<context::SchemeResponse> refusal;
  std::string command;  // "read_file", "write_file" or "patch_file"
  std::string path;
  PathScope scope;
  std::string part;      // write_file: empty for a whole file, else "first", "next", "last" or "abort"
  std::string id;        // the staged write of a part after the first
  std::string base;      // patch_file: the version of the file the patch applies to
  std::string from;      // patch_file: the file it copies from, when not `path` itself
  PathScope from_scope;  // the caller's read scope, for `from`
  bool deflate = false;  // read_file: the page takes a raw-deflated answer
};
CheckedByteRequest check_byte_request(const App& app, std::string method, std::string uri,
                                      const CallerContext& caller);
/// The answers of the byte path: an empty 200 (naming the written file's version when given),
/// and a failure of the file work (403 for a forbidden path, 409 for a patch of a file that
/// changed, 500 otherwise), each with `Cache-Control: no-store`.
context::SchemeResponse byte_success_response(const std::string& version = {});
/// Does a checked patch: of `path` itself, or with `from` copying from that file. Answers the
/// new version; throws `CommandError` (`FileChangedError` when the base changed).
std::string patch_from(const PathScope& scope, std::string_view path, std::string_view base,
                       std::string_view from, const PathScope& from_scope, std::string_view patch);
context::SchemeResponse byte_error_response(const std::string& text);
context::SchemeResponse byte_error_response(const CommandError& error);
/// The answer to a write whose body the host cannot read safely (it did not come from the page's
/// body guard): 400, nothing written.
context::SchemeResponse unreadable_body_response();
/// The answer to a request body over `kMaxBridgeRequestBytes`, or a file over `kMaxBridgeFileBytes`.
context::SchemeResponse body_too_large_response();
context::SchemeResponse file_too_large_response();
/// A refused part of a staged write (unknown id, busy, too many open).
context::SchemeResponse staged_write_refusal(int status, const std::string& text);

/// The same on the main thread, with the file work on a worker when the application has
/// threads; `done` runs on the main thread.
void serve_byte_request_async(App& app, ByteRequest request, const CallerContext& caller,
                              std::function<void(context::SchemeResponse)> done);

/// "file://" URI of an absolute path, each byte outside the unreserved set escaped.
std::string file_uri(std::string_view absolute_path);

}  // namespace qm::shell
