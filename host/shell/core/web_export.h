#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_scope.h"

namespace qm::shell::webexport {

/// One file entry of a ZIP archive of stored entries: its bytes as a view of the archive, the
/// CRC-32 and the DOS time stamp as recorded.
struct StoredEntry {
  std::string name;
  std::string_view data;
  std::uint32_t crc32 = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
};

/// The file entries (folders left out) of an archive whose entries are all stored; nothing when
/// the archive is not one this reader takes (a compressed or encrypted entry, the 64-bit format,
/// or anything that does not add up).
std::optional<std::vector<StoredEntry>> read_stored_zip(std::string_view bytes);

/// DOS time and date fields of a moment, in UTC.
std::pair<std::uint16_t, std::uint16_t> dos_date_time(std::time_t when);

/// The folder of the exported archive that holds the packed asset files.
inline constexpr std::string_view kAssetsFolder = "game-assets/";
/// The story's entry.
inline constexpr std::string_view kGameDataEntry = "game.dat";
inline constexpr std::string_view kContainerUnreadableText = "The game container could not be read.";
inline constexpr std::string_view kTooLargeText = "The game is too large for one ZIP archive.";

/// What goes into an exported game besides the player archive.
struct ExportSources {
  /// The player archive's bytes (stored entries).
  std::string_view player_archive;
  /// The project's asset folder (absolute) and the files of it to pack, each a path relative to
  /// it with "/" between segments; each becomes the entry "game-assets/<file>".
  std::string asset_folder;
  std::vector<std::string> files;
  /// The story's BSON bytes, the entry "game.dat".
  std::string_view game_data;
  /// When set, gives the story's BSON bytes in place of `game_data` when "game.dat"'s turn comes
  /// (the entries before it are written meanwhile); what it throws fails the export.
  std::function<std::string()> make_game_data;
};

/// Called after each entry is written: (entries written, entries in all).
using ExportProgress = std::function<void(std::size_t done, std::size_t total)>;

/// `report` called at most once in each `interval` of `clock`, and always for the last entry: an
/// export of hundreds of small files would otherwise send the page hundreds of events a second.
ExportProgress throttled(
    ExportProgress report, std::chrono::milliseconds interval,
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
      return std::chrono::steady_clock::now();
    });

/// Writes the exported game to `target` as one archive of stored entries: the player archive's
/// entries as they are (bytes, checksums, time stamps), then the asset files in the given order,
/// then "game.dat" (both stamped `now`); an entry of a name already there takes its place. The
/// bytes go to a temporary file beside the target that is renamed over it at the end; on any
/// failure the target is left as it was and no temporary file remains. `scope` must allow the
/// target and every asset file. An asset file is refused (and the export fails) when its name
/// has an empty, "." or ".." segment, when it or any folder between it and the asset folder is a
/// link, or when it is not a regular file.
void write_web_export(const PathScope& scope, std::string_view target, const ExportSources& sources,
                      const ExportProgress& progress, std::time_t now);

}  // namespace qm::shell::webexport
