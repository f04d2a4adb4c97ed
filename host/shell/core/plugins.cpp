/*
 * Builds the updater plug-in as a NamedPlugin without a handler and with an empty error text.
 */
#include "core/plugins.h"

namespace qm::shell {

UpdaterPluginResult make_updater_plugin(const context::AppContext&) {
  return {std::make_unique<NamedPlugin>("updater"), {}};
}

}  // namespace qm::shell
