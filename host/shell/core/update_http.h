#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell {

/// How the updater talks to the update service: https only (redirects too, at most
/// `max_redirects`), TLS peers and host names verified, a byte cap and time-outs.
struct HttpOptions {
  /// Certificates trusted instead of the system's (tests trust their own); empty for the system's.
  std::string ca_file;
  std::uint64_t max_bytes = 0;
  long connect_timeout_seconds = 30;
  /// The whole transfer's limit; 0 for none (downloads rely on the stall limit instead).
  long total_timeout_seconds = 0;
  /// A transfer slower than one byte a second for this long is dropped.
  long stall_seconds = 60;
  long max_redirects = 5;
  /// Polled while the transfer runs (at least once a second, also while nothing arrives): true
  /// stops it at once.
  std::function<bool()> cancelled;
};

struct HttpReceiver {
  /// Once, before the first body byte (also for an empty body): the status and the announced
  /// length, when the answer gave one.
  std::function<void(long status, std::optional<std::uint64_t> content_length)> on_start;
  /// Each piece of the body as it arrives; returning false stops the transfer.
  std::function<bool(std::string_view chunk)> on_chunk;
};

/// GET `url`. Returns the final status, or the reason the transfer failed (a refused scheme, a
/// TLS or network error, a time-out, an answer over `max_bytes`, a stop by `on_chunk`, a
/// cancellation).
struct HttpResult {
  long status = 0;
  std::string error;  // empty on success
  bool cancelled = false;
};
HttpResult http_get(const std::string& url, const HttpOptions& options, const HttpReceiver& receiver);

}  // namespace qm::shell
