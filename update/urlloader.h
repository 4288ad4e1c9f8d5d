#pragma once
// One HTTP download of one URL into one local file, through the platform's
// backend (update/transfer.h).
#include <atomic>
#include <cstdint>
#include <string>

// How long a transfer may take. Every transfer ends: a server that stops
// sending, trickles, or sends for ever is given up on within these bounds.
// The defaults are the production values (docs/reliability.md says why);
// tests shorten them.
struct DownloadLimits {
  long connectSeconds = 30;
  // Slower than lowSpeedBytes per second for stallSeconds in a row: stalled.
  long lowSpeedBytes = 1024;
  long stallSeconds = 30;
  // Whole transfer, connection included.
  long totalSeconds = 30 * 60;
};

class CUrlLoader {
 public:
  void SetUrlAndPath(const std::string& url, const std::string& localPath);

  // Bodies longer than this many bytes fail the download; 0 means no limit.
  void SetMaxSize(std::int64_t bytes) { m_maxSize = bytes; }
  void SetLimits(const DownloadLimits& limits) { m_limits = limits; }

  // While `*cancel` is true a transfer stops (within about a second) and
  // fails. The flag must outlive the loader.
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

  // One GET that bypasses caches and follows a bounded number of redirects,
  // http and https only. True when a 2xx answer's body is in the local file.
  // On any failure (status, size, time, cancel, a short body) no file is left
  // at the local path. A loader transfers at most once: after a success,
  // further calls return true at once.
  bool Download();

  const std::string& GetUrl() const { return m_url; }
  const std::string& GetLocalPath() const { return m_localPath; }

 private:
  std::string m_url;
  std::string m_localPath;
  std::int64_t m_maxSize = 0;
  DownloadLimits m_limits;
  const std::atomic<bool>* m_cancel = nullptr;
  bool m_downloaded = false;
};
