#pragma once
// What a download backend is asked to do. One backend is built per platform
// (libsoup on Linux, WinHTTP on Windows); CUrlLoader is their one front.
#include <atomic>
#include <cstdint>
#include <string>

#include "update/urlloader.h"

struct TransferRequest {
  std::string url;
  std::string localPath;
  std::int64_t maxSize = 0;  // 0: no limit
  DownloadLimits limits;
  const std::atomic<bool>* cancel = nullptr;
  // Sent as the User-Agent.
  std::string agent;
};

// Library set-up that is not thread-safe everywhere: called once, before the
// first worker starts.
void PrepareTransfers();

// One GET that bypasses caches and follows at most kMaxRedirects redirects,
// http and https only. True when a 2xx answer's body is in the local file;
// otherwise no file is left at the local path.
constexpr long kMaxRedirects = 10;
bool TransferToFile(const TransferRequest& request);
