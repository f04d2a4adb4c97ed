/* The baseline of the cold-start benchmark: a bare WebKitGTK window that serves a front-end
 * build folder as-is on a custom scheme (no compression, no policy, no sniffing). */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* Set once in main before the scheme is registered, because on_request has no other way to learn
   the folder. */
static const char *root;

static const char *type_of(const char *path) {
  /* The last dot in the whole path decides, and case counts: "app.min.js" gives ".js", while an
     unknown ending falls through to HTML. */
  const char *dot = strrchr(path, '.');
  if (!dot) return "text/html";
  if (!strcmp(dot, ".js")) return "text/javascript";
  if (!strcmp(dot, ".css")) return "text/css";
  if (!strcmp(dot, ".json")) return "application/json";
  if (!strcmp(dot, ".svg")) return "image/svg+xml";
  if (!strcmp(dot, ".png")) return "image/png";
  if (!strcmp(dot, ".woff2")) return "font/woff2";
  return "text/html";
}

static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  char *file = g_build_filename(root, path, NULL);
  gchar *body = NULL;
  gsize size = 0;
  /* The start page's path "/" names the folder itself, which cannot be read as a file, so it ends
     up here and gets index.html, as does a path with no file behind it. Replacing `file` too makes
     type_of below judge the page actually sent. */
  if (!g_file_get_contents(file, &body, &size, NULL) || g_file_test(file, G_FILE_TEST_IS_DIR)) {
    g_free(body);
    g_free(file);
    file = g_build_filename(root, "index.html", NULL);
    g_file_get_contents(file, &body, &size, NULL);
  }
  /* The stream takes over `body` and releases it with g_free, so freeing it here as well would be
     a double free. */
  GInputStream *stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type_of(file));
  g_object_unref(stream);
  g_free(file);
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  root = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "qm", on_request, NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "qm://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
