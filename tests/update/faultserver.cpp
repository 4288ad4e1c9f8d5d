/*
 * Accepts loopback connections on one background thread and answers each request path from a table
 * of routes, with the faults the route asks for. Serve polls the listener beside a wake pipe and
 * hands each client to Answer, which reads the request head, copies the route and sends through
 * SendAll. One mutex guards the routes and both counters, so tests may change routes and read
 * counts while the thread runs. The destructor writes one byte to the wake pipe and nobody reads
 * it, so once stopping begins every poll here returns at once.
 */
#include "faultserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace updatetest {

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// The flag is set before the wake byte, so the woken thread sees it. The join comes before the
// closes because the thread still polls these descriptors. After a Start that failed or never ran,
// the -1 values and joinable() skip what was never set up.
FaultServer::~FaultServer() {
  m_stop = true;
  if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0) {
    // The thread also checks the flag between polls.
  }
  if (m_thread.joinable()) m_thread.join();
  for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. On failure,
// descriptors already opened stay in the members for the destructor to close. Call it once:
// assigning over a running m_thread would terminate the process.
bool FaultServer::Start() {
  if (pipe2(m_wake, O_CLOEXEC) != 0) return false;
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return false;
  }
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void FaultServer::Set(const std::string& path, Route route) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = std::move(route);
}

int FaultServer::Requests(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

std::int64_t FaultServer::BodySent(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  auto it = m_sent.find(path);
  return it == m_sent.end() ? 0 : it->second;
}

void FaultServer::Serve() {
  while (!m_stop) {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // The one-second limit bounds the wait even if the wake byte could not be written: timeout,
    // error and wake-up all go back to the m_stop check.
    if (poll(fds, 2, 1000) <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    m_busy = true;
    Answer(client);
    m_busy = false;
  }
}

// Waits until `client` can take more, or the server stops; false when the
// client is gone or the server stops.
bool FaultServer::SendAll(int client, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    pollfd fds[2] = {{client, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) return false;
    if (m_stop || (fds[0].revents & (POLLERR | POLLHUP))) return false;
    if (!(fds[0].revents & POLLOUT)) continue;
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would kill the
    // test process. MSG_DONTWAIT may send only part, hence the advance by n below.
    const ssize_t n = send(client, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    // Answer passes an empty path for the head, which keeps it out of BodySent.
    if (!path.empty()) {
      std::lock_guard lock(m_mutex);
      m_sent[path] += n;
    }
  }
  return true;
}

void FaultServer::Answer(int client) {
  // The request head; its body, if any, is of no interest.
  std::string request;
  char buffer[4096];
  // Ends at the blank line, after five silent seconds, at a hang-up or at a stop. The size limit
  // is checked before each read, so the last one may overshoot it by up to a buffer.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stop) {
    pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, 5000) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP))) break;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // For "GET /app?x=1 HTTP/1.1" start is 3 and end is 8, giving "/app": the query is dropped, so
  // it affects neither route nor counts. Without a second separator the client is closed
  // unanswered and uncounted.
  const size_t start = request.find(' ');
  const size_t end = start == std::string::npos ? start : request.find_first_of(" ?", start + 1);
  if (end == std::string::npos) {
    close(client);
    return;
  }
  const std::string path = request.substr(start + 1, end - start - 1);
  // The route is copied so that sending runs without the lock; an endless answer would otherwise
  // block Set and the counters.
  Route route = Status(404);
  {
    std::lock_guard lock(m_mutex);
    ++m_requests[path];
    if (auto it = m_routes.find(path); it != m_routes.end()) route = it->second;
  }

  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  std::int64_t announced = route.announced;
  // A plain body "1.10\n" announces 5. With fill or trickle no length is sent, and an explicit
  // value goes out as given, whether or not it matches.
  if (announced < 0 && route.fill == 0 && route.trickleMs == 0) announced = static_cast<std::int64_t>(route.body.size());
  if (announced >= 0) head += "Content-Length: " + std::to_string(announced) + "\r\n";
  head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";

  // Data or a hang-up from the client while we wait between pieces means it has left.
  auto clientLeft = [&](int ms) {
    pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    return poll(fds, 2, ms) != 0;
  };
  bool ok = SendAll(client, head.data(), head.size(), std::string());
  // At least one byte per piece, or the loop would never advance. Ten bytes at paceBytes 4 go out
  // as 4, 4 and 2, with a wait before the second and third.
  const size_t bodyPiece = route.paceMs > 0 ? std::max<size_t>(route.paceBytes, 1) : route.body.size();
  for (size_t at = 0; ok && at < route.body.size(); at += bodyPiece) {
    if (at > 0 && clientLeft(route.paceMs)) ok = false;
    else ok = SendAll(client, route.body.data() + at, std::min(bodyPiece, route.body.size() - at), path);
  }
  static const std::string kFill(64 * 1024, 'x');
  // A fill of 100000 goes out as 65536 and 34464. A negative one is never reduced, so only a
  // failed SendAll ends it.
  for (std::int64_t left = route.fill; ok && left != 0;) {
    const size_t piece = left < 0 ? kFill.size() : static_cast<size_t>(std::min<std::int64_t>(left, kFill.size()));
    ok = SendAll(client, kFill.data(), piece, path);
    if (left > 0) left -= static_cast<std::int64_t>(piece);
  }
  while (ok && route.trickleMs > 0) {
    if (clientLeft(route.trickleMs)) break;
    ok = SendAll(client, kFill.data(), std::min(route.trickleBytes, kFill.size()), path);
  }
  if (route.reset) {
    // Lingering for zero seconds makes close drop unsent data and send RST rather than FIN.
    linger abort{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    shutdown(client, SHUT_WR);
  }
  close(client);
}

}  // namespace updatetest
