#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_scope.h"

namespace qm::shell {

/// A command's failure; its text is the page's error.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A patch named a version of the file that is no longer the one on disk.
class FileChangedError : public CommandError {
 public:
  using CommandError::CommandError;
};

/// What `stat` answers about a path: the entry itself, a final link not followed.
struct FileInfo {
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
  std::uint64_t size = 0;
};

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

/// File-system operations under a path scope. Every path must be absolute and allowed by
/// `scope` (after "." and ".." and the links of its existing part are resolved); otherwise the
/// operation throws `CommandError` without touching anything. Failures of the system throw
/// `CommandError` with the path and the reason.
namespace fsops {

bool exists(const PathScope& scope, std::string_view path);
/// Creates the folder; with `recursive` also its missing parents, and an existing folder is fine.
void make_dir(const PathScope& scope, std::string_view path, bool recursive);
/// Entries in directory order; `is_directory` and `is_file` follow symbolic links.
std::vector<DirEntry> read_dir(const PathScope& scope, std::string_view path);
/// The entry at `path` without following a final link: its kind and size in bytes (for a link,
/// the link's own). Fails when nothing is there.
FileInfo stat(const PathScope& scope, std::string_view path);
/// Regular files only: a pipe, socket or device is refused at once, without waiting for a peer.
/// With `version`, also the version of the file the bytes came from (see `AtomicWriter::commit`).
std::string read_file(const PathScope& scope, std::string_view path, std::string* version = nullptr);
/// Creates or replaces the file atomically: the bytes go to a temporary file in the same
/// folder, are flushed to disk, and the temporary file is renamed over the target, so readers
/// (and a crash) see the old content or the new, never a part. The folder must exist, and an
/// existing target must be a regular file. Temporary files that earlier writes of the same
/// file left behind (a crash, a kill) are removed first.
void write_file(const PathScope& scope, std::string_view path, std::string_view bytes);

/// `write_file` in pieces, for bodies that arrive over time: the constructor checks the path and
/// opens the temporary file, `append` adds bytes, `commit` flushes and renames. Destroyed
/// without a commit, it removes the temporary file and leaves the target as it was.
class AtomicWriter {
 public:
  AtomicWriter(const PathScope& scope, std::string_view path);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  void append(std::string_view bytes);
  /// Appends `length` bytes of the open file `source` from `offset` (a copy inside the kernel).
  void append_from(int source, std::uint64_t offset, std::uint64_t length);
  /// Flushes and renames; answers the new file's version: a text naming the file and its last
  /// change (device, inode, size, modification and change times), which any later replacement
  /// or change of the file alters.
  std::string commit();
  std::uint64_t size() const noexcept { return size_; }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

/// Writes a new version of an existing file from pieces of its current one and new bytes, as
/// `write_file` does (atomically). `patch` is "QMP1", a 32-bit operation count, that many
/// operations of a kind byte and two 64-bit numbers (kind 0: copy `length` bytes from `offset` of
/// the current file; kind 1: take the next `length` bytes of the literals, the second number),
/// then the literals; numbers are little-endian. The current file must still be at
/// `base_version` (else `FileChangedError`, nothing written), and the result at most `max_size`
/// bytes. Answers the new version.
std::string patch_file(const PathScope& scope, std::string_view path, std::string_view base_version,
                       std::string_view patch, std::uint64_t max_size);

/// Where a patch copies from when that is another file than the one it writes: `path`, checked
/// against `scope` (the caller's read scope).
struct PatchSource {
  const PathScope& scope;
  std::string_view path;
};
/// As above, but the copies come from `source` (which must be at `base_version`) and `path` gets
/// the result, whether or not it exists: a new file made of most of another one.
std::string patch_file(const PathScope& scope, std::string_view path, std::string_view base_version,
                       std::string_view patch, std::uint64_t max_size, const PatchSource& source);

/// Whether `name` is one of the hidden temporary files `write_file` makes (".<name>.qm-tmp-XXXXXX").
bool is_temporary_file_name(std::string_view name);
/// Removes the temporary files of this program below `folder` that no write of this process is
/// using (left by a crash or a kill); returns how many were removed. Links are not followed.
std::size_t remove_stale_temporary_files(const std::filesystem::path& folder);
/// Both paths must be in scope; the home folder, the application-local-data folder and the
/// folders above them are never moved.
void rename(const PathScope& scope, const ScopeDirs& dirs, std::string_view old_path,
            std::string_view new_path);
/// Removes a file, or a folder (with `recursive` everything in it); links are removed, not
/// followed. The home folder, the application-local-data folder and the folders above them
/// are never removed.
void remove(const PathScope& scope, const ScopeDirs& dirs, std::string_view path, bool recursive);

}  // namespace fsops
}  // namespace qm::shell
