#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::context {

/// One answer of a custom URI scheme, independent of the web view that sends it.
struct SchemeResponse {
  int status = 200;
  std::string mime_type;
  /// Extra response headers (Access-Control-Allow-Origin, Content-Security-Policy, ...).
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
};

/// Serves the embedded front end on the application scheme. `serve` is thread-safe and may
/// decompress, so the web-view layer calls it off the main thread for large files.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  /// `path` is the request URL's path, percent-decoded, starting with "/".
  virtual SchemeResponse serve(std::string_view path) const = 0;
  /// Called once on the first ready event; does nothing for the embedded table.
  virtual void setup() const {}
};

}  // namespace qm::context
