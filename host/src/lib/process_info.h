#pragma once

#include <filesystem>
#include <thread>

namespace qm::host {

/// The id of the main (UI) thread, recorded before `main` runs.
std::thread::id main_thread_id();
/// The canonical path of the running executable, recorded before `main` runs (empty if unknown).
const std::filesystem::path& executable_path();

}  // namespace qm::host
