#pragma once

namespace qm::host {

/// The platform entry: names the main thread "main", runs start-up with this platform's
/// runtime and turns a fatal error into exit code 101.
int program_entry(int argc, const char* const* argv);

}  // namespace qm::host
