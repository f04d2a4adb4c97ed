/*
 * Takes the program from raw arguments to a running application. The arguments are validated and
 * filtered first, the builder is configured with the plug-ins and hooks, and the application
 * context is built on a thread of its own before the app is assembled and given to the runtime.
 * The start-up paths are moved along this chain into the set-up hook, which queues them when it
 * runs.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/fatal.h"
#include "lib/host_commands.h"
#include "lib/pending_qmpack_paths.h"
#include "lib/qmpack_paths.h"

namespace qm::host {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// Thread names are limited to 15 bytes on Linux.
constexpr const char* kContextThreadName = "gen-app-context";

// Shared with the context thread by pointer. It lives on the creator's stack and has no lock: the
// creator joins the thread before reading it or returning.
struct ContextJob {
  const context::EmbeddedAssetTable* assets;
  context::AppContext result;
  bool failed = false;
};

void* context_thread_body(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->result = context::build_app_context(*job->assets);
  } catch (...) {
    // An exception must not leave a thread's start function, so only the fact of failure is passed
    // back.
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> read_arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Checked before anything is collected, so the path rules in `run` work on valid UTF-8. The
    // bad text is escaped to keep the message printable.
    if (!is_valid_utf8(arg))
      fatal("command-line argument is not valid Unicode: \"" + escape_for_message(arg) + "\"");
    args.emplace_back(arg);
  }
  return args;
}

shell::Builder configure_shell(std::vector<std::string> startup_paths,
                               std::shared_ptr<shell::InstanceHandover> handover) {
  shell::Builder builder;
  // The set-up hook and the command look this queue up by type; without it the start-up paths
  // would be dropped.
  builder.manage(PendingQmpackPaths{});
  builder.plugin(std::make_unique<shell::SingleInstancePlugin>(on_second_instance, std::move(handover)));
  for (auto& plugin : shell::make_service_plugins()) builder.plugin(std::move(plugin));
  builder.invoke_handler(invoke_handler);
  // Mutable because the hook moves the captured paths out, so they can be delivered only once.
  builder.setup([paths = std::move(startup_paths)](shell::App& app) mutable {
    return setup_host(app, std::move(paths));
  });
  return builder;
}

context::AppContext build_context_on_thread(const context::EmbeddedAssetTable& assets) {
  ContextJob job{&assets, {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  // A stack size that cannot be set counts as failure too; no thread is started then.
  const bool created = pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
                       pthread_create(&thread, &attr, context_thread_body, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fputs("qm-maker: the generated application context failed during creation\n", stderr);
    std::fflush(stderr);
    // Exits directly instead of throwing, so callers' handlers are not involved and their locals
    // are not destroyed.
    std::exit(kFatalExitCode);
  }
  return std::move(job.result);
}

int run(int argc, const char* const* argv, shell::Runtime& runtime,
        std::shared_ptr<shell::InstanceHandover> handover) {
  std::vector<std::string> startup_paths;
  {
    const auto args = read_arguments(argc, argv);
    startup_paths = collect_qmpack_paths(args, 1);
  }  // the argument list is dropped here
  shell::Builder builder = configure_shell(std::move(startup_paths), std::move(handover));
  context::AppContext context = build_context_on_thread(context::embedded_frontend());
  try {
    auto app = std::move(builder).build(std::move(context));
    return runtime.run(*app);
  } catch (const FatalError&) {
    // Passed on unchanged, so its message does not gain the prefix added below.
    throw;
  } catch (const std::exception& error) {
    fatal(std::string("error while running the application: ") + error.what());
  }
}

}  // namespace qm::host
