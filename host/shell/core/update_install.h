#pragma once

#include <filesystem>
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

/// Installs an update package (a tar archive, compressed with xz, gzip or zstd, holding the
/// install tree at its root, the marker file included) over `install_dir`: unpacks it into a
/// hidden folder beside it, then swaps the two atomically and removes the old tree. On any
/// failure the installation is left as it was and the reason is returned. Regular files,
/// folders and relative symbolic links that stay inside the tree are unpacked; anything else
/// (absolute or ".." paths, hard links, devices) refuses the package.
std::optional<std::string> install_update_package(const std::filesystem::path& package,
                                                  const std::filesystem::path& install_dir);

}  // namespace qm::shell
