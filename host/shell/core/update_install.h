#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qm::shell {

/// The file that marks a folder as an install tree this program may replace on update. Update
/// packages carry it at their root; a system package's installation has none, so the updater
/// never touches it.
inline constexpr std::string_view kInstallTreeMarker = ".qm-maker-install-tree";
/// The largest install tree an update package may unpack to.
inline constexpr std::uintmax_t kMaxUnpackedUpdateBytes = std::uintmax_t{2} << 30;

/// The folder holding the running program: the install tree an update replaces.
std::filesystem::path running_install_dir();

struct InstallOptions {
  /// Swap the folders with one atomic exchange where the file system offers it; off makes the
  /// install take the way of file systems without it (tests).
  bool atomic_exchange = true;
  /// Asked before every step that writes to the disk ("sync <path>", "exchange", "sync
  /// <folder>", and on the way without the exchange "aside <name>", "in <name>", "back <name>");
  /// false makes that step fail. Tests watch the order and break steps with it.
  std::function<bool(const std::string& step)> on_step;
  /// Polled while the package is unpacked: true stops the install before anything is swapped.
  std::function<bool()> cancelled;
};

/// Installs an update package (a tar archive, compressed with xz, gzip or zstd, holding the
/// install tree at its root, the marker file included) over `install_dir`: unpacks it into a
/// hidden folder beside it, writes every new file and folder through to the disk, then swaps
/// the two atomically, writes the parent folder through and removes the old tree. Where the
/// file system has no atomic exchange, the entries move one by one inside the installation
/// folder, which therefore always exists. On any failure the installation is left as it was and
/// the reason is returned. Regular files, folders and relative symbolic links that stay inside
/// the tree are unpacked; anything else (absolute or ".." paths, hard links, devices) refuses the
/// package.
std::optional<std::string> install_update_package(const std::filesystem::path& package,
                                                  const std::filesystem::path& install_dir,
                                                  const InstallOptions& options = {});

}  // namespace qm::shell
