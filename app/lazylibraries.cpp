// The resolver behind functions bound on first use (mc_lazy_bind in
// cmake/LazyStubs.cmake). The client binds the browser engine and libcurl
// this way, so the launcher picture is on screen before either costs
// anything.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

extern "C" {
extern void* mc_lazy_slots[];
extern const char* const mc_lazy_names[];
extern const char* const mc_lazy_sonames[];
extern const unsigned char mc_lazy_groups[];
extern const unsigned mc_lazy_count;
void* mc_lazy_resolve(unsigned long index);
}

namespace {

// What the dynamic loader does when a library named at exec is missing:
// say which and end before anything runs on a half-loaded program.
[[noreturn]] void Fail(const char* what, const char* name, const char* why) {
  std::fprintf(stderr, "%s %s: %s\n", what, name, why ? why : "unknown error");
  _exit(127);
}

}  // namespace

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
    if (!library) Fail("cannot load", mc_lazy_sonames[group], dlerror());
    for (unsigned i = 0; i < mc_lazy_count; ++i) {
      if (mc_lazy_groups[i] != group) continue;
      void* function = dlsym(library, mc_lazy_names[i]);
      if (!function) Fail("cannot find", mc_lazy_names[i], dlerror());
      __atomic_store_n(&mc_lazy_slots[i], function, __ATOMIC_RELEASE);
    }
    loaded[group] = true;
  }
  return mc_lazy_slots[index];
}
