// TEST ONLY: the real host with the front end served from a build folder instead of the
// embedded table. The end-to-end tests can run against it with QM_E2E_BINARY.

#include <pthread.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "lib/startup.h"
#include "test_host/directory_asset_provider.h"

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  const char* dir = std::getenv("QM_TEST_FRONTEND_DIR");
  int code = 0;
  const int fatal_code = qm::exit_code_of([&] {
    auto options = qm::shell::runtime_options_from_args(std::vector<std::string>(argv, argv + argc));
    options.asset_provider =
        std::make_shared<qm::e2e::DirectoryAssetProvider>(dir ? dir : QM_FRONTEND_BUILD_DIR);
    auto runtime = qm::shell::make_default_runtime(std::move(options));
    code = qm::host::run(argc, argv, *runtime, nullptr);
  });
  return fatal_code != 0 ? fatal_code : code;
}
