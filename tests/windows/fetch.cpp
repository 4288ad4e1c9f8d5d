// One download through the client's loader (WinHTTP here) with the bounds
// shortened to seconds: "fetch URL LOCAL_PATH MAX_BYTES" prints "ok" or
// "failed" and whether a file is left at LOCAL_PATH. The bounds test serves
// misbehaving answers on 127.0.0.1 and runs one fetch per case.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/urlloader.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fetch URL LOCAL_PATH MAX_BYTES\n");
    return 2;
  }
  CUrlLoader loader;
  loader.SetUrlAndPath(argv[1], argv[2]);
  loader.SetMaxSize(std::atoll(argv[3]));
  // The production bounds' shape, in seconds rather than minutes.
  DownloadLimits limits;
  limits.connectSeconds = 5;
  limits.stallSeconds = 2;
  limits.totalSeconds = 6;
  loader.SetLimits(limits);
  const bool ok = loader.Download();
  const bool left = GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES;
  std::printf("%s%s\n", ok ? "ok" : "failed", left ? "" : ", no file");
  return ok ? 0 : 1;
}
