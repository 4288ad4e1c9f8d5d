#pragma once
// A small HTTP server on 127.0.0.1 for browser tests: serves the files of a
// temporary folder, can hold a response back for a while, and counts the
// requests per path; responses are not cached unless a path says so. It runs on its own thread and main context, so a test
// that blocks the UI thread does not block it.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

class TestServer {
 public:
  TestServer();
  ~TestServer();  // stops the server and removes its folder
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Listens on `port` of `address` (a loopback address: another one than
  // 127.0.0.1 makes another site); port 0 takes an ephemeral one.
  bool Start(const std::string& address = "127.0.0.1", int port = 0);
  int Port() const { return m_port; }
  // A port of `address` that refuses connections now: one a server of its
  // own had a moment ago, so a later Start on it most likely gets it back.
  static int ClosedPort(const std::string& address = "127.0.0.1");
  void Stop();

  // "http://<address>:<port>" + path ("/a.html").
  std::string Url(std::string_view path) const;
  // Writes a file served at `path`; .html files go out as UTF-8 HTML.
  void AddFile(std::string_view path, std::string_view content);
  // Answers `path` only after `ms` milliseconds.
  void SetDelay(std::string_view path, int ms);
  int RequestCount(std::string_view path) const;
  // A request header of the last request for `path` ("" when absent).
  std::string LastHeader(std::string_view path, std::string_view name) const;
  // The query string of the last request for `path` ("" when none).
  std::string LastQuery(std::string_view path) const;
  // Answers `path` with 401 and a Basic authentication challenge.
  void RequireAuth(std::string_view path);
  // Answers `path` with 302 to `location`.
  void Redirect(std::string_view path, std::string_view location);
  // Sends a response header with every answer for `path` (replacing the
  // default "Cache-Control: no-store" when it is that header).
  void SetResponseHeader(std::string_view path, std::string_view name, std::string_view value);
  const std::string& Root() const { return m_root; }

 private:
  void Run();
  struct Request;
  static void Handle(void* server, void* msg, const char* path, void* query, void* self);

  std::string m_root;
  std::string m_address;
  int m_port = 0;
  std::thread m_thread;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  void* m_server = nullptr;
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_delays;
  std::map<std::string, int> m_counts;
  std::map<std::string, std::map<std::string, std::string>> m_headers;
  std::map<std::string, std::string> m_queries;
  std::map<std::string, bool> m_auth;
  std::map<std::string, std::string> m_redirects;
  std::map<std::string, std::map<std::string, std::string>> m_responseHeaders;
  bool m_started = false;
  bool m_ready = false;
  bool m_failed = false;
};
