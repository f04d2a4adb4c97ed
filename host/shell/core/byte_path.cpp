// File bytes between page and host over the application scheme: GET read_file, POST write_file.
#include <optional>

#include "core/asset_protocol.h"
#include "core/fs_ops.h"
#include "core/save_choices.h"
#include "core/services.h"

namespace qm::shell {
namespace {

context::SchemeResponse text_response(int status, const std::string& text) {
  context::SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}};
  response.body = std::make_shared<const std::string>(text);
  return response;
}

struct ParsedByteRequest {
  std::string command;  // "read_file" or "write_file"
  std::string path;
  std::optional<context::SchemeResponse> refusal;
  PathScope scope;
};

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
  const char* method = parsed.command == "read_file"    ? "GET"
                       : parsed.command == "write_file" ? "POST"
                                                        : nullptr;
  if (!method) {
    parsed.refusal = text_response(404, "no bridge operation " + parsed.command);
    return parsed;
  }
  if (request.method != method) {
    parsed.refusal = text_response(405, parsed.command + " expects " + method);
    return parsed;
  }
  std::optional<std::string> path;
  if (question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty() && !path) {
      const auto amp = query.find('&');
      const auto pair = query.substr(0, amp);
      if (pair.starts_with("path=")) {
        path = percent_decode(pair.substr(5));
        if (!path) {
          parsed.refusal = text_response(400, "malformed escape in path");
          return parsed;
        }
      }
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }
  if (!path) {
    parsed.refusal = text_response(400, "missing path");
    return parsed;
  }
  parsed.path = std::move(*path);
  if (request.body.size() > kMaxBridgeBodyBytes) {
    parsed.refusal = text_response(413, "file too large for " + parsed.command);
    return parsed;
  }
  auto check = app.authority().check("plugin:fs|" + parsed.command, caller);
  if (!check.allowed()) {
    parsed.refusal = text_response(403, check.error);
    return parsed;
  }
  parsed.scope = std::move(check.scope);
  // A file the user picked in the save dialog is writable once, wherever it lies.
  if (parsed.command == "write_file")
    if (auto* choices = app.try_state<SaveChoices>())
      if (auto chosen = choices->take(parsed.path); chosen && !parsed.scope.allows(parsed.path))
        parsed.scope.allow_exactly(*chosen);
  return parsed;
}

context::SchemeResponse do_byte_work(const std::string& command, const PathScope& scope,
                                     const std::string& path, const std::string& body) {
  try {
    context::SchemeResponse response;
    response.headers = {{"Cache-Control", "no-store"}};
    if (command == "read_file") {
      response.mime_type = "application/octet-stream";
      response.body = std::make_shared<const std::string>(fsops::read_file(scope, path));
    } else {
      fsops::write_file(scope, path, body);
      response.mime_type = "application/octet-stream";
    }
    return response;
  } catch (const CommandError& error) {
    const std::string text = error.what();
    return text_response(text.starts_with("forbidden path") ? 403 : 500, text);
  }
}

}  // namespace

CheckedByteRequest check_byte_request(const App& app, std::string method, std::string uri,
                                      const CallerContext& caller) {
  auto parsed = parse_byte_request(app, ByteRequest{std::move(method), std::move(uri), {}}, caller);
  return {std::move(parsed.refusal), std::move(parsed.command), std::move(parsed.path),
          std::move(parsed.scope)};
}

context::SchemeResponse byte_success_response() {
  context::SchemeResponse response;
  response.headers = {{"Cache-Control", "no-store"}};
  response.mime_type = "application/octet-stream";
  return response;
}

context::SchemeResponse byte_error_response(const std::string& text) {
  return text_response(text.starts_with("forbidden path") ? 403 : 500, text);
}

context::SchemeResponse unreadable_body_response() {
  return text_response(
      400,
      "write_file takes its body only from the application's pages, as bytes or text sent with "
      "fetch (not from a worker, a frame of another page or XMLHttpRequest)");
}

context::SchemeResponse body_too_large_response() {
  return text_response(413, "file too large for write_file (at most 1 GiB)");
}

bool is_bridge_bytes_uri(std::string_view uri) { return uri.starts_with(kBridgeBytesPrefix); }

context::SchemeResponse serve_byte_request(const App& app, const ByteRequest& request,
                                           const CallerContext& caller) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) return std::move(*parsed.refusal);
  return do_byte_work(parsed.command, parsed.scope, parsed.path, request.body);
}

void serve_byte_request_async(App& app, ByteRequest request, const CallerContext& caller,
                              std::function<void(context::SchemeResponse)> done) {
  auto parsed = parse_byte_request(app, request, caller);
  if (parsed.refusal) {
    done(std::move(*parsed.refusal));
    return;
  }
  auto shared_done = std::make_shared<std::function<void(context::SchemeResponse)>>(std::move(done));
  app.run_on_worker([post = app.main_thread_poster(), parsed = std::move(parsed),
                     body = std::move(request.body), shared_done]() mutable {
    auto response = std::make_shared<context::SchemeResponse>(
        do_byte_work(parsed.command, parsed.scope, parsed.path, body));
    // `done` holds the scheme request, which only the main thread may release.
    auto reply = [shared_done = std::move(shared_done), response] { (*shared_done)(std::move(*response)); };
    if (post)
      post(std::move(reply));
    else
      reply();
  });
}

}  // namespace qm::shell
