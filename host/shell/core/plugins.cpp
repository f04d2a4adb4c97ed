#include "core/plugins.h"

namespace qm::shell {

std::vector<std::unique_ptr<Plugin>> make_service_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (const char* name : {"opener", "fs", "dialog", "shell", "process"})
    plugins.push_back(std::make_unique<NamedPlugin>(name));
  return plugins;
}

}  // namespace qm::shell
