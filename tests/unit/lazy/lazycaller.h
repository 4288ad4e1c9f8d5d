/*
 * Declares the C entry points through which the stub tests trigger their library calls.
 */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

long caller_sum9(void);
double caller_mix(void);
int caller_format(char* out, size_t size);
long caller_big_sum(void);
int caller_absent(void);
int caller_loaded_from_program_start(void);

#ifdef __cplusplus
}
#endif
