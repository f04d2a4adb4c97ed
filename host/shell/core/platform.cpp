#include "core/platform.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::shell {
namespace {

std::optional<std::string> spawn_detached(const char* file, std::vector<std::string> args, bool search_path) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = search_path ? ::posix_spawnp(&pid, file, nullptr, nullptr, argv.data(), environ)
                                : ::posix_spawn(&pid, file, nullptr, nullptr, argv.data(), environ);
  if (error != 0) return std::string("cannot start ") + file + ": " + std::strerror(error);
  // Reap it whenever it ends, so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> spawn_default_handler(const std::string& uri) {
  return spawn_detached("gio", {"gio", "open", uri}, true);
}

std::optional<std::string> spawn_self() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string("cannot find the running program: ") + std::strerror(errno);
  const std::string self(buffer, static_cast<std::size_t>(length));
  return spawn_detached(self.c_str(), {self}, false);
}

}  // namespace qm::shell
