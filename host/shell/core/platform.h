#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveDialogOptions {
  std::string title;
  /// A folder or a file path to start from; empty for the dialog's default.
  std::string default_path;
  std::vector<DialogFilter> filters;
  /// Where to start when `default_path` names no folder: the folder last used for this kind of
  /// file; empty for the home folder.
  std::string start_folder;
};

/// What the shell's services need of the desktop: the GTK layer implements it and hands it to
/// `App::set_platform`. Every member is called on the main thread.
class Platform {
 public:
  virtual ~Platform() = default;
  /// Shows the native save dialog over window "main" without blocking the loop; `done` runs on
  /// the main thread with the chosen path, or nothing when the user cancelled.
  virtual void show_save_dialog(const SaveDialogOptions& options,
                                std::function<void(std::optional<std::string>)> done) = 0;
  /// Opens a URI ("https:", "mailto:", "tel:", or "file:" of a folder) with the desktop's default
  /// handler. Returns an error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
  /// Ends the event loop; the process then exits with `code`.
  virtual void exit(int code) = 0;
};

/// The path a save dialog answers for the name the user typed: with the first filter's extension
/// added when the name ends in none of the filters' extensions (the native dialog keeps a name as
/// typed, and "forest" saved as an asset pack must be "forest.qmpack" for the program to open it
/// again). A filter of any name ("*"), or none, leaves the path as it is.
std::string with_filter_extension(const std::string& path, const std::vector<DialogFilter>& filters);

/// Whether the user must still be asked before `answered` is replaced: the save dialog asks about
/// the name as typed only, so when `with_filter_extension` made another name of it and a file (or
/// anything else) of that name exists, nobody has asked yet.
bool needs_replace_question(const std::string& typed, const std::string& answered);

/// A GLib-free stand-in for `Platform::open_uri`: runs `gio open <uri>` without waiting for it.
std::optional<std::string> spawn_default_handler(const std::string& uri);

/// The path this program was started from, recorded before `main` runs (empty when unknown).
/// An update replaces the files at this path, so it names the new program afterwards, while
/// "/proc/self/exe" goes on naming the replaced (deleted) file.
const std::filesystem::path& started_executable();

/// Starts `program` with no arguments and returns once it runs (its start failed otherwise: the
/// error text), keeping `inherited_fds` open in it and adding `environment` ("NAME=value"
/// entries, replacing variables of the same name) to this process's environment.
std::optional<std::string> spawn_program(const std::filesystem::path& program,
                                         const std::vector<int>& inherited_fds,
                                         const std::vector<std::string>& environment);

}  // namespace qm::shell
