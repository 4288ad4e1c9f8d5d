#pragma once
// Start-up phase timestamps for trace builds (cmake -DMC_TRACE=ON). Each
// MC_TRACE("phase") writes "mc-trace <ms> <phase>" to stderr: milliseconds
// of CLOCK_MONOTONIC since the exec when MC_TRACE_T0 holds its time in ns
// (bench/startup_watch sets it), otherwise since the first mark. Release
// builds compile every mark away.
#ifdef MC_TRACE_ENABLED
namespace fw {
void TraceMark(const char* phase);
}
#define MC_TRACE(phase) ::fw::TraceMark(phase)
#else
#define MC_TRACE(phase) static_cast<void>(0)
#endif
