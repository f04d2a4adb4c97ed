// File bytes between page and host over the application scheme: GET read_file, POST write_file
// (whole, or in staged parts) and POST patch_file.
#include <optional>

#include "core/asset_protocol.h"
#include "core/deflate.h"
#include "core/fs_ops.h"
#include "core/save_choices.h"
#include "core/services.h"

namespace qm::shell {
namespace {

// The form of every refusal and error on this path: plain text, marked no-store so that an old
// answer is not shown for a later request.
context::SchemeResponse text_response(int status, const std::string& text) {
  context::SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}};
  response.body = std::make_shared<const std::string>(text);
  return response;
}

// What the checks found out about a request. When refusal is set, the other fields may be only
// partly filled and no file work may follow; otherwise scope holds the grant the work must run
// under.
struct ParsedByteRequest {
  std::string command;  // "read_file", "write_file" or "patch_file"
  std::string path;
  std::optional<context::SchemeResponse> refusal;
  PathScope scope;
  std::string part;
  std::string id;
  std::string base;
  std::string from;
  PathScope from_scope;
  bool deflate = false;
};

/// The decoded value of each of `names` in a query (the first occurrence); false when one is
/// malformed.
bool query_values(std::string_view query,
                  std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>> wanted) {
  // Anything from '#' on is a fragment and not part of the query. Without one, find returns npos
  // and substr keeps the whole text.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    // A piece without '=' is skipped, so a bare "path" counts as missing.
    if (equals != std::string_view::npos) {
      for (const auto& [name, value] : wanted) {
        // The first occurrence wins: "path=a&path=b" yields "a". Names that are not wanted, and
        // repeats, are not decoded at all.
        if (pair.substr(0, equals) != name || value->has_value()) continue;
        *value = percent_decode(pair.substr(equals + 1));
        if (!*value) return false;
      }
    }
    // After the last pair the query becomes empty, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return true;
}

// Checks a request step by step and stops at the first refusal: address, operation, method, query,
// parameters, body size, then the caller's grants. The save-dialog choice is taken last, so a
// request refused earlier does not use it up. It is taken even when the scope already allows the
// path, and widens the scope only when it does not.
ParsedByteRequest parse_byte_request(const App& app, const ByteRequest& request,
                                     const CallerContext& caller) {
  ParsedByteRequest parsed;
  if (!is_bridge_bytes_uri(request.uri)) {
    parsed.refusal = text_response(404, "not a bridge address: " + request.uri);
    return parsed;
  }
  std::string_view rest = std::string_view(request.uri).substr(kBridgeBytesPrefix.size());
  const auto question = rest.find('?');
  parsed.command = std::string(rest.substr(0, question));
  // Each operation has one method; a null result marks an unknown operation, answered with 404
  // before the method is compared.
  const char* method = parsed.command == "read_file"                                      ? "GET"
                       : parsed.command == "write_file" || parsed.command == "patch_file" ? "POST"
                                                                                          : nullptr;
  if (!method) {
    parsed.refusal = text_response(404, "no bridge operation " + parsed.command);
    return parsed;
  }
  if (request.method != method) {
    parsed.refusal = text_response(405, parsed.command + " expects " + method);
    return parsed;
  }
  std::optional<std::string> path, part, id, base, encoding, from;
  // Without a '?' nothing is decoded and the request ends at the missing path below.
  if (question != std::string_view::npos && !query_values(rest.substr(question + 1), {{"path", &path},
                                                                                      {"part", &part},
                                                                                      {"id", &id},
                                                                                      {"base", &base},
                                                                                      {"encoding", &encoding},
                                                                                      {"from", &from}})) {
    parsed.refusal = text_response(400, "malformed escape in the query");
    return parsed;
  }
  if (!path) {
    parsed.refusal = text_response(400, "missing path");
    return parsed;
  }
  parsed.path = std::move(*path);
  // From here on an absent parameter and an empty one look the same, so "id=" means no id.
  parsed.part = part.value_or("");
  parsed.id = id.value_or("");
  parsed.base = base.value_or("");
  parsed.deflate = encoding == "deflate-raw";
  if (parsed.command == "write_file" && !parsed.part.empty()) {
    const bool known =
        parsed.part == "first" || parsed.part == "next" || parsed.part == "last" || parsed.part == "abort";
    // The two sides must agree: "first" with id "7" is refused, and so is "next" without an id. An
    // unknown part name is refused in either case.
    if (!known || (parsed.part == "first") != parsed.id.empty()) {
      parsed.refusal =
          text_response(400, "a staged write's first part has no id, and every later part has one");
      return parsed;
    }
  }
  if (parsed.command == "patch_file" && parsed.base.empty()) {
    parsed.refusal = text_response(400, "missing base version");
    return parsed;
  }
  // An empty from is refused rather than ignored, because further on an empty from means that the
  // patch copies from no other file.
  if (from && (parsed.command != "patch_file" || from->empty())) {
    parsed.refusal = text_response(400, "only a patch copies from another file, named by a non-empty from");
    return parsed;
  }
  if (request.body.size() > kMaxBridgeRequestBytes) {
    parsed.refusal = body_too_large_response();
    return parsed;
  }
  // A patch writes the file: it is granted exactly as a write is.
  const std::string granted = parsed.command == "read_file" ? "read_file" : "write_file";
  // The grant also brings the scope of paths it covers; the path itself is checked against that
  // scope when the file work is done.
  auto check = app.authority().check("plugin:fs|" + granted, caller);
  if (!check.allowed()) {
    parsed.refusal = text_response(403, check.error);
    return parsed;
  }
  parsed.scope = std::move(check.scope);
  // A patch that copies from another file reads it: the caller must be granted that read.
  if (from) {
    // The source keeps the scope of the read grant, apart from the write scope, so being allowed
    // to write a path does not make it readable through a patch.
    auto read = app.authority().check("plugin:fs|read_file", caller);
    if (!read.allowed()) {
      parsed.refusal = text_response(403, read.error);
      return parsed;
    }
    parsed.from = std::move(*from);
    parsed.from_scope = std::move(read.scope);
  }
  // A file the user picked in the save dialog is writable once, wherever it lies: by a whole
  // write, or by the staged write whose first part comes after the pick.
  if (parsed.command == "write_file" && (parsed.part.empty() || parsed.part == "first"))
    if (auto* choices = app.try_state<SaveChoices>())
      if (auto chosen = choices->take(parsed.path); chosen && !parsed.scope.allows(parsed.path))
        parsed.scope.allow_exactly(*chosen);
  return parsed;
}

// Does the file work of a request that passed the checks. It uses only its arguments and not the
// App, which lets it run on a worker thread. A CommandError from the file functions becomes an
// error response.
context::SchemeResponse do_byte_work(const ParsedByteRequest& request, const std::string& body) {
  try {
    if (request.command == "read_file") {
      std::string version;
      auto response = byte_success_response();
      auto bytes = fsops::read_file(request.scope, request.path, &version);
      response.headers.emplace_back(kFileVersionHeader, version);
      // Small files go out as they are. The encoding header is added only when the bytes are
      // really compressed, so the page must look at it rather than rely on what it asked for.
      if (request.deflate && bytes.size() >= kMinDeflatedRead) {
        response.headers.emplace_back(kEncodingHeader, "deflate-raw");
        // The plain size has to be noted before the next line replaces bytes with the compressed
        // form.
        response.headers.emplace_back(kLengthHeader, std::to_string(bytes.size()));
        bytes = deflate_raw_parallel(bytes);
      }
      response.body = std::make_shared<const std::string>(std::move(bytes));
      // Counts the body as sent, after any compression, so it can differ from the plain length
      // above.
      response.headers.emplace_back("Content-Length", std::to_string(response.body->size()));
      return response;
    }
    if (request.command == "patch_file")
      return byte_success_response(
          patch_from(request.scope, request.path, request.base, request.from, request.from_scope, body));
    // Nothing is kept between requests here, so a part could not be joined to the ones before it.
    if (!request.part.empty())
      return text_response(400, "staged writes are served by the streaming handler only");
    // A whole write is one append and one commit; the version that commit returns goes into the
    // reply's header.
    fsops::AtomicWriter writer(request.scope, request.path);
    writer.append(body);
    return byte_success_response(writer.commit());
  } catch (const CommandError& error) {
    return byte_error_response(error);
  }
}

}  // namespace

// Runs the same checks for a request whose body is not at hand. The body passed on is empty, so
// the size check has nothing to refuse here. The result is filled by position: its initialisers
// must stay in the order of the fields of CheckedByteRequest.
CheckedByteRequest check_byte_request(const App& app, std::string method, std::string uri,
                                      const CallerContext& caller) {
  auto parsed = parse_byte_request(app, ByteRequest{std::move(method), std::move(uri), {}}, caller);
  return {std::move(parsed.refusal),    std::move(parsed.command),
          std::move(parsed.path),       std::move(parsed.scope),
          std::move(parsed.part),       std::move(parsed.id),
          std::move(parsed.base),       std::move(parsed.from),
          std::move(parsed.from_scope), parsed.deflate};
}

std::string patch_from(const PathScope& scope, std::string_view path, std::string_view base,
                       std::string_view from, const PathScope& from_scope, std::string_view patch) {
  // An empty from leaves the source argument out; otherwise the source travels together with its
  // own read scope.
  if (from.empty()) return fsops::patch_file(scope, path, base, patch, kMaxBridgeFileBytes);
  return fsops::patch_file(scope, path, base, patch, kMaxBridgeFileBytes, {from_scope, from});
}

context::SchemeResponse byte_success_response(const std::string& version) {
  context::SchemeResponse response;
  response.headers = {{"Cache-Control", "no-store"}};
  // The header is left out when there is no version yet, as for a read, which adds it once the
  // file has been read.
  if (!version.empty()) response.headers.emplace_back(kFileVersionHeader, version);
  response.mime_type = "application/octet-stream";
  return response;
}

context::SchemeResponse byte_error_response(const std::string& text) {
  // The status depends on the wording of the error: if the text no longer began with "forbidden
  // path", a refused path would be reported as 500.
  return text_response(text.starts_with("forbidden path") ? 403 : 500, text);
}

context::SchemeResponse byte_error_response(const CommandError& error) {
  // The type is tested first, because the text alone would turn a changed file into a 500. With
  // 409 the page can tell that case from other failures.
  if (dynamic_cast<const FileChangedError*>(&error)) return text_response(409, error.what());
  return byte_error_response(std::string(error.what()));
}

context::SchemeResponse unreadable_body_response() {
  return text_response(
      400,
      "write_file takes its body only from the application's pages, as bytes or text sent with "
      "fetch (not from a worker, a frame of another page or XMLHttpRequest)");
}

// The 16 MiB is literal text, separate from kMaxBridgeRequestBytes, so the two have to be changed
// together.
context::SchemeResponse body_too_large_response() {
  return text_response(
      413, "request body too large for the byte path (at most 16 MiB a request; larger files go in parts)");
}

context::SchemeResponse file_too_large_response() {
  return text_response(413, "file too large for write_file (at most 1 GiB)");
}

// Lends the file's private text_response to the code that handles staged writes.
context::SchemeResponse staged_write_refusal(int status, const std::string& text) {
  return text_response(status, text);
}

bool is_bridge_bytes_uri(std::string_view uri) { return uri.starts_with(kBridgeBytesPrefix); }

// Checks and file work both run on the calling thread, which waits for the disk.
context::SchemeResponse serve_byte_request(const App& app, const ByteRequest& request,
                                           const CallerContext& caller) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) return std::move(*parsed.refusal);
  return do_byte_work(parsed, request.body);
}

// The checks run on the calling thread and only the file work goes to a worker. On a refusal, done
// is called before this function returns.
void serve_byte_request_async(App& app, ByteRequest request, const CallerContext& caller,
                              std::function<void(context::SchemeResponse)> done) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) {
    done(std::move(*parsed.refusal));
    return;
  }
  // std::function needs a copyable callable, so done sits behind a shared pointer and copies of
  // the lambdas refer to the same one.
  auto shared_done = std::make_shared<std::function<void(context::SchemeResponse)>>(std::move(done));
  // The poster is fetched now and the request is moved in, so the worker refers neither to app nor
  // to caller.
  app.run_on_worker([post = app.main_thread_poster(), parsed = std::move(parsed),
                     body = std::move(request.body), shared_done]() mutable {
    // The response is shared so that reply stays copyable without copying the body. Moving
    // shared_done into reply matters too: if the worker kept a reference, it could be the last to
    // let go of done.
    auto response = std::make_shared<context::SchemeResponse>(do_byte_work(parsed, body));
    // `done` holds the scheme request, which only the main thread may release.
    auto reply = [shared_done = std::move(shared_done), response] { (*shared_done)(std::move(*response)); };
    if (post)
      post(std::move(reply));
    else
      reply();
  });
}

}  // namespace qm::shell
