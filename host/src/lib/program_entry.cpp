/*
 * Prepares the runtime and the single-instance hand-over from the arguments, then passes both to
 * the common start-up, all inside one scope that converts fatal errors to an exit code.
 */
#include "lib/program_entry.h"

#include <pthread.h>

#include <string>
#include <vector>

#include "context/app_settings.h"
#include "core/fatal.h"
#include "core/unix_handover.h"
#include "lib/startup.h"

namespace qm::host {

int program_entry(int argc, const char* const* argv) {
  pthread_setname_np(pthread_self(), "main");
  install_fatal_terminate_handler();
  int code = 0;
  const int fatal_code = exit_code_of([&] {
    // Still unchecked bytes: `run` validates the encoding later.
    const std::vector<std::string> args(argv, argv + argc);
    auto runtime = shell::make_default_runtime(shell::runtime_options_from_args(args));
    shell::UnixInstanceHandover::Options options;
    options.runtime_dir = shell::runtime_dir_from_environment(context::settings::kIdentifier);
    options.args = args;
    code = run(argc, argv, *runtime, std::make_shared<shell::UnixInstanceHandover>(std::move(options)));
  });
  // A fatal code outranks the ordinary result.
  return fatal_code != 0 ? fatal_code : code;
}

}  // namespace qm::host
