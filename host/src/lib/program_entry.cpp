#include "lib/program_entry.h"

#include <pthread.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "lib/startup.h"

namespace qm::host {

int program_entry(int argc, const char* const* argv) {
  pthread_setname_np(pthread_self(), "main");
  int code = 0;
  const int fatal_code = exit_code_of([&] {
    auto runtime = shell::make_default_runtime(
        shell::runtime_options_from_args(std::vector<std::string>(argv, argv + argc)));
    code = run(argc, argv, *runtime, nullptr);
  });
  return fatal_code != 0 ? fatal_code : code;
}

}  // namespace qm::host
