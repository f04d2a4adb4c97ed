/*
 * Exports a game as a ZIP of uncompressed entries, and reads such archives back. write_web_export
 * parses the player archive with read_stored_zip, lays out a list of entries with unique names,
 * then writes each entry's header and bytes in turn while gathering the central directory in
 * memory. The directory and end record go last, just before the commit, so an exception on the way
 * leaves the commit uncalled. Entry bytes are mostly views of the caller's buffers, which must
 * stay alive and unchanged until the export returns.
 */
#include "core/web_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/fs_ops.h"

namespace qm::shell::webexport {
namespace {

namespace fs = std::filesystem;

// Little-endian, with no bounds check: callers make sure that at + 1 is inside. The casts to
// unsigned char stop a byte such as 0x80 from being sign-extended over the high byte.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}
void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// Empty data gives 0, the starting value.
std::uint32_t crc_of(std::string_view data) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB a call; entries are smaller than that anyway.
  while (!data.empty()) {
    const auto piece =
        static_cast<uInt>(std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), piece);
    data.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

/// Made by: Unix, format version 2.0 (so that the file modes are read).
constexpr std::uint32_t kMadeByUnix = (3 << 8) | 20;
// Version 1.0, which is enough for stored entries.
constexpr std::uint32_t kNeededToExtract = 10;
/// Flag: the name is UTF-8.
constexpr std::uint32_t kUtf8NameFlag = 0x800;
/// A regular file, rw-r--r--.
constexpr std::uint32_t kFileAttributes = 0100644u << 16;

// Decides whether the UTF-8 flag is needed. A byte of 0x80 or more fails whether char is signed
// (negative, so below 0x20) or unsigned (above 0x7e).
bool is_plain_ascii(std::string_view name) {
  for (const char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

/// The segments of a packed file's name, or nothing when one is empty, "." or "..", or the name
/// holds a NUL or a backslash.
bool valid_file_name(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return false;
  // Each pass takes the text up to the next slash. "/a", "a//b" and "a/" each yield an empty
  // segment and are refused; this also keeps out absolute names, which would replace the folder
  // when joined to it.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find('/', start);
    const std::string_view segment =
        name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

[[noreturn]] void refuse_file(std::string_view name, std::string_view why) {
  throw CommandError("refusing to pack " + std::string(name) + ": " + std::string(why));
}

/// The bytes of one asset file: a regular file reached from the asset folder without any link.
std::string read_asset(const PathScope& scope, const fs::path& folder, std::string_view name) {
  if (!valid_file_name(name)) refuse_file(name, "not a file name inside the asset folder");
  const fs::path path = folder / fs::path(std::string(name));
  if (!scope.allows(path.string())) throw CommandError("forbidden path: " + path.string());
  const auto resolved = resolve_for_scope(path.string());
  // A link anywhere on the way makes the resolved path differ from the one asked for. The folder
  // itself was compared in the same way before, so a difference comes from the file's own part.
  if (!resolved || *resolved != path) refuse_file(name, "a link, or inside a linked folder");
  // O_NOFOLLOW covers a link put in the last place after the check above. O_NONBLOCK keeps the
  // open from waiting for a writer when the name is a FIFO, which is then refused by its type.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) refuse_file(name, "a link");
    throw CommandError("failed to read file " + path.string() + ": " + std::strerror(errno));
  }
  std::string bytes;
  struct stat info {};
  // Asked of the open descriptor, not the path, so the type and size belong to the very file that
  // is read.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // A read may return less than asked, so this goes on until the size from fstat is reached. An
    // end of file before that counts as an I/O error; bytes appended since fstat are not read.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Kept before close, which may change errno.
        const int error = n < 0 ? errno : EIO;
        ::close(fd);
        throw CommandError("failed to read file " + path.string() + ": " + std::strerror(error));
      }
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!regular) refuse_file(name, "not a regular file");
  return bytes;
}

// An entry waiting to be written. Once `data` views `owned` the struct must not be moved, since a
// short string's bytes lie inside the object; `owned` is therefore filled only in the write loop,
// when the list no longer changes.
struct PendingEntry {
  std::string name;
  std::string_view data;
  std::string owned;  // the bytes, when they are not a view of the player archive
  std::uint32_t crc32 = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
};

}  // namespace

std::pair<std::uint16_t, std::uint16_t> dos_date_time(std::time_t when) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  // The year has seven bits counted from 1980, hence 1980 to 2107. Only the year is clamped: the
  // moment 0 gives 1 January 1980.
  const int year = std::min(std::max(utc.tm_year + 1900, 1980), 2107);
  // Seconds are stored halved to fit five bits, so 22:13:20 is kept as 22, 13, 10 and odd seconds
  // round down.
  const auto time = static_cast<std::uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec >> 1));
  const auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
  return {time, date};
}

std::optional<std::vector<StoredEntry>> read_stored_zip(std::string_view bytes) {
  if (bytes.size() < 22) return std::nullopt;
  std::size_t end = std::string_view::npos;
  const std::size_t last = bytes.size() - 22;
  // The end record is 22 bytes plus a comment of up to 0xffff, so it can start no earlier than
  // this. The search runs backwards and takes the last signature found.
  const std::size_t lowest = last > 0xffff ? last - 0xffff : 0;
  for (std::size_t at = last + 1; at-- > lowest;) {
    if (u32(bytes, at) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) return std::nullopt;
  const std::uint32_t count = u16(bytes, end + 10);
  const std::uint64_t central_size = u32(bytes, end + 12);
  // Offsets are held in 64 bits so that the sums checked below cannot wrap around.
  std::uint64_t at = u32(bytes, end + 16);
  // The all-ones values mark the 64-bit format. The central directory must also end at or before
  // the end record.
  if (count == 0xffff || at == 0xffffffff || at + central_size > end) return std::nullopt;
  std::vector<StoredEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > end || u32(bytes, at) != 0x02014b50) return std::nullopt;
    const std::uint16_t flags = u16(bytes, at + 8);
    const std::uint16_t method = u16(bytes, at + 10);
    const std::uint32_t size = u32(bytes, at + 20);
    const std::uint16_t name_length = u16(bytes, at + 28);
    const std::uint64_t local = u32(bytes, at + 42);
    // Refuses encrypted entries, compressed ones, and those whose packed and unpacked sizes
    // differ.
    if ((flags & 1) != 0 || method != 0 || size != u32(bytes, at + 24)) return std::nullopt;
    if (at + 46 + name_length > end) return std::nullopt;
    std::string name(bytes.substr(at + 46, name_length));
    if (local + 30 > bytes.size() || u32(bytes, local) != 0x04034b50) return std::nullopt;
    // The name and extra lengths come from the local header, as its extra field may differ in
    // length from the central one.
    const std::uint64_t start = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
    if (start + size > bytes.size()) return std::nullopt;
    if (name.empty() || name.back() != '/')
      entries.push_back({std::move(name), bytes.substr(start, size), u32(bytes, at + 16), u16(bytes, at + 12),
                         u16(bytes, at + 14)});
    at += 46 + name_length + u16(bytes, at + 30) + u16(bytes, at + 32);
  }
  return entries;
}

ExportProgress throttled(ExportProgress report, std::chrono::milliseconds interval,
                         std::function<std::chrono::steady_clock::time_point()> clock) {
  // The time of the last report lives in the returned function. The first call passes because none
  // is recorded yet, and the last entry passes whatever the time.
  return [report = std::move(report), interval, clock = std::move(clock),
          last = std::optional<std::chrono::steady_clock::time_point>()](std::size_t done,
                                                                         std::size_t total) mutable {
    const auto now = clock();
    if (done < total && last && now - *last < interval) return;
    last = now;
    report(done, total);
  };
}

void write_web_export(const PathScope& scope, std::string_view target, const ExportSources& sources,
                      const ExportProgress& progress, std::time_t now) {
  auto player = read_stored_zip(sources.player_archive);
  if (!player) throw CommandError(std::string(kContainerUnreadableText));
  const auto [time, date] = dos_date_time(now);

  // Entries by name in the order they go in; a later one of a name takes the earlier one's place.
  std::vector<PendingEntry> entries;
  std::vector<std::size_t> asset_slots;
  // Returns the entry's slot. Slots stay valid because entries are replaced or appended, never
  // removed.
  auto place = [&entries](PendingEntry entry) -> std::size_t {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == entry.name) {
        entries[i] = std::move(entry);
        return i;
      }
    entries.push_back(std::move(entry));
    return entries.size() - 1;
  };
  entries.reserve(player->size() + sources.files.size() + 1);
  for (auto& entry : *player) {
    PendingEntry pending{std::move(entry.name), entry.data, {}, entry.crc32, entry.dos_time, entry.dos_date};
    place(std::move(pending));
  }
  // Asset names are checked before anything is written or read.
  for (const auto& file : sources.files)
    if (!valid_file_name(file)) refuse_file(file, "not a file name inside the asset folder");
  const fs::path folder = fs::path(sources.asset_folder).lexically_normal();
  // Without files to pack the folder is not used, so it is not checked.
  if (!sources.files.empty()) {
    const auto resolved_folder = resolve_for_scope(folder.string());
    if (!folder.is_absolute() || !resolved_folder || *resolved_folder != folder)
      throw CommandError("refusing to pack from " + folder.string() + ": a link, or not an absolute folder");
  }
  for (const auto& file : sources.files)
    asset_slots.push_back(place({std::string(kAssetsFolder) + file, {}, {}, 0, time, date}));
  // A story made later has no checksum yet; 0 stands in until its turn in the loop.
  const std::size_t game_data_slot = place({std::string(kGameDataEntry),
                                            sources.game_data,
                                            {},
                                            sources.make_game_data ? 0 : crc_of(sources.game_data),
                                            time,
                                            date});
  if (entries.size() > 0xffff) throw CommandError(std::string(kTooLargeText));
  std::vector<bool> is_asset(entries.size(), false);
  for (const std::size_t slot : asset_slots) is_asset[slot] = true;

  fsops::AtomicWriter writer(scope, target);
  std::string central;
  std::uint64_t offset = 0;
  std::string header;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    PendingEntry& entry = entries[index];
    // Asset files are read as their turn comes, so at most one is held at a time.
    if (is_asset[index]) {
      entry.owned = read_asset(scope, folder, std::string_view(entry.name).substr(kAssetsFolder.size()));
      entry.data = entry.owned;
      entry.crc32 = crc_of(entry.data);
    } else if (index == game_data_slot && sources.make_game_data) {
      entry.owned = sources.make_game_data();
      entry.data = entry.owned;
      entry.crc32 = crc_of(entry.data);
    }
    const std::uint64_t size = entry.data.size();
    const std::uint32_t flags = is_plain_ascii(entry.name) ? 0 : kUtf8NameFlag;
    // Sizes and offsets are 32-bit fields and name lengths 16-bit ones. Checking before the append
    // keeps the casts below from cutting values short.
    if (entry.name.size() > 0xffff || size > 0xffffffffu ||
        offset + 30 + entry.name.size() + size > 0xffffffffu)
      throw CommandError(std::string(kTooLargeText));
    header.clear();
    put32(header, 0x04034b50);
    put16(header, kNeededToExtract);
    put16(header, flags);
    put16(header, 0);  // stored
    put16(header, entry.dos_time);
    put16(header, entry.dos_date);
    put32(header, entry.crc32);
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    put16(header, static_cast<std::uint32_t>(entry.name.size()));
    put16(header, 0);
    header += entry.name;
    writer.append(header);
    writer.append(entry.data);

    put32(central, 0x02014b50);
    put16(central, kMadeByUnix);
    put16(central, kNeededToExtract);
    put16(central, flags);
    put16(central, 0);
    put16(central, entry.dos_time);
    put16(central, entry.dos_date);
    put32(central, entry.crc32);
    put32(central, static_cast<std::uint32_t>(size));
    put32(central, static_cast<std::uint32_t>(size));
    put16(central, static_cast<std::uint32_t>(entry.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, kFileAttributes);
    // Where this entry's local header starts. An "index.html" of 15 bytes at offset 0 takes 30 +
    // 10 + 15, so the next entry starts at 55.
    put32(central, static_cast<std::uint32_t>(offset));
    central += entry.name;
    offset += header.size() + size;
    // Assigned rather than cleared, as clear() would keep the buffer. The view is dropped with the
    // bytes it may point to.
    entry.owned = std::string();
    entry.data = {};
    if (progress) progress(index + 1, entries.size());
  }
  if (offset + central.size() > 0xffffffffu) throw CommandError(std::string(kTooLargeText));
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  // The count on this disk, then the count in all; they are equal in a single-part archive.
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(offset));
  put16(end, 0);
  central += end;
  writer.append(central);
  writer.commit();
}

}  // namespace qm::shell::webexport
