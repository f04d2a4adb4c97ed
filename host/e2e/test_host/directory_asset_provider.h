#pragma once

#include <filesystem>
#include <string>

#include "context/scheme_response.h"

namespace qm::e2e {

/// TEST ONLY: serves a front-end build folder from disk with the application scheme's rules
/// (route fallbacks, JavaScript types, the page origin, a hashed CSP on pages). It lets the
/// end-to-end tests drive the real runtime before the embedded table exists; the shipped program
/// never contains it.
class DirectoryAssetProvider final : public context::AssetProvider {
 public:
  explicit DirectoryAssetProvider(std::filesystem::path root) : root_(std::move(root)) {}
  context::SchemeResponse serve(std::string_view path) const override;

 private:
  std::filesystem::path root_;
};

}  // namespace qm::e2e
