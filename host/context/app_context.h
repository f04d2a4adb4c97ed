#pragma once

#include <string>
#include <vector>

#include "context/permission_grant.h"

namespace qm::context {

/// The front-end build embedded in the program (filled by the embedding build step).
struct EmbeddedAssetTable {};

struct WindowSettings {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool drag_drop_enabled = true;
  bool create = true;
};

struct AppConfig {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::vector<WindowSettings> windows;
};

/// What the shell starts from.
struct AppContext {
  AppConfig config;
  /// What the front end may invoke; checked on every plug-in call.
  PermissionGrant permission_grant;
};

AppContext build_app_context(const EmbeddedAssetTable& assets);

}  // namespace qm::context
