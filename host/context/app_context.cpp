#include "context/app_context.h"

namespace qm::context {

AppContext build_app_context(const EmbeddedAssetTable&) {
  AppContext context;
  context.config.product_name = "QM Maker";
  context.config.identifier = "com.qm-maker.app";
  context.config.version = "0.25.0";
  context.config.windows.push_back({.label = "main",
                                    .title = "QM Maker",
                                    .width = 1280,
                                    .height = 800,
                                    .min_width = 1024,
                                    .min_height = 611,
                                    .center = true,
                                    .drag_drop_enabled = false,
                                    .create = true});
  context.permission_grant = build_permission_grant();
  return context;
}

}  // namespace qm::context
