// Calls into the lazily bound library from a static library, as the
// client's own libraries call the engine.
#include "lazycaller.h"

#include "lazytarget.h"

long caller_sum9(void) { return lt_sum9(1, 2, 3, 4, 5, 6, 7, 8, 9); }

double caller_mix(void) { return lt_mix(0.5, 1, 1.5, 2.5f, 3, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5); }

int caller_format(char* out, size_t size) { return lt_format(out, size, "%d %.2f %s %ld", 7, 3.25, "x", 9L); }

long caller_big_sum(void) {
  const struct lt_big big = lt_big_from(5);
  return big.v[0] * 1000 + big.v[1] * 100 + big.v[2] * 10 + big.v[3];
}

int caller_absent(void) { return absent_call(); }

int caller_loaded_from_program_start(void) { return lt_loaded_from_program_start(); }
