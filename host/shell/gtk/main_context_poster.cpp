/*
 * Hands a task to GLib as a one-shot source that owns it on the heap.
 */
#include "gtk/main_context_poster.h"

#include <utility>

namespace qm::shell {

void post_to_context(GMainContext* context, std::function<void()> task) {
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority; this ranks the task with ordinary events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  // Attaching gave the context its own reference.
  g_source_unref(source);
}

}  // namespace qm::shell
