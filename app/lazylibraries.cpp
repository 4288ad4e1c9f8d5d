// The resolver behind functions bound on first use (mc_lazy_bind in
// cmake/LazyStubs.cmake). The client binds the browser engine and libsoup
// this way, so the launcher picture is on screen before either costs
// anything.
#include "app/lazylibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
extern void* mc_lazy_slots[];
extern const char* const mc_lazy_names[];
extern const char* const mc_lazy_versions[];
extern const char* const mc_lazy_sonames[];
extern const char* const mc_lazy_packages[];
extern const unsigned char mc_lazy_groups[];
extern const unsigned mc_lazy_count;
void* mc_lazy_resolve(unsigned long index);
}

namespace {

std::atomic<mc_lazy_failure_handler> g_handler{nullptr};

// The program cannot go on past a call it cannot make: say which library is
// missing and where it comes from, then end as the dynamic loader would
// have at exec.
[[noreturn]] void Fail(unsigned group, const char* what) {
  const std::string text = std::string("缺少运行库 ") + mc_lazy_sonames[group] + ", 请安装软件包 " +
                           mc_lazy_packages[group] + " (apt install " + mc_lazy_packages[group] + "): " +
                           (what ? what : "unknown error");
  if (mc_lazy_failure_handler handler = g_handler.exchange(nullptr))
    handler(text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
  _exit(127);
}

}  // namespace

extern "C" void mc_lazy_set_failure_handler(mc_lazy_failure_handler handler) { g_handler = handler; }

// Called from the first-call entry with every argument register saved; it
// may run on any thread.
extern "C" void* mc_lazy_resolve(unsigned long index) {
  static std::mutex lock;
  static bool loaded[256];
  const std::lock_guard<std::mutex> hold(lock);
  const unsigned group = mc_lazy_groups[index];
  if (!loaded[group]) {
    // Global, as if named at exec: what it loads later may look its symbols up.
    void* library = dlopen(mc_lazy_sonames[group], RTLD_LAZY | RTLD_GLOBAL);
    if (!library) Fail(group, dlerror());
    for (unsigned i = 0; i < mc_lazy_count; ++i) {
      if (mc_lazy_groups[i] != group) continue;
      // The version the build checked, so that a newer library's function
      // of the same name but another contract is never taken by mistake.
      const char* version = mc_lazy_versions[i];
      void* function =
          *version ? dlvsym(library, mc_lazy_names[i], version) : dlsym(library, mc_lazy_names[i]);
      if (!function) {
        const std::string what = std::string("no function ") + mc_lazy_names[i] + (*version ? "@" : "") + version;
        Fail(group, what.c_str());
      }
      __atomic_store_n(&mc_lazy_slots[i], function, __ATOMIC_RELEASE);
    }
    loaded[group] = true;
  }
  return mc_lazy_slots[index];
}
