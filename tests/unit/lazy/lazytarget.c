#include "lazytarget.h"

#include <stdarg.h>
#include <stdio.h>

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
