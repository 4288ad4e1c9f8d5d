#include "update/transfer.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

struct Transfer {
  CURL* curl = nullptr;
  const std::string* path = nullptr;
  std::int64_t maxSize = 0;
  std::int64_t written = 0;
  int fd = -1;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int CreateLocalFile(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  if (t->fd < 0) {
    // The status decides before anything is kept.
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status <= 399) return total;  // body of a redirect being followed
    if (status < 200 || status > 299) return 0;
    t->fd = CreateLocalFile(*t->path);
    if (t->fd < 0) return 0;
  }
  if (t->maxSize > 0 && t->written + static_cast<std::int64_t>(total) > t->maxSize) return 0;

  // Each piece goes to the file as libcurl hands it over, straight from its
  // receive buffer (16 KiB): memory stays the same whatever the size of the
  // file, and one write per piece keeps pace with the curl tool.
  if (!WriteAll(t->fd, data, total)) return 0;
  t->written += static_cast<std::int64_t>(total);
  return total;
}

// The connection is ours alone: a process started meanwhile (the web
// engine starts its own while the game window opens) must not inherit it,
// or it would hold the connection open long after the transfer.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

void PrepareTransfers() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool TransferToFile(const TransferRequest& request) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  Transfer transfer;
  transfer.curl = curl;
  transfer.path = &request.localPath;
  transfer.maxSize = request.maxSize;
  const DownloadLimits& limits = request.limits;

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  // libcurl waits for ever by default.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
  if (request.maxSize > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxSize));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (request.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  bool ok = result == CURLE_OK && status >= 200 && status <= 299;
  if (ok && transfer.fd < 0) {
    transfer.fd = CreateLocalFile(request.localPath);  // an empty body is still a file
    ok = transfer.fd >= 0;
  }
  if (transfer.fd >= 0 && close(transfer.fd) != 0) ok = false;
  if (!ok) unlink(request.localPath.c_str());

  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok;
}
