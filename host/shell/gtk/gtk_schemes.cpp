// The application scheme (the embedded front end and the byte path of the page bridge) and the
// asset scheme (local files), answered off the main thread.
#include <cstdio>

#include "core/fatal.h"
#include "core/page_bridge.h"
#include "gtk/gtk_shell.h"

namespace qm::shell {

context::SchemeResponse plain_response(int status, std::string text) {
  SchemeResponse response;
  response.status = status;
  response.mime_type = "text/plain";
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

void finish_request(WebKitURISchemeRequest* request, const context::SchemeResponse& answer) {
  // The body stays shared with whoever produced it until WebKit has read it.
  auto* keep = new std::shared_ptr<const std::string>(answer.body);
  GBytes* bytes = g_bytes_new_with_free_func(
      answer.body->data(), answer.body->size(),
      [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }, keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body->size()));
  // WebKit's module-script MIME check reads the type set here, not a Content-Type header.
  webkit_uri_scheme_response_set_content_type(response, answer.mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The page sees only these headers: without Content-Type, fetch() answers have no type and
  // their blobs an empty one.
  if (!answer.mime_type.empty() && !soup_message_headers_get_one(headers, "Content-Type"))
    soup_message_headers_replace(headers, "Content-Type", answer.mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void GtkShell::finish_job(SchemeJob& job) {
  guarded([&] {
    if (job.error) std::rethrow_exception(job.error);
    finish_request(job.request, job.answer);
  });
}

void GtkShell::on_app_request(WebKitURISchemeRequest* request) {
  guarded([&] {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (is_bridge_bytes_uri(uri)) {
      on_bridge_bytes(request, uri);
      return;
    }
    const auto path = percent_decode(webkit_uri_scheme_request_get_path(request));
    if (!uri.starts_with(std::string(kAppOrigin) + "/") || !path) {
      finish_request(request, plain_response(path ? 404 : 400, {}));
      return;
    }
    if (!assets_) {
      finish_request(request, plain_response(503, "This build of QM Maker has no front end."));
      return;
    }
    answer_off_main(request, [assets = assets_, path = *path] { return assets->serve(path); });
  });
}

void GtkShell::on_asset_request(WebKitURISchemeRequest* request) {
  guarded([&] {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(kAssetUrlPrefix)) {
      finish_request(request, plain_response(404, {}));
      return;
    }
    // The raw path: the request decodes it exactly once itself.
    answer_off_main(request,
                    [scope = asset_scope_, path = std::string(webkit_uri_scheme_request_get_path(request))] {
                      return serve_local_asset(path, scope, kAppOrigin);
                    });
  });
}

/// File bytes between page and host. The request is checked first (a refused one is answered
/// without touching its body); a written body goes to the temporary file piece by piece as it
/// arrives. WebKit has read the whole body into this process before the handler runs, which is
/// why one request may carry at most `kMaxBridgeRequestBytes` and larger files come in parts.
void GtkShell::on_bridge_bytes(WebKitURISchemeRequest* request, const std::string& uri) {
  RequestRef keep(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto job = std::make_shared<BodyRead>();
  job->request = ByteRequest{method ? method : "GET", uri, {}};
  job->caller = caller_of(webkit_uri_scheme_request_get_web_view(request));
  job->keep = keep;
  job->checked = check_byte_request(app_, job->request.method, uri, job->caller);
  if (job->checked.refusal) {
    finish_request(request, *job->checked.refusal);
    return;
  }
  if (job->checked.command == "read_file") {
    serve_bytes(std::move(job));
    return;
  }
  // A body the page's guard did not send (from a worker, a frame without the guard, XMLHttpRequest)
  // may refer to a blob, which WebKit cannot hand over: asking for it would end the program, or
  // give nothing and write an empty file. Refused without touching it (writes, parts and patches).
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string key_header(kBridgeBodyKeyHeader);
  if (!bridge_body_key_matches(
          bridge_body_key_, headers ? soup_message_headers_get_one(headers, key_header.c_str()) : nullptr)) {
    finish_request(request, unreadable_body_response());
    return;
  }
  if (job->checked.command == "write_file" && !begin_write(*job)) return;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    end_body(std::move(job));  // no body: nothing more to add
    return;
  }
  job->stream.reset(body, g_object_unref);
  read_body(std::move(job));
}

bool GtkShell::begin_write(BodyRead& job) {
  const auto& checked = job.checked;
  const auto now = StagedWrites::Clock::now();
  if (checked.part == "abort") {
    staged_.take(checked.id, checked.path, job.caller.window_label, now);
    staged_.drop(checked.id);
    finish_request(job.keep.get(), byte_success_response());
    return false;
  }
  if (checked.part == "next" || checked.part == "last") {
    auto taken = staged_.take(checked.id, checked.path, job.caller.window_label, now);
    if (!taken.writer) {
      finish_request(job.keep.get(), staged_write_refusal(409, taken.error));
      return false;
    }
    job.writer = std::move(taken.writer);
    return true;
  }
  try {
    job.writer = std::make_shared<fsops::AtomicWriter>(checked.scope, checked.path);
  } catch (const CommandError& error) {
    finish_request(job.keep.get(), byte_error_response(error));
    return false;
  }
  return true;
}

void GtkShell::read_body(std::shared_ptr<BodyRead> job) {
  struct Step {
    std::weak_ptr<GtkShell> shell;
    std::shared_ptr<BodyRead> job;
  };
  constexpr gsize kChunk = 1024 * 1024;
  // Taken before the job moves into the step: argument evaluation order is unspecified.
  GInputStream* stream = job->stream.get();
  g_input_stream_read_bytes_async(
      stream, kChunk, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        auto shell = step->shell.lock();
        if (!shell) {
          if (chunk) g_bytes_unref(chunk);
          if (error) g_error_free(error);
          return;
        }
        shell->guarded([&] {
          auto& read = *step->job;
          if (error) {
            const std::string text = std::string("failed to read the request body: ") + error->message;
            g_error_free(error);
            shell->fail_body(read, plain_response(500, text));
            return;
          }
          gsize size = 0;
          const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
          read.received += size;
          const std::uint64_t file_size = read.writer ? read.writer->size() + size : read.kept.size() + size;
          if (size > 0 && (read.received > kMaxBridgeRequestBytes || file_size > kMaxBridgeFileBytes)) {
            // More than a request or a file may carry: answered without reading on.
            g_bytes_unref(chunk);
            shell->fail_body(read, read.received > kMaxBridgeRequestBytes ? body_too_large_response()
                                                                          : file_too_large_response());
            return;
          }
          try {
            if (read.writer)
              read.writer->append(std::string_view(bytes, size));
            else
              read.kept.append(bytes, size);
          } catch (const CommandError& failure) {
            g_bytes_unref(chunk);
            shell->fail_body(read, byte_error_response(failure));
            return;
          }
          g_bytes_unref(chunk);
          if (size == 0)
            shell->end_body(std::move(step->job));
          else
            shell->read_body(std::move(step->job));
        });
      },
      new Step{weak_from_this(), std::move(job)});
}

void GtkShell::fail_body(BodyRead& job, const SchemeResponse& answer) {
  if (!job.checked.id.empty()) staged_.drop(job.checked.id);
  job.writer.reset();  // the temporary file goes with the last holder
  finish_request(job.keep.get(), answer);
}

void GtkShell::end_body(std::shared_ptr<BodyRead> job) {
  const auto& checked = job->checked;
  const auto now = StagedWrites::Clock::now();
  if (checked.command == "patch_file") {
    finish_on_worker(job->keep, [checked = job->checked, patch = std::move(job->kept)] {
      try {
        return byte_success_response(
            patch_from(checked.scope, checked.path, checked.base, checked.from, checked.from_scope, patch));
      } catch (const CommandError& error) {
        return byte_error_response(error);
      }
    });
    return;
  }
  if (checked.part == "first") {
    const std::string id = staged_.open(std::move(job->writer), checked.path, job->caller.window_label, now);
    if (id.empty()) {
      finish_request(job->keep.get(),
                     staged_write_refusal(503, "too many staged writes at once (at most " +
                                                   std::to_string(StagedWrites::kMaxOpen) + ")"));
      return;
    }
    watch_staged_writes();
    auto answer = byte_success_response();
    answer.headers.emplace_back(kStagedWriteHeader, id);
    finish_request(job->keep.get(), answer);
    return;
  }
  if (checked.part == "next") {
    staged_.put_back(checked.id, now);
    finish_request(job->keep.get(), byte_success_response());
    return;
  }
  if (checked.part == "last") staged_.drop(checked.id);
  // Only the writer goes to the worker; the request stays with the reply, on the main thread.
  finish_on_worker(job->keep, [writer = std::move(job->writer)]() mutable {
    auto answer = byte_success_response();
    try {
      answer = byte_success_response(writer->commit());
    } catch (const CommandError& error) {
      answer = byte_error_response(error);
    }
    writer.reset();
    return answer;
  });
}

void GtkShell::finish_on_worker(RequestRef keep, std::function<SchemeResponse()> work) {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  auto reply = std::make_shared<std::function<void(context::SchemeResponse)>>(
      [weak, keep = std::move(keep)](context::SchemeResponse answer) {
        if (auto shell = weak.lock()) shell->guarded([&] { finish_request(keep.get(), answer); });
      });
  app_.run_on_worker(
      [work = std::move(work), post = app_.main_thread_poster(), reply = std::move(reply)]() mutable {
        auto answer = std::make_shared<context::SchemeResponse>(work());
        work = nullptr;  // what the work held (a writer) is released here, off the main thread
        auto deliver = [reply = std::move(reply), answer] { (*reply)(std::move(*answer)); };
        if (post)
          post(std::move(deliver));
        else
          deliver();
      });
}

void GtkShell::watch_staged_writes() {
  if (staged_timer_) return;
  staged_timer_ = g_timeout_add_seconds(
      30,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->staged_.expire(StagedWrites::Clock::now());
        if (shell->staged_.size() > 0) return G_SOURCE_CONTINUE;
        shell->staged_timer_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::serve_bytes(std::shared_ptr<BodyRead> job) {
  std::weak_ptr<GtkShell> weak = weak_from_this();
  RequestRef keep = job->keep;
  serve_byte_request_async(app_, std::move(job->request), job->caller,
                           [weak, keep](context::SchemeResponse answer) {
                             if (auto shell = weak.lock())
                               shell->guarded([&] { finish_request(keep.get(), answer); });
                           });
}

void GtkShell::answer_off_main(WebKitURISchemeRequest* request, std::function<SchemeResponse()> work) {
  auto* job = new SchemeJob{
      weak_from_this(), WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(work), {}, {}};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<SchemeJob*>(g_task_get_task_data(G_TASK(result)));
        if (auto shell = done->shell.lock()) shell->finish_job(*done);
        // The task's last reference may be dropped on its worker thread, with the job: the
        // request is released here, on the main thread.
        g_clear_object(&done->request);
      },
      nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<SchemeJob*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work_job = static_cast<SchemeJob*>(data);
    try {
      work_job->answer = work_job->work();
    } catch (const FatalError&) {
      work_job->error = std::current_exception();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[shell] scheme request failed: %s\n", error.what());
      work_job->answer = plain_response(500, {});
    }
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace qm::shell
