/*
 * File operations on paths that a PathScope allows: reading, listing, atomic writing, patching,
 * renaming and removing. Scoped operations pass their paths through checked first, and failures
 * are thrown. New content goes to a hidden temporary file beside the target, which commit renames
 * into place, so a reader finds the old file or the new one, not a part. A version text made from
 * file metadata links read_file, commit and patch_file: a patch applies only to the version it
 * names. A set of temporary files in use, guarded by a mutex, keeps the clean-up functions off
 * files still being written.
 */
#include "core/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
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

// Reads errno, so call it right after the failed system call, before another call can change it.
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
  // The umask system call can only read the mask by setting it, which would affect files other
  // threads create meanwhile; this text shows it without a change. With "Umask: 0022" the result
  // is 0666 & ~0022 = 0644.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
  }
  return 0644;
}

[[noreturn]] void refuse_special(const char* what, const fs::path& path) {
  throw CommandError(std::string("failed to ") + what + " file " + path.string() +
                     ": not a regular file (pipes, sockets and devices are refused)");
}

constexpr std::string_view kTempMarker = ".qm-tmp-";

/// The temporary files this process is writing right now: never taken for stale ones.
std::mutex& in_flight_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Read and changed only with in_flight_mutex held.
std::set<std::string>& in_flight() {
  static std::set<std::string> paths;
  return paths;
}

// The lock covers the lookup and the unlink together, and AtomicWriter creates and registers its
// file under the same lock, so a new file cannot be taken for a stale one in between. True only
// when a file was removed.
bool remove_unless_in_flight(const fs::path& path) {
  std::lock_guard lock(in_flight_mutex());
  if (in_flight().contains(path.string())) return false;
  return ::unlink(path.c_str()) == 0;
}

/// Removes the temporary files an earlier write of the same target left (their names start with
/// `prefix`, ".<name>.qm-tmp-").
void remove_stale_temporaries_of(const fs::path& folder, const std::string& prefix) {
  // Best effort: an error ends the walk quietly, and the write that asked for it goes on.
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    // The exact length keeps this to one target: for "a.json" the prefix has 15 bytes, so only
    // names of 21 bytes match. The symlink test is needed because is_regular_file follows links.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && is_temporary_file_name(name) &&
        it->is_regular_file(ignored) && !it->is_symlink(ignored))
      remove_unless_in_flight(it->path());
  }
}

// Owns one file descriptor and closes it on every way out, exceptions included; -1 means it holds
// none. It cannot be copied, as two owners would close the same number twice.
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

/// The version text of an open file: which file it is and when it last changed.
std::string version_of(const struct stat& info) {
  // The change time is included because a program can set the modification time back but not this
  // one. A mere change of permissions therefore gives a new version too.
  return std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino) + "-" +
         std::to_string(info.st_size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + "-" + std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec);
}

// Little-endian: the bytes 01 02 followed by six zeros give 513. The caller must make sure that
// eight bytes exist at `at`. The cast to unsigned char keeps bytes above 0x7f from being
// sign-extended over the higher bits.
std::uint64_t read_u64(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

bool exists(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  std::error_code error;
  // Does not follow links, so a link whose target is gone still exists.
  const auto status = fs::symlink_status(target, error);
  // A missing file or parent is an ordinary "no"; with another error the answer is unknown, so it
  // is thrown.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
    fail("check", target, error);
  return fs::exists(status);
}

void make_dir(const PathScope& scope, std::string_view path, bool recursive) {
  const auto target = checked(scope, path);
  std::error_code error;
  if (recursive) {
    // An existing folder is a success here; the next check turns down anything else at that path.
    fs::create_directories(target, error);
    if (!error && !fs::is_directory(target, error)) error = std::make_error_code(std::errc::file_exists);
  } else if (!fs::create_directory(target, error) && !error) {
    // create_directory reports an existing folder by returning false without an error; here that
    // becomes a failure.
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
    // These two follow links and is_symlink does not, so a link to a folder sets both is_directory
    // and is_symlink. A failed query leaves its flag false.
    entry.is_directory = it->is_directory(ignored);
    entry.is_file = it->is_regular_file(ignored);
    entry.is_symlink = it->is_symlink(ignored);
    entries.push_back(std::move(entry));
  }
  // A failed increment also ends the loop, so without this check a partial listing would pass for
  // a whole one.
  if (error) fail("read folder", target, error);
  return entries;
}

FileInfo stat(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  struct stat info {};
  // Describes a link itself, unlike read_dir: for a link only is_symlink is set, and the size is
  // that of the link.
  if (::lstat(target.c_str(), &info) != 0) fail_errno("stat", target);
  FileInfo result;
  result.is_directory = S_ISDIR(info.st_mode);
  result.is_file = S_ISREG(info.st_mode);
  result.is_symlink = S_ISLNK(info.st_mode);
  result.size = static_cast<std::uint64_t>(info.st_size);
  return result;
}

std::string read_file(const PathScope& scope, std::string_view path, std::string* version) {
  const auto target = checked(scope, path);
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
  Fd fd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) fail_errno("read file", target);
  struct stat info {};
  // Asks the open descriptor and not the path, so the type, the version and the bytes belong to
  // one file even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) fail_errno("read file", target);
  if (S_ISDIR(info.st_mode)) fail("read file", target, std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) refuse_special("read", target);
  // Taken before the bytes are read; taken afterwards, it would hide a change made during the
  // read.
  if (version) *version = version_of(info);
  std::string bytes;
  // Only a hint: the loop reads to the end of the file, whatever size was reported.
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

// If append or commit throws, the writer's destructor removes the temporary file and the target
// keeps its old content.
void write_file(const PathScope& scope, std::string_view path, std::string_view bytes) {
  AtomicWriter writer(scope, path);
  writer.append(bytes);
  writer.commit();
}

AtomicWriter::AtomicWriter(const PathScope& scope, std::string_view path) {
  const auto target = checked(scope, path);
  if (!target.has_filename()) fail("write file", target, std::make_error_code(std::errc::is_a_directory));
  struct stat existing {};
  // Follows links, so a link to a folder is refused just as the folder is.
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode))
    fail("write file", target, std::make_error_code(std::errc::is_a_directory));
  if (exists && !S_ISREG(existing.st_mode)) refuse_special("write", target);
  // The temporary file must share the target's folder, since a rename cannot cross file systems.
  const fs::path folder = target.parent_path();
  // Hidden and named after the target, so a file left by a crash is recognisable; the name is
  // cut to stay within the 255-byte limit.
  const std::string prefix = "." + target.filename().string().substr(0, 200) + std::string(kTempMarker);
  remove_stale_temporaries_of(folder, prefix);
  // mkostemp overwrites the six X in place, so temp holds the real name afterwards.
  std::string temp = (folder / (prefix + "XXXXXX")).string();
  {
    std::lock_guard lock(in_flight_mutex());
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) fail_errno("write file", target);
    in_flight().insert(temp);
    fd_ = fd.release();
  }
  target_ = target.string();
  temp_ = std::move(temp);
  // mkostemp creates files readable by the owner only, so the mode is set here: a replaced file
  // keeps its own bits, a new one gets the usual ones.
  const mode_t mode = exists ? (existing.st_mode & 07777) : new_file_mode();
  if (::fchmod(fd_, mode) != 0) fail_errno("write file", target);
}

// Gives up an uncommitted write. After a successful commit fd_ is -1 and temp_ is empty, so
// nothing is left to do.
AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    std::lock_guard lock(in_flight_mutex());
    in_flight().erase(temp_);
  }
}

void AtomicWriter::append(std::string_view bytes) {
  if (fd_ < 0) fail("write file", target_, std::make_error_code(std::errc::bad_file_descriptor));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail_errno("write file", target_);
    // write may take fewer bytes than asked; the next round goes on from there.
    written += static_cast<std::size_t>(put);
  }
  size_ += bytes.size();
}

// Appends a range of another open file. Both loops pass the position explicitly, so the file
// offset of source does not move.
void AtomicWriter::append_from(int source, std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) fail("write file", target_, std::make_error_code(std::errc::bad_file_descriptor));
  auto from = static_cast<off_t>(offset);
  std::uint64_t left = length;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 30));
    const ssize_t moved = ::copy_file_range(source, &from, fd_, nullptr, want, 0);
    if (moved < 0 && errno == EINTR) continue;
    // These errors mean that this kind of copy is not possible here. `from` and `left` count what
    // was already moved, so the loop below continues at the same byte.
    if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (moved < 0) fail_errno("write file", target_);
    // The source ended before the range did; without this check the loop would never finish.
    if (moved == 0) fail("write file", target_, std::make_error_code(std::errc::result_out_of_range));
    left -= static_cast<std::uint64_t>(moved);
    size_ += static_cast<std::uint64_t>(moved);
  }
  // A file system that cannot copy between these files: read and write instead.
  std::string buffer;
  while (left > 0) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 20)));
    const ssize_t got = ::pread(source, buffer.data(), buffer.size(), from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_errno("write file", target_);
    if (got == 0) fail("write file", target_, std::make_error_code(std::errc::result_out_of_range));
    // append adds to size_ itself, so only the position and the rest are updated here.
    append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    from += got;
    left -= static_cast<std::uint64_t>(got);
  }
}

std::string AtomicWriter::commit() {
  if (fd_ < 0) fail("write file", target_, std::make_error_code(std::errc::bad_file_descriptor));
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (::fsync(fd_) != 0) fail_errno("write file", target_);
  // From here on append and commit refuse to run, while the local owner keeps the file open for
  // fstat. If the rename fails, temp_ is still set and the destructor removes the file.
  Fd fd(std::exchange(fd_, -1));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail_errno("write file", target_);
  {
    std::lock_guard lock(in_flight_mutex());
    in_flight().erase(temp_);
  }
  temp_.clear();
  // Taken after the rename, which changes the file's change time.
  struct stat info {};
  const bool known = ::fstat(fd.get(), &info) == 0;
  // Some file systems report a failed write only on close.
  if (::close(fd.release()) != 0) fail_errno("write file", target_);
  // Make the rename itself durable; the content is already in place either way.
  Fd dir(::open(fs::path(target_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  // An empty version tells the caller that it is unknown; apply_patch refuses an empty one.
  return known ? version_of(info) : std::string();
}

namespace {

// A patch whose target (`path` in `scope`, resolved as `target`) and source file `from` are checked.
std::string apply_patch(const PathScope& scope, std::string_view path, const fs::path& target,
                        const fs::path& from, std::string_view base_version, std::string_view patch,
                        std::uint64_t max_size) {
  // A patch is "QMP1", a 32-bit count, that many operations and then the literal bytes. An
  // operation is a kind byte, a 64-bit start and a 64-bit length. One copy and one literal of 5
  // bytes take 8 + 34 + 5 = 47 bytes, with the literals at 42.
  constexpr std::size_t kHead = 8;
  constexpr std::size_t kOperation = 17;
  const auto malformed = [&](const char* why) {
    return CommandError("failed to patch file " + target.string() + ": malformed patch (" + why + ")");
  };
  if (patch.size() < kHead || patch.substr(0, 4) != "QMP1") throw malformed("no header");
  const std::uint64_t count = read_u32(patch, 4);
  // Dividing avoids an overflow and keeps literals_at inside the patch: 47 bytes leave room for
  // (47 - 8) / 17 = 2 operations, so a count of 3 is refused.
  if (count > (patch.size() - kHead) / kOperation) throw malformed("operations past the end");
  const std::size_t literals_at = kHead + static_cast<std::size_t>(count) * kOperation;

  Fd base(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (base.get() < 0) fail_errno("patch file", from);
  struct stat info {};
  if (::fstat(base.get(), &info) != 0) fail_errno("patch file", from);
  if (!S_ISREG(info.st_mode)) refuse_special("patch", from);
  // Compared on the descriptor the copies later read from, so replacing the path afterwards does
  // not change their source. An empty base version never matches.
  if (base_version.empty() || version_of(info) != base_version)
    throw FileChangedError("file changed since version " + std::string(base_version) + ": " + from.string());
  const auto base_size = static_cast<std::uint64_t>(info.st_size);

  // Every operation is checked before anything is written.
  std::uint64_t literal_total = 0;
  std::uint64_t output = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = kHead + static_cast<std::size_t>(i) * kOperation;
    const auto kind = static_cast<unsigned char>(patch[at]);
    const std::uint64_t first = read_u64(patch, at + 1);
    const std::uint64_t length = read_u64(patch, at + 9);
    if (kind == 0) {
      // Written as a subtraction because first + length could wrap around. With 100 bytes and
      // first at 90, a length of 10 passes and 11 does not.
      if (first > base_size || length > base_size - first) throw malformed("a copy past the end of the file");
    } else if (kind == 1) {
      if (length > patch.size() - literals_at - literal_total) throw malformed("literals past the end");
      literal_total += length;
    } else {
      throw malformed("unknown operation");
    }
    // output never exceeds max_size, so the subtraction cannot wrap: with a limit of 100 and 70
    // used, 30 more fit.
    if (length > max_size - output) throw malformed("the result would be too large");
    output += length;
  }
  if (literal_total != patch.size() - literals_at) throw malformed("literals left over");

  // Made only now, so a refused patch creates no temporary file. Patching a file onto itself works
  // because the output goes to the temporary file while base still reads the old content.
  AtomicWriter writer(scope, path);
  std::size_t literal = literals_at;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = kHead + static_cast<std::size_t>(i) * kOperation;
    const std::uint64_t length = read_u64(patch, at + 9);
    if (patch[at] == 0) {
      writer.append_from(base.get(), read_u64(patch, at + 1), length);
    } else {
      // Literals are taken in the order of their operations; the start field of such an operation
      // is not used.
      writer.append(patch.substr(literal, static_cast<std::size_t>(length)));
      literal += static_cast<std::size_t>(length);
    }
  }
  return writer.commit();
}

}  // namespace

std::string patch_file(const PathScope& scope, std::string_view path, std::string_view base_version,
                       std::string_view patch, std::uint64_t max_size) {
  const auto target = checked(scope, path);
  return apply_patch(scope, path, target, target, base_version, patch, max_size);
}

// The base is another file, checked against its own scope. base_version is compared with that
// file, not with the target being replaced.
std::string patch_file(const PathScope& scope, std::string_view path, std::string_view base_version,
                       std::string_view patch, std::uint64_t max_size, const PatchSource& source) {
  return apply_patch(scope, path, checked(scope, path), checked(source.scope, source.path), base_version,
                     patch, max_size);
}

bool is_temporary_file_name(std::string_view name) {
  // "." + at least one byte of the name + ".qm-tmp-" + six characters of mkostemp's alphabet.
  constexpr std::size_t kSuffix = 6;
  // The length test comes first because the subtraction is unsigned and would wrap for a short
  // name.
  const std::size_t marker = name.size() >= kTempMarker.size() + kSuffix
                                 ? name.size() - kSuffix - kTempMarker.size()
                                 : std::string_view::npos;
  // ".a.qm-tmp-Ab12Cd" has 16 bytes and its marker at 2, the least allowed; without the "a" the
  // marker would be at 0.
  if (!name.starts_with('.') || marker == std::string_view::npos || marker < 2) return false;
  if (name.substr(marker, kTempMarker.size()) != kTempMarker) return false;
  for (const char c : name.substr(name.size() - kSuffix))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Walks the whole tree and returns how many files were removed. Folders without read permission
// are skipped; another error ends the walk with the count so far.
std::size_t remove_stale_temporary_files(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    if (!is_temporary_file_name(it->path().filename().string())) continue;
    if (remove_unless_in_flight(it->path())) ++removed;
  }
  return removed;
}

void rename(const PathScope& scope, const ScopeDirs& dirs, std::string_view old_path,
            std::string_view new_path) {
  const auto from = checked(scope, old_path);
  const auto to = checked(scope, new_path);
  refuse_protected(dirs, old_path, "move");
  // A rename replaces an existing target, so the new path needs the same protection as the old
  // one.
  refuse_protected(dirs, new_path, "replace");
  std::error_code error;
  fs::rename(from, to, error);
  if (error) fail("rename", from, error);
}

void remove(const PathScope& scope, const ScopeDirs& dirs, std::string_view path, bool recursive) {
  const auto target = checked(scope, path);
  refuse_protected(dirs, path, "remove");
  std::error_code error;
  // Looks at a link itself: a dangling link can be removed, and a link to a folder is not a folder
  // here, so only the link goes.
  const auto status = fs::symlink_status(target, error);
  // fs::remove reports a missing file as false without an error, so it is ruled out beforehand.
  if (error || !fs::exists(status))
    fail("remove", target, std::make_error_code(std::errc::no_such_file_or_directory));
  // Without recursive a folder must be empty, or fs::remove fails.
  if (recursive && fs::is_directory(status))
    fs::remove_all(target, error);
  else
    fs::remove(target, error);
  if (error) fail("remove", target, error);
}

}  // namespace qm::shell::fsops
