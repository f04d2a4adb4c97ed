#pragma once

#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/builder.h"
#include "core/plugins.h"

namespace qm::host {

/// Every argument as UTF-8 text, program path first. An argument that is not valid UTF-8 is
/// fatal, with the argument shown escaped.
std::vector<std::string> read_arguments(int argc, const char* const* argv);

/// The shell builder in start-up order: the pending-path state, the six plug-ins
/// (single-instance, opener, file system, dialogs, shell, process), the invoke handler and the
/// setup hook owning `startup_paths`.
shell::Builder configure_shell(std::vector<std::string> startup_paths,
                               std::shared_ptr<shell::InstanceHandover> handover);

/// Builds the application context on a thread of its own with an 8 MiB stack and joins it.
/// Fatal if the thread cannot be created; a context that failed ends the process with 101.
context::AppContext build_context_on_thread(const context::EmbeddedAssetTable& assets);

/// Start-up: arguments, builder, context, shell build, event loop. Returns the loop's exit code.
int run(int argc, const char* const* argv, shell::Runtime& runtime,
        std::shared_ptr<shell::InstanceHandover> handover);

}  // namespace qm::host
