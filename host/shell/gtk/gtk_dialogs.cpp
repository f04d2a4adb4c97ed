// The desktop services of the shell's plug-ins on GTK: the save dialog (and its question before
// replacing a file), the page's open dialogs, the default handler of an address, and ending the
// loop.
#include <filesystem>
#include <memory>

#include "core/dialog_folders.h"
#include "gtk/gtk_shell.h"

namespace qm::shell {
namespace {

// The window title of the question asked before the save dialog's answer replaces a file.
constexpr const char* kReplaceQuestionTitle = "Replace File";

// What a save dialog answers once the user has chosen.
struct PendingSave {
  std::weak_ptr<GtkShell> shell;
  std::function<void(std::optional<std::string>)> done;
  std::vector<DialogFilter> filters;

  void answer(std::optional<std::string> chosen) {
    auto reply = std::move(done);
    done = nullptr;
    if (!reply) return;
    if (auto owner = shell.lock()) owner->guarded([&] { reply(std::move(chosen)); });
  }
};

// The toolkit's own question about replacing a file, in its own words (and translations), for a
// name the save dialog itself never saw. Anything but "Replace" answers as a cancelled dialog.
void ask_before_replacing(std::unique_ptr<PendingSave> pending, std::string chosen) {
  auto shell = pending->shell.lock();
  const std::filesystem::path path(chosen);
  gchar* name = g_filename_display_basename(chosen.c_str());
  gchar* folder = g_filename_display_basename(path.parent_path().c_str());
  GtkWidget* question = gtk_message_dialog_new(
      shell ? shell->main_window() : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"),
      name);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      g_dgettext("gtk30", "The file already exists in “%s”.  Replacing it will overwrite its contents."),
      folder);
  g_free(name);
  g_free(folder);
  gtk_window_set_title(GTK_WINDOW(question), kReplaceQuestionTitle);
  gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  GtkWidget* replace =
      gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(replace), "destructive-action");
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);

  struct Replacing {
    std::unique_ptr<PendingSave> pending;
    std::string chosen;
  };
  g_object_set_data_full(G_OBJECT(question), "qm-replacing",
                         new Replacing{std::move(pending), std::move(chosen)},
                         [](gpointer data) { delete static_cast<Replacing*>(data); });
  g_signal_connect(question, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer) {
                     std::unique_ptr<Replacing> replacing(
                         static_cast<Replacing*>(g_object_steal_data(G_OBJECT(dialog), "qm-replacing")));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     if (!replacing) return;
                     replacing->pending->answer(response == GTK_RESPONSE_ACCEPT
                                                    ? std::optional<std::string>(std::move(replacing->chosen))
                                                    : std::nullopt);
                   }),
                   nullptr);
  gtk_widget_show(question);
}

}  // namespace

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

  auto* waiting = new PendingSave{shell_, std::move(done), options.filters};
  g_object_set_data_full(G_OBJECT(chooser), "qm-pending", waiting,
                         [](gpointer data) { delete static_cast<PendingSave*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     std::unique_ptr<PendingSave> pending(
                         static_cast<PendingSave*>(g_object_steal_data(G_OBJECT(dialog), "qm-pending")));
                     std::optional<std::string> typed;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         typed = name;
                         g_free(name);
                       }
                     }
                     g_object_unref(dialog);
                     if (!pending) return;
                     if (!typed) return pending->answer(std::nullopt);
                     // The name as typed gets the filter's extension when it has none of them. The
                     // dialog asked about replacing the typed name only: ask about the other one.
                     std::string chosen = with_filter_extension(*typed, pending->filters);
                     if (needs_replace_question(*typed, chosen))
                       return ask_before_replacing(std::move(pending), std::move(chosen));
                     pending->answer(std::move(chosen));
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkShell::run_open_dialog(WebKitWebView* view, WebKitFileChooserRequest* request) {
  // What the input accepts: its MIME types and, from the filter WebKit made of it, its patterns.
  std::vector<std::string> accepted;
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (; *types; ++types) accepted.emplace_back(*types);
  GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request);
  if (filter) {
    GVariant* rules = gtk_file_filter_to_gvariant(filter);
    GVariantIter* iter = nullptr;
    g_variant_get(rules, "(&sa(us))", nullptr, &iter);
    guint32 type = 0;
    const gchar* text = nullptr;
    while (g_variant_iter_next(iter, "(u&s)", &type, &text)) accepted.emplace_back(text);
    g_variant_iter_free(iter);
    g_variant_unref(rules);
  }
  const std::string kind = DialogFolders::kind_of_accepted(accepted);
  DialogFolders* folders = app_.try_state<DialogFolders>();
  const std::filesystem::path start =
      folders ? folders->start_folder(kind, g_get_home_dir()) : g_get_home_dir();

  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      multiple ? "Open Files" : "Open File", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
      GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, multiple);
  gtk_file_chooser_set_current_folder(files, start.c_str());
  if (!accepted.empty()) {
    // The input's own types; by name too, since the toolkit may know no type for this program's
    // own files; and every file, for an input that names its types too narrowly.
    GtkFileFilter* own = gtk_file_filter_new();
    gtk_file_filter_set_name(own, kind == "image"   ? "Images"
                                  : kind == "audio" ? "Sounds"
                                                    : "Supported Files");
    for (const auto& entry : accepted) {
      if (entry.find('/') != std::string::npos)
        gtk_file_filter_add_mime_type(own, entry.c_str());
      else
        gtk_file_filter_add_pattern(own, entry.c_str());
    }
    for (const auto& pattern : DialogFolders::patterns_of(kind))
      gtk_file_filter_add_pattern(own, pattern.c_str());
    gtk_file_chooser_add_filter(files, own);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All Files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(files, all);
    gtk_file_chooser_set_filter(files, own);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);

  struct PendingOpen {
    std::weak_ptr<GtkShell> shell;
    WebKitFileChooserRequest* request;
    std::string kind;
    ~PendingOpen() { g_object_unref(request); }
  };
  g_object_set_data_full(
      G_OBJECT(chooser), "qm-pending",
      new PendingOpen{weak_from_this(), WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), kind},
      [](gpointer data) { delete static_cast<PendingOpen*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* pending =
                         static_cast<PendingOpen*>(g_object_get_data(G_OBJECT(dialog), "qm-pending"));
                     std::vector<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* name = names; name; name = name->next)
                         chosen.emplace_back(static_cast<const char*>(name->data));
                       g_slist_free_full(names, g_free);
                     }
                     if (pending) {
                       if (chosen.empty()) {
                         webkit_file_chooser_request_cancel(pending->request);
                       } else {
                         std::vector<const gchar*> list;
                         for (const auto& name : chosen) list.push_back(name.c_str());
                         list.push_back(nullptr);
                         webkit_file_chooser_request_select_files(pending->request, list.data());
                         if (auto shell = pending->shell.lock())
                           shell->guarded([&] {
                             if (auto* known = shell->app_.try_state<DialogFolders>())
                               known->remember(pending->kind, chosen.front());
                           });
                       }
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
