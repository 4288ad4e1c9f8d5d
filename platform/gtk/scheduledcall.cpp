#include "platform/scheduledcall.h"

#include <glib.h>

namespace fw {

struct ScheduledCall::Entry {
  ScheduledCall* owner;  // null once cancelled
  Callback callback;
};

int ScheduledCall::Dispatch(void* data) {
  auto* entry = static_cast<Entry*>(data);
  // GLib holds the entry until this returns, even if the callback cancels
  // its source (or destroys its owner, which cancels it).
  const bool again = entry->callback();
  if (!entry->owner) return G_SOURCE_REMOVE;
  if (again) return G_SOURCE_CONTINUE;
  entry->owner->Cancel();
  return G_SOURCE_REMOVE;
}

void ScheduledCall::Free(void* data) { delete static_cast<Entry*>(data); }

ScheduledCall::~ScheduledCall() { Cancel(); }

void ScheduledCall::WhenIdle(Callback callback) { Start(0, true, std::move(callback)); }

void ScheduledCall::After(unsigned milliseconds, Callback callback) { Start(milliseconds, false, std::move(callback)); }

void ScheduledCall::Start(unsigned milliseconds, bool idle, Callback callback) {
  Cancel();
  m_entry = new Entry{this, std::move(callback)};
  // Idle work runs below redraws, so a window's frame goes out first.
  m_source = idle ? g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, Dispatch, m_entry, Free)
                  : g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, Dispatch, m_entry, Free);
}

void ScheduledCall::Cancel() {
  if (!m_entry) return;
  m_entry->owner = nullptr;
  m_entry = nullptr;
  // From inside its own dispatch too: the source then goes once it returns.
  const unsigned source = m_source;
  m_source = 0;
  if (GSource* s = g_main_context_find_source_by_id(nullptr, source); s && !g_source_is_destroyed(s))
    g_source_destroy(s);
}

}  // namespace fw
