/*
 * Starts other programs without waiting for them to end, records where this program was started
 * from, and settles the name of a saved file. Both ways of spawning return an error text when the
 * start fails; otherwise they pass the child's process id to a detached thread that collects its
 * exit status. For a save, the result of with_filter_extension is what needs_replace_question
 * compares with the typed name.
 */
#include "core/platform.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::shell {
namespace {

/// Reaps `pid` whenever it ends, so no zombie is left behind.
void reap_when_done(pid_t pid) {
  // The thread outlives this call, so it holds its own copy of `pid`. Only an interruption by a
  // signal repeats the wait; any other failure ends it.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// `args` is taken by value because the spawn calls want mutable character pointers. The pointers
// lead into these strings, which must stay unchanged until the spawn returns.
std::optional<std::string> spawn_detached(const char* file, std::vector<std::string> args, bool search_path) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // These calls return the error number instead of setting errno, so `error` is what strerror must
  // be given.
  const int error = search_path ? ::posix_spawnp(&pid, file, nullptr, nullptr, argv.data(), environ)
                                : ::posix_spawn(&pid, file, nullptr, nullptr, argv.data(), environ);
  if (error != 0) return std::string("cannot start ") + file + ": " + std::strerror(error);
  reap_when_done(pid);
  return std::nullopt;
}

// Recorded during static initialisation, before any update can replace the file.
const std::filesystem::path g_started_executable = [] {
  std::error_code error;
  // The error-code form does not throw on a failed lookup, which during static initialisation
  // would end the program. An empty path makes spawn_program return its own error text later.
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path{} : path;
}();

}  // namespace

std::optional<std::string> spawn_default_handler(const std::string& uri) {
  // The URI travels as one argument and no shell splits or expands it. Success means that gio
  // started, not that it managed to open the URI.
  return spawn_detached("gio", {"gio", "open", uri}, true);
}

const std::filesystem::path& started_executable() { return g_started_executable; }

std::optional<std::string> spawn_program(const std::filesystem::path& program,
                                         const std::vector<int>& inherited_fds,
                                         const std::vector<std::string>& environment) {
  if (program.empty()) return std::string("cannot find the program to start");
  // The environment with the given entries in place of any variable of the same name.
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    // The name keeps its "=", so an added "PATH=/x" replaces "PATH=/bin" but leaves "PATH_INFO=1"
    // in place.
    const auto name = text.substr(0, text.find('=') + 1);
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& added) { return added.starts_with(name); }))
      entries.emplace_back(text);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  // Pointers are collected only once `entries` is complete, because a growing vector may move its
  // strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Duplicating a descriptor onto itself clears its close-on-exec flag in the new process only.
  for (const int fd : inherited_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  std::string path = program.string();
  std::vector<char*> argv{path.data(), nullptr};
  pid_t pid = 0;
  // The start waits for the new program's exec: a missing or unrunnable file fails here.
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return "cannot start " + path + ": " + std::strerror(error);
  reap_when_done(pid);
  return std::nullopt;
}

std::string with_filter_extension(const std::string& path, const std::vector<DialogFilter>& filters) {
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string name = lower(std::filesystem::path(path).filename().string());
  if (name.empty()) return path;
  std::string first;
  for (const auto& filter : filters) {
    for (const auto& extension : filter.extensions) {
      // A wildcard ends the search at once, so nothing is added even when an earlier filter had
      // named an extension.
      if (extension.empty() || extension == "*") return path;
      if (first.empty()) first = extension;
      if (name.ends_with("." + lower(extension))) return path;
    }
  }
  // The first extension is added only after all were compared: with "png" and "jpg", "a.JPG" stays
  // as it is and "a.gif" becomes "a.gif.png".
  return first.empty() ? path : path + "." + first;
}

bool needs_replace_question(const std::string& typed, const std::string& answered) {
  if (answered == typed) return false;
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link of that name also
  // leads to the question.
  return std::filesystem::exists(std::filesystem::symlink_status(answered, error));
}

}  // namespace qm::shell
