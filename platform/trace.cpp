/*
 * Prints each mark's time since one origin, which the first mark fixes for the rest of the
 * process.
 */
#include "platform/trace.h"

#ifdef MC_TRACE_ENABLED
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fw {

namespace {

long long NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long Origin() {
  static const long long origin = [] {
    const char* t0 = std::getenv("MC_TRACE_T0");
    return t0 && *t0 ? std::atoll(t0) : NowNs();
  }();
  return origin;
}

}  // namespace

void TraceMark(const char* phase) {
  // Read before the time now, so without MC_TRACE_T0 the first mark is not negative.
  const long long origin = Origin();
  std::fprintf(stderr, "mc-trace %.1f %s\n", static_cast<double>(NowNs() - origin) / 1e6, phase);
}

}  // namespace fw
#endif
