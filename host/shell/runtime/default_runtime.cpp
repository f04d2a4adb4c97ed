#include <cstdio>

#include "core/app.h"

namespace qm::shell {
namespace {

/// Stand-in until the desktop window exists: runs the ready event and ends.
class HeadlessRuntime final : public Runtime {
 public:
  int run(App& app) override {
    app.on_ready();
    std::fprintf(stderr, "qm-maker: no desktop runtime in this build\n");
    return 0;
  }
};

}  // namespace

std::unique_ptr<Runtime> make_default_runtime() { return std::make_unique<HeadlessRuntime>(); }

}  // namespace qm::shell
