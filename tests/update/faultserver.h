#pragma once
// An HTTP/1.1 server on 127.0.0.1 that misbehaves on request: besides plain
// answers it resets connections, lies about lengths, trickles, streams for
// ever and redirects anywhere. Each path has one route; unknown paths get 404.
// It serves one connection at a time on its own thread and closes each after
// one answer.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace updatetest {

class FaultServer {
 public:
  struct Route {
    int status = 200;
    std::string location = {};     // sent as Location when not empty
    std::string body = {};         // sent first
    int paceMs = 0;                // when > 0: the body goes out in pieces of paceBytes every paceMs
    size_t paceBytes = 0;
    std::int64_t announced = -1;   // Content-Length; -1: the body's size, or none with fill or trickle
    std::int64_t fill = 0;         // then this many more bytes of 'x' at full speed; -1: for ever
    int trickleMs = 0;             // or, when > 0: trickleBytes of 'x' every trickleMs, for ever
    size_t trickleBytes = 1;
    bool reset = false;            // after the body: abort the connection (RST)
  };
  static Route File(std::string body) { return Route{.body = std::move(body)}; }
  static Route Status(int status) { return Route{.status = status, .body = "error\n"}; }
  static Route Redirect(std::string to) { return Route{.status = 302, .location = std::move(to)}; }

  FaultServer() = default;
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool Start();
  int port() const { return m_port; }
  void Set(const std::string& path, Route route);

  int Requests(const std::string& path) const;
  // Body bytes sent for `path`, all requests together.
  std::int64_t BodySent(const std::string& path) const;
  // True while a connection is open.
  bool Busy() const { return m_busy; }

 private:
  void Serve();
  void Answer(int client);
  bool SendAll(int client, const char* data, size_t size, const std::string& path);

  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_busy{false};
  mutable std::mutex m_mutex;
  std::map<std::string, Route> m_routes;
  std::map<std::string, int> m_requests;
  std::map<std::string, std::int64_t> m_sent;
};

}  // namespace updatetest
