#define _GNU_SOURCE
#include "lazytarget.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unwind.h>

// Each argument weighted by its place, so a swapped or lost one shows.
long lt_sum9(long a, long b, long c, long d, long e, long f, long g, long h, long i) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i;
}

double lt_mix(double a, int b, double c, float d, long e, double f, double g, double h, double i, double j,
              double k) {
  return a + 2 * b + 3 * c + 4 * (double)d + 5 * (double)e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j + 11 * k;
}

int lt_format(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

struct lt_big lt_big_from(long first) {
  struct lt_big big = {{first, first + 1, first + 2, first + 3}};
  return big;
}

// The stack that dlopen runs this constructor on, as an unwinder (a
// debugger, a crash reporter) sees it from inside the first-call resolver.
enum { kMaxFrames = 128 };
static void* g_frames[kMaxFrames];
static int g_frameCount;

static _Unwind_Reason_Code Record(struct _Unwind_Context* context, void* unused) {
  (void)unused;
  if (g_frameCount == kMaxFrames) return _URC_END_OF_STACK;
  g_frames[g_frameCount++] = (void*)_Unwind_GetIP(context);
  return _URC_NO_REASON;
}

__attribute__((constructor)) static void RecordLoadingStack(void) { _Unwind_Backtrace(Record, NULL); }

int lt_loaded_from_program_start(void) {
  for (int i = 0; i < g_frameCount; ++i) {
    Dl_info info;
    if (dladdr((char*)g_frames[i] - 1, &info) && info.dli_sname && strncmp(info.dli_sname, "__libc_start", 12) == 0)
      return 1;
  }
  return 0;
}

// Data, which the stubs must never stand in for.
long lt_counter = 3;
