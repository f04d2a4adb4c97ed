#pragma once

#include <glib.h>

#include <functional>

namespace qm::shell {

/// Queues `task` on `context` as an idle source: it runs when that context's loop next turns, on
/// the loop's thread, and is destroyed there. It is never run in place on the calling thread, not
/// even when no loop owns the context (after the main loop has ended), which g_main_context_invoke
/// would do.
void post_to_context(GMainContext* context, std::function<void()> task);

}  // namespace qm::shell
