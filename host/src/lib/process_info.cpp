#include "lib/process_info.h"

#include <system_error>

namespace qm::host {
namespace {

// Both are initialised during static initialisation, on the thread that later runs `main`.
const std::thread::id g_main_thread = std::this_thread::get_id();

const std::filesystem::path g_executable = [] {
  std::error_code error;
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path{} : path;
}();

}  // namespace

std::thread::id main_thread_id() { return g_main_thread; }
const std::filesystem::path& executable_path() { return g_executable; }

}  // namespace qm::host
