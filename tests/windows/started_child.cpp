// Started by the framework test: writes its first argument, as the C
// run-time split it from the command line, to started.txt in the current
// folder, in UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
  if (argc < 1) return 1;
  char utf8[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, argv[0], -1, utf8, sizeof utf8, nullptr, nullptr);
  if (n <= 0) return 1;
  FILE* f = _wfopen(L"started.txt.part", L"wb");
  if (!f) return 1;
  std::fprintf(f, "%s %d", utf8, argc);
  std::fclose(f);
  // Complete or absent, never half-written.
  return MoveFileW(L"started.txt.part", L"started.txt") ? 0 : 1;
}
