#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/wide.h"
#include "update/transfer.h"

using fw::win32::Widen;

namespace {

using Clock = std::chrono::steady_clock;

// WinHTTP's synchronous calls wait for the network with no way to look at a
// flag meanwhile; a watch beside them closes the request when the transfer is
// cancelled, stalls or runs out of time, which makes the waiting call fail.
class Watch {
 public:
  Watch(HINTERNET request, const TransferRequest& r)
      : m_request(request), m_r(r), m_start(Clock::now()), m_thread([this] { Run(); }) {}
  ~Watch() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (!m_closed) WinHttpCloseHandle(m_request);
  }
  void Received(std::int64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_received += bytes;
  }

 private:
  void Run() {
    const auto stall = std::chrono::seconds(m_r.limits.stallSeconds);
    const auto deadline = m_start + std::chrono::seconds(m_r.limits.totalSeconds);
    auto windowStart = m_start;
    std::int64_t windowBytes = 0;
    std::unique_lock lock(m_mutex);
    while (!m_done) {
      m_wake.wait_for(lock, std::chrono::milliseconds(200));
      if (m_done) break;
      const auto now = Clock::now();
      bool give_up = (m_r.cancel && m_r.cancel->load()) || now >= deadline;
      // Slower than lowSpeedBytes a second over a whole stall period: stalled.
      if (now - windowStart >= stall) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - windowStart).count();
        if (m_received - windowBytes < m_r.limits.lowSpeedBytes * seconds) give_up = true;
        windowStart = now;
        windowBytes = m_received;
      }
      if (give_up) {
        m_closed = true;
        WinHttpCloseHandle(m_request);
        break;
      }
    }
  }

  HINTERNET m_request;
  const TransferRequest& m_r;
  Clock::time_point m_start;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  bool m_closed = false;
  std::int64_t m_received = 0;
  std::thread m_thread;
};

struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

DWORD QueryNumber(HINTERNET request, DWORD what, bool& found) {
  DWORD value = 0, size = sizeof value;
  found = WinHttpQueryHeaders(request, what | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value,
                              &size, WINHTTP_NO_HEADER_INDEX);
  return value;
}

// The body into `file`; false on any failure, size or short body included.
bool ReceiveBody(HINTERNET request, HANDLE file, const TransferRequest& r, Watch& watch) {
  bool hasLength = false;
  const std::int64_t length = QueryNumber(request, WINHTTP_QUERY_CONTENT_LENGTH, hasLength);
  if (hasLength && r.maxSize > 0 && length > r.maxSize) return false;
  std::int64_t written = 0;
  char buffer[16 * 1024];
  for (;;) {
    // Only what has arrived: a read asked for more waits until it has it
    // (under wine at least), and the watch closing the request cannot end
    // that wait, so a server sending a byte a second would never be left.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return false;
    if (available == 0) break;
    DWORD n = 0;
    if (!WinHttpReadData(request, buffer, std::min<DWORD>(available, sizeof buffer), &n)) return false;
    if (n == 0) break;
    if (r.maxSize > 0 && written + n > r.maxSize) return false;
    DWORD done = 0;
    if (!WriteFile(file, buffer, n, &done, nullptr) || done != n) return false;
    written += n;
    watch.Received(n);
  }
  return !hasLength || written == length;
}

}  // namespace

// WinHTTP needs no process-wide set-up.
void PrepareTransfers() {}

bool TransferToFile(const TransferRequest& r) {
  const std::wstring url = Widen(r.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Handle session{WinHttpOpen(Widen(r.agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.h) return false;
  const int connectMs = static_cast<int>(r.limits.connectSeconds * 1000);
  // Sending and receiving are bounded by the watch; WinHTTP's own 30 s
  // receive limit would otherwise cut a slow but moving transfer.
  WinHttpSetTimeouts(session.h, connectMs, connectMs, 0, 0);
  Handle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
  if (!connection.h) return false;
  HINTERNET request = WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_REFRESH |
                                             (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return false;
  DWORD redirects = kMaxRedirects;
  WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  // As on Linux: http and https either way; the signature vouches for the file.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
  WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

  bool ok = false;
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    Watch watch(request, r);  // owns the request from here
    const wchar_t headers[] = L"Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    if (WinHttpSendRequest(request, headers, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(request, nullptr)) {
      bool found = false;
      const DWORD status = QueryNumber(request, WINHTTP_QUERY_STATUS_CODE, found);
      if (found && status >= 200 && status <= 299) {
        file = CreateFileW(Widen(r.localPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE && ReceiveBody(request, file, r, watch);
      }
    }
  }
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) ok = false;
  if (!ok) DeleteFileW(Widen(r.localPath).c_str());
  return ok;
}
