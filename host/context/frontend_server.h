#pragma once

#include <string>
#include <string_view>

#include "context/embedded_assets.h"
#include "context/scheme_response.h"

namespace qm::context {

/// The content type that the bytes' signature shows (images, fonts, archives, audio, video,
/// PDF, WebAssembly); empty when no signature matches. Text formats are left to the extension.
std::string_view sniff_mime_type(std::string_view bytes);

/// The content type for a path's last dot-separated piece; "text/html" for anything unknown
/// and for a path without a dot.
std::string_view mime_type_for_path(std::string_view path);

/// Serves the embedded front end on the application scheme: a path without a file of its own
/// is tried with ".html" and "/index.html" appended and finally answered with "index.html";
/// every answer allows the page's origin; HTML answers carry the content security policy with
/// the served page's script hashes.
class EmbeddedAssetProvider final : public AssetProvider {
 public:
  EmbeddedAssetProvider(const EmbeddedAssetTable& table, std::string policy, std::string origin)
      : table_(table), policy_(std::move(policy)), origin_(std::move(origin)) {}

  SchemeResponse serve(std::string_view path) const override;
  const EmbeddedAssetTable& table() const noexcept { return table_; }

 private:
  EmbeddedAssetTable table_;
  std::string policy_;
  std::string origin_;
};

}  // namespace qm::context
