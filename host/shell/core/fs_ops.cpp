#include "core/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace qm::shell::fsops {
namespace fs = std::filesystem;
namespace {

fs::path checked(const PathScope& scope, std::string_view path) {
  if (!scope.allows(path)) throw CommandError("forbidden path: " + std::string(path));
  return fs::path(path);
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& error) {
  throw CommandError("failed to " + what + " " + path.string() + ": " + error.message());
}

[[noreturn]] void fail_errno(const std::string& what, const fs::path& path) {
  fail(what, path, std::error_code(errno, std::generic_category()));
}

void refuse_protected(const ScopeDirs& dirs, std::string_view path, const char* what) {
  if (is_protected_folder(path, dirs))
    throw CommandError(std::string("refusing to ") + what + " " + std::string(path) +
                       ": it is the home or application data folder, or holds one");
}

/// Permission bits a newly created file gets from this process: 0666 less the umask.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
  }
  return 0644;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

bool exists(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  std::error_code error;
  const auto status = fs::symlink_status(target, error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    fail("check", target, error);
  return fs::exists(status);
}

void make_dir(const PathScope& scope, std::string_view path, bool recursive) {
  const auto target = checked(scope, path);
  std::error_code error;
  if (recursive) {
    fs::create_directories(target, error);
    if (!error && !fs::is_directory(target, error)) error = std::make_error_code(std::errc::file_exists);
  } else if (!fs::create_directory(target, error) && !error) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (error) fail("create folder", target, error);
}

std::vector<DirEntry> read_dir(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  std::error_code error;
  std::vector<DirEntry> entries;
  fs::directory_iterator it(target, error);
  if (error) fail("read folder", target, error);
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    DirEntry entry;
    entry.name = it->path().filename().string();
    entry.is_directory = it->is_directory(ignored);
    entry.is_file = it->is_regular_file(ignored);
    entry.is_symlink = it->is_symlink(ignored);
    entries.push_back(std::move(entry));
  }
  if (error) fail("read folder", target, error);
  return entries;
}

std::string read_file(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail_errno("read file", target);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail_errno("read file", target);
  if (S_ISDIR(info.st_mode)) fail("read file", target, std::make_error_code(std::errc::is_a_directory));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_errno("read file", target);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void write_file(const PathScope& scope, std::string_view path, std::string_view bytes) {
  const auto target = checked(scope, path);
  if (!target.has_filename()) fail("write file", target, std::make_error_code(std::errc::is_a_directory));
  std::error_code error;
  if (fs::is_directory(target, error))
    fail("write file", target, std::make_error_code(std::errc::is_a_directory));
  const fs::path folder = target.parent_path();
  // Hidden and named after the target, so a file left by a crash is recognisable; the name is
  // cut to stay within the 255-byte limit.
  std::string temp_name = "." + target.filename().string().substr(0, 200) + ".qm-tmp-XXXXXX";
  std::string temp = (folder / temp_name).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) fail_errno("write file", target);
  try {
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode();
    if (::fchmod(fd.get(), mode) != 0) fail_errno("write file", target);
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) fail_errno("write file", target);
      written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0) fail_errno("write file", target);
    if (::close(fd.release()) != 0) fail_errno("write file", target);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail_errno("write file", target);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable; the content is already in place either way.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void rename(const PathScope& scope, const ScopeDirs& dirs, std::string_view old_path,
            std::string_view new_path) {
  const auto from = checked(scope, old_path);
  const auto to = checked(scope, new_path);
  refuse_protected(dirs, old_path, "move");
  refuse_protected(dirs, new_path, "replace");
  std::error_code error;
  fs::rename(from, to, error);
  if (error) fail("rename", from, error);
}

void remove(const PathScope& scope, const ScopeDirs& dirs, std::string_view path, bool recursive) {
  const auto target = checked(scope, path);
  refuse_protected(dirs, path, "remove");
  std::error_code error;
  const auto status = fs::symlink_status(target, error);
  if (error || !fs::exists(status))
    fail("remove", target, std::make_error_code(std::errc::no_such_file_or_directory));
  if (recursive && fs::is_directory(status))
    fs::remove_all(target, error);
  else
    fs::remove(target, error);
  if (error) fail("remove", target, error);
}

}  // namespace qm::shell::fsops
