// A library bound on first use by the stubs test: functions whose
// arguments and results use every way the x86-64 calling convention passes
// them (registers, the stack, vector registers, variadic, memory results).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

long lt_sum9(long a, long b, long c, long d, long e, long f, long g, long h, long i);
double lt_mix(double a, int b, double c, float d, long e, double f, double g, double h, double i, double j,
              double k);
int lt_format(char* out, size_t size, const char* format, ...);
struct lt_big {
  long v[4];
};
struct lt_big lt_big_from(long first);

// Whether the stack unwound when the library was loaded reached the
// program's start: unwinding went on through the resolver and the stub.
int lt_loaded_from_program_start(void);

// Declared, defined by no library that exists.
int absent_call(void);

#ifdef __cplusplus
}
#endif
