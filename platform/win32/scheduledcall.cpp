// Scheduled calls as timers of one message-only window. Idle work is a timer
// of the shortest period: WM_TIMER comes after input and WM_PAINT, so a
// window's frame still goes out first.
#include "platform/scheduledcall.h"

#include <map>

#include "platform/win32/winapi.h"

namespace fw {

struct ScheduledCall::Entry {
  ScheduledCall* owner;  // null once cancelled
  Callback callback;
  UINT_PTR id;
  bool running = false;
};

namespace {

std::map<UINT_PTR, void*>& Entries() {
  static std::map<UINT_PTR, void*> entries;
  return entries;
}

LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

HWND TimerWindow() {
  static const HWND hwnd = [] {
    win32::RegisterHelperClass(L"fwScheduledCalls", TimerProc);
    return CreateWindowExW(0, L"fwScheduledCalls", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return hwnd;
}

}  // namespace

int ScheduledCall::Dispatch(void* data) {
  auto* entry = static_cast<Entry*>(data);
  // The entry outlives its callback even if the callback cancels it or
  // destroys its owner; it is freed here once the callback returns.
  entry->running = true;
  const bool again = entry->callback();
  entry->running = false;
  if (!entry->owner) {
    Free(entry);
    return 0;
  }
  if (again) return 1;
  entry->owner->Cancel();
  return 0;
}

void ScheduledCall::Free(void* data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->running) return;  // Dispatch frees it when the callback returns
  delete entry;
}

namespace {
LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_TIMER) return DefWindowProcW(hwnd, msg, wParam, lParam);
  auto it = Entries().find(UINT_PTR(wParam));
  if (it == Entries().end()) {
    KillTimer(hwnd, wParam);
    return 0;
  }
  ScheduledCall::RunEntry(it->second);
  return 0;
}
}  // namespace

void ScheduledCall::RunEntry(void* entry) { Dispatch(entry); }

ScheduledCall::~ScheduledCall() { Cancel(); }

void ScheduledCall::WhenIdle(Callback callback) { Start(0, true, std::move(callback)); }

void ScheduledCall::After(unsigned milliseconds, Callback callback) { Start(milliseconds, false, std::move(callback)); }

void ScheduledCall::Start(unsigned milliseconds, bool idle, Callback callback) {
  Cancel();
  static UINT_PTR next = 1;
  const UINT_PTR id = next++;
  m_entry = new Entry{this, std::move(callback), id};
  Entries()[id] = m_entry;
  m_source = unsigned(id);
  ::SetTimer(TimerWindow(), id, idle ? USER_TIMER_MINIMUM : std::max<unsigned>(milliseconds, USER_TIMER_MINIMUM),
             nullptr);
}

void ScheduledCall::Cancel() {
  if (!m_entry) return;
  Entry* entry = m_entry;
  entry->owner = nullptr;
  m_entry = nullptr;
  m_source = 0;
  ::KillTimer(TimerWindow(), entry->id);
  Entries().erase(entry->id);
  Free(entry);
}

}  // namespace fw
