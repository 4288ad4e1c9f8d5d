#pragma once
// Work for the UI thread, later: once the main loop is idle (after pending
// redraws), or after a delay. The object that holds a ScheduledCall owns the
// work: destroying it, or scheduling again, cancels what was pending, so a
// call never reaches an owner that has gone.
//
// UI thread only.
#include <functional>

namespace fw {

class ScheduledCall {
 public:
  // True to run again after the same wait; false when done.
  using Callback = std::function<bool()>;

  ScheduledCall() = default;
  ~ScheduledCall();
  ScheduledCall(const ScheduledCall&) = delete;
  ScheduledCall& operator=(const ScheduledCall&) = delete;

  // Each replaces whatever was pending. The callback may destroy this
  // object, schedule it again or cancel it.
  void WhenIdle(Callback callback);
  void After(unsigned milliseconds, Callback callback);
  void Cancel();
  bool IsPending() const { return m_entry != nullptr; }

 private:
  struct Entry;
  static int Dispatch(void* entry);
  static void Free(void* entry);
#ifdef _WIN32
 public:
  static void RunEntry(void* entry);  // for the backend's timer window

 private:
#endif
  void Start(unsigned milliseconds, bool idle, Callback callback);

  Entry* m_entry = nullptr;  // owned by the main loop's source
  unsigned m_source = 0;
};

}  // namespace fw
