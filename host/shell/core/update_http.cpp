/*
 * Runs one blocking HTTPS GET with libcurl and hands the body to the caller piece by piece instead
 * of storing it. http_get keeps a Transfer on its stack, which libcurl passes back to on_body for
 * arriving data and to on_progress in between. These callbacks can only return a number to
 * libcurl, so on_body leaves its reason in stop_reason, and http_get joins that with the curl code
 * once the transfer ends. An HTTP status such as 404 counts as a completed transfer; callers must
 * check the status themselves.
 */
#include "core/update_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace qm::shell {
namespace {

constexpr const char* kCancelledText = "the transfer was cancelled";

struct Transfer {
  CURL* curl = nullptr;
  const HttpOptions* options = nullptr;
  const HttpReceiver* receiver = nullptr;
  bool started = false;
  std::uint64_t received = 0;
  std::string stop_reason;
};

// Runs on_start at most once. libcurl reports -1 when the answer announced no length, which
// becomes an empty optional.
void start(Transfer& transfer) {
  if (transfer.started) return;
  transfer.started = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> content_length;
  if (length >= 0) content_length = static_cast<std::uint64_t>(length);
  if (transfer.receiver->on_start) transfer.receiver->on_start(status, content_length);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  start(transfer);
  transfer.received += bytes;
  // Bytes are counted before delivery: with a limit of 10 and two pieces of 6, the second makes 12
  // and is withheld, so the receiver gets only 6. A limit of 0 means none.
  if (transfer.options->max_bytes && transfer.received > transfer.options->max_bytes) {
    transfer.stop_reason =
        "the answer is larger than " + std::to_string(transfer.options->max_bytes) + " bytes";
    // Any return value other than the piece's size makes libcurl end the transfer with
    // CURLE_WRITE_ERROR.
    return 0;
  }
  if (transfer.options->cancelled && transfer.options->cancelled()) {
    transfer.stop_reason = kCancelledText;
    return 0;
  }
  if (transfer.receiver->on_chunk && !transfer.receiver->on_chunk(std::string_view(data, bytes))) {
    if (transfer.stop_reason.empty()) transfer.stop_reason = "the transfer was stopped";
    return 0;
  }
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  return transfer.options->cancelled && transfer.options->cancelled() ? 1 : 0;
}

}  // namespace

HttpResult http_get(const std::string& url, const HttpOptions& options, const HttpReceiver& receiver) {
  static std::once_flag global_init;
  // Global set-up must happen once, before any handle is made; threads arriving together wait here
  // until it is done.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {0, "the network library could not start"};
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.options = &options;
  transfer.receiver = &receiver;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.total_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  // Refuses an announced length over the limit before the body is read; on_body's count covers
  // answers that announce none.
  if (options.max_bytes)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "qm-maker-updater");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (options.cancelled) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  }
  const CURLcode code = curl_easy_perform(c);
  HttpResult result;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // A cancellation arrives in two ways, from on_progress as an abort or from on_body as a write
  // error, and both must set `cancelled`. This test comes before the general write error branch,
  // which would report it as an ordinary failure.
  if (code == CURLE_ABORTED_BY_CALLBACK ||
      (code == CURLE_WRITE_ERROR && transfer.stop_reason == kCancelledText)) {
    result.error = kCancelledText;
    result.cancelled = true;
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "the answer is larger than " + std::to_string(options.max_bytes) + " bytes";
  } else if (code == CURLE_WRITE_ERROR && !transfer.stop_reason.empty()) {
    result.error = transfer.stop_reason;
  } else if (code != CURLE_OK) {
    // libcurl may leave the buffer empty, so the code's general text stands in.
    result.error = error_text[0] ? error_text : curl_easy_strerror(code);
  } else {
    start(transfer);  // an empty body
  }
  return result;
}

}  // namespace qm::shell
