#pragma once

// Functions bound on first use (mc_lazy_bind in cmake/LazyStubs.cmake): what
// happens when a library or one of its functions is missing at that first
// call. Only in executables built with mc_lazy_bind (MC_LAZY_BOUND).
extern "C" {

// Receives one line in UTF-8 naming the library, the Debian package that
// ships it and the loader's reason. Called at most once, on the thread that
// made the call; the process ends with status 127 when it returns. Without a
// handler the line goes to standard error only.
typedef void (*mc_lazy_failure_handler)(const char* text);
void mc_lazy_set_failure_handler(mc_lazy_failure_handler handler);
}
