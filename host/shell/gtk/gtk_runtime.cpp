// The GTK 3 + WebKitGTK 4.1 runtime behind `Runtime`: one `GtkShell` per run. What is not GTK or
// WebKit glue lives in plain C++ under core/.

#include "gtk/gtk_shell.h"

namespace qm::shell {
namespace {

class GtkRuntime final : public Runtime {
 public:
  explicit GtkRuntime(RuntimeOptions options) : options_(std::move(options)) {}
  int run(App& app) override {
    auto shell = std::make_shared<GtkShell>(app, options_);
    return shell->run();
  }

 private:
  RuntimeOptions options_;
};

}  // namespace

std::unique_ptr<Runtime> make_default_runtime(RuntimeOptions options) {
  return std::make_unique<GtkRuntime>(std::move(options));
}

}  // namespace qm::shell
