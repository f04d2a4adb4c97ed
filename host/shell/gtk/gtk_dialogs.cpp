// The desktop services of the shell's plug-ins on GTK: the save dialog, the default handler of
// an address, and ending the loop.
#include <filesystem>

#include "gtk/gtk_shell.h"

namespace qm::shell {

void GtkPlatform::show_save_dialog(const SaveDialogOptions& options,
                                   std::function<void(std::optional<std::string>)> done) {
  auto shell = shell_.lock();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title.empty() ? "Save" : valid_utf8(options.title).c_str(),
      shell ? shell->main_window() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  // A folder to start in, or a file path: its folder and its name. Without a folder of its own the
  // dialog starts where this kind of file was saved last, else at home: never in the folder the
  // program happened to be started from.
  const std::filesystem::path start(options.default_path);
  std::error_code error;
  const bool names_folder = !options.default_path.empty() && std::filesystem::is_directory(start, error);
  if (names_folder) {
    gtk_file_chooser_set_current_folder(files, start.c_str());
  } else if (start.has_parent_path() && std::filesystem::is_directory(start.parent_path(), error)) {
    gtk_file_chooser_set_current_folder(files, start.parent_path().c_str());
  } else {
    const std::filesystem::path last(options.start_folder);
    const bool usable = !options.start_folder.empty() && std::filesystem::is_directory(last, error);
    gtk_file_chooser_set_current_folder(files, usable ? last.c_str() : g_get_home_dir());
  }
  if (!names_folder && start.has_filename())
    gtk_file_chooser_set_current_name(files, valid_utf8(start.filename()).c_str());
  for (const auto& entry : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, valid_utf8(entry.name).c_str());
    for (const auto& extension : entry.extensions)
      gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);  // takes the filter
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);

  struct Pending {
    std::weak_ptr<GtkShell> shell;
    std::function<void(std::optional<std::string>)> done;
    std::vector<DialogFilter> filters;
  };
  g_object_set_data_full(G_OBJECT(chooser), "qm-pending",
                         new Pending{shell_, std::move(done), options.filters},
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), "qm-pending"));
                     std::optional<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         // The name as typed gets the filter's extension when it has none of them.
                         chosen = pending ? with_filter_extension(name, pending->filters) : std::string(name);
                         g_free(name);
                       }
                     }
                     if (pending && pending->done) {
                       auto answer = std::move(pending->done);
                       pending->done = nullptr;
                       if (auto owner = pending->shell.lock())
                         owner->guarded([&] { answer(std::move(chosen)); });
                     }
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::optional<std::string> GtkPlatform::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  // The answer is shown to the user beside what was to be opened: say why, in plain words.
  std::string text;
  if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    const auto colon = uri.find(':');
    const std::string scheme = colon == std::string::npos ? uri : uri.substr(0, colon);
    text = scheme == "file" ? "no file manager is registered on this desktop"
                            : "no application is registered on this desktop for " + scheme + " addresses";
  } else {
    text = error->message;
  }
  if (error) g_error_free(error);
  return text;
}

void GtkPlatform::exit(int code) {
  if (auto shell = shell_.lock()) shell->exit_with(code);
}

}  // namespace qm::shell
