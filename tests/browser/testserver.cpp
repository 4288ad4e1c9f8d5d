/*
 * Serves a temporary folder over HTTP from a thread of its own, with per-path overrides for tests.
 * Start launches Run, which builds the server on a private main context, publishes the outcome
 * under m_mutex and then loops until Stop queues a quit and joins. Handle answers requests on that
 * thread, while test threads set delays, redirects and headers or read back what was recorded;
 * both sides meet in maps guarded by m_mutex and keyed by the path without its query.
 */
#include "tests/browser/testserver.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>

namespace {

std::condition_variable g_ready;

struct Held {
  SoupServer* server;
  SoupServerMessage* msg;
};

// Runs once on the server thread when the delay is over, and gives back the reference and the Held
// that Handle made for it.
gboolean Release(gpointer data) {
  auto* held = static_cast<Held*>(data);
  soup_server_message_unpause(held->msg);
  g_object_unref(held->msg);
  delete held;
  return G_SOURCE_REMOVE;
}

const char* ContentType(const std::string& path) {
  auto ends = [&](const char* s) {
    size_t n = strlen(s);
    // The length test comes first: for "/a" and ".html", 2 - 5 would wrap round and compare would
    // throw.
    return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
  };
  if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

}  // namespace

TestServer::TestServer() {
  char tmpl[] = "/tmp/browser-test-XXXXXX";
  const char* dir = g_mkdtemp(tmpl);
  m_root = dir ? dir : "";
}

TestServer::~TestServer() {
  // The thread has to be joined first: it reads files from the folder, and destroying a joinable
  // std::thread ends the process.
  Stop();
  if (!m_root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
}

bool TestServer::Start(const std::string& address, int port) {
  if (m_started) return true;
  m_address = address;
  m_port = port;
  m_thread = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(m_mutex);
  // The flags are tested under the lock, so a result published before this wait begins is not
  // missed.
  g_ready.wait_for(lock, std::chrono::seconds(10), [this] { return m_ready || m_failed; });
  m_started = true;
  return m_ready;
}

void TestServer::Run() {
  m_context = g_main_context_new();
  // libsoup attaches its sources to the thread-default context, so without this push requests
  // would wait for the default context's loop.
  g_main_context_push_thread_default(m_context);
  m_loop = g_main_loop_new(m_context, FALSE);
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, nullptr, reinterpret_cast<SoupServerCallback>(&TestServer::Handle), this, nullptr);
  GError* error = nullptr;
  GSocketAddress* where = g_inet_socket_address_new_from_string(m_address.c_str(), guint(m_port));
  bool ok = where && soup_server_listen(server, where, SoupServerListenOptions(0), &error);
  if (where) g_object_unref(where);
  if (error) {
    std::fprintf(stderr, "test server: cannot listen on %s: %s\n", m_address.c_str(), error->message);
    g_error_free(error);
  }
  if (ok) {
    GSList* uris = soup_server_get_uris(server);
    // Port 0 has become a real one by now; it is stored before the flags are published, so Port
    // and Url have it when Start returns true.
    if (uris) m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_server = server;
    m_ready = ok && m_port > 0;
    m_failed = !m_ready;
  }
  g_ready.notify_all();
  if (m_ready) g_main_loop_run(m_loop);
  soup_server_disconnect(server);
  g_object_unref(server);
  g_main_loop_unref(m_loop);
  g_main_context_pop_thread_default(m_context);
  g_main_context_unref(m_context);
}

void TestServer::Stop() {
  if (!m_thread.joinable()) return;
  if (m_ready) {
    // Queued as a source rather than quitting from here: if the loop is not running yet, the quit
    // stays pending and takes effect once it does, where a direct g_main_loop_quit would be lost.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_loop);
  }
  m_thread.join();
  m_ready = false;
}

int TestServer::ClosedPort(const std::string& address) {
  TestServer server;
  return server.Start(address) ? server.Port() : 0;  // closed as it goes
}

std::string TestServer::LastQuery(std::string_view path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_queries.find(std::string(path));
  return it == m_queries.end() ? "" : it->second;
}

std::string TestServer::Url(std::string_view path) const {
  return "http://" + m_address + ":" + std::to_string(m_port) + std::string(path);
}

void TestServer::AddFile(std::string_view path, std::string_view content) {
  // The leading slash has to go, as joining an absolute path would replace the root: "/sub/a.html"
  // becomes "sub/a.html" below it.
  std::filesystem::path file = std::filesystem::path(m_root) / std::string(path).substr(path.starts_with("/") ? 1 : 0);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void TestServer::SetDelay(std::string_view path, int ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_delays[std::string(path)] = ms;
}

int TestServer::RequestCount(std::string_view path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_counts.find(std::string(path));
  return it == m_counts.end() ? 0 : it->second;
}

std::string TestServer::LastHeader(std::string_view path, std::string_view name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_headers.find(std::string(path));
  if (it == m_headers.end()) return "";
  std::string lower(name);
  // Handle stores names in lower case, so "Cookie" is looked up as "cookie".
  for (char& c : lower) c = g_ascii_tolower(c);
  auto h = it->second.find(lower);
  return h == it->second.end() ? "" : h->second;
}

void TestServer::RequireAuth(std::string_view path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The presence of the key is what counts; Handle checks no credentials, so sending them still
  // gets a 401.
  m_auth[std::string(path)] = true;
}

void TestServer::Redirect(std::string_view path, std::string_view location) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_redirects[std::string(path)] = std::string(location);
}

void TestServer::SetResponseHeader(std::string_view path, std::string_view name, std::string_view value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_responseHeaders[std::string(path)][std::string(name)] = std::string(value);
}

void TestServer::Handle(void* serverPtr, void* msgPtr, const char* path, void*, void* selfPtr) {
  auto* self = static_cast<TestServer*>(selfPtr);
  auto* server = static_cast<SoupServer*>(serverPtr);
  auto* msg = static_cast<SoupServerMessage*>(msgPtr);
  std::string p = path ? path : "/";
  int delay = 0;
  bool auth = false;
  std::string redirect;
  std::map<std::string, std::string> extraHeaders;
  {
    // Settings are copied out under the lock and the file is read after its release, so disk
    // access holds up no test thread.
    std::lock_guard<std::mutex> lock(self->m_mutex);
    ++self->m_counts[p];
    auto it = self->m_delays.find(p);
    if (it != self->m_delays.end()) delay = it->second;
    auth = self->m_auth.count(p) != 0;
    if (auto r = self->m_redirects.find(p); r != self->m_redirects.end()) redirect = r->second;
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    self->m_queries[p] = query ? query : "";
    auto extra = self->m_responseHeaders.find(p);
    if (extra != self->m_responseHeaders.end()) extraHeaders = extra->second;
    auto& headers = self->m_headers[p];
    // Drops what an earlier request sent, so a header missing this time reads as "". Of a repeated
    // header the last value stays.
    headers.clear();
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      gchar* lower = g_ascii_strdown(name, -1);
      headers[lower] = value;
      g_free(lower);
    }
  }
  // Only files inside the folder.
  std::string file = self->m_root + p;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!redirect.empty()) {
    soup_server_message_set_redirect(msg, 302, redirect.c_str());
  } else if (auth) {
    static const char kDenied[] = "<html><head><title>denied</title></head><body>denied</body></html>";
    soup_server_message_set_status(msg, 401, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "WWW-Authenticate",
                                 "Basic realm=\"test\"");
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, kDenied, sizeof kDenied - 1);
  } else if (p.find("..") == std::string::npos && g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    soup_server_message_set_status(msg, 200, nullptr);
    // SOUP_MEMORY_TAKE hands contents to the message, so it is not freed here.
    soup_server_message_set_response(msg, ContentType(p), SOUP_MEMORY_TAKE, contents, length);
  } else {
    static const char kMissing[] = "not found";
    soup_server_message_set_status(msg, 404, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, kMissing, sizeof kMissing - 1);
  }
  SoupMessageHeaders* responseHeaders = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(responseHeaders, "Cache-Control", "no-store");
  // Applied after the default, so a test's "max-age=3600" for Cache-Control takes the place of
  // "no-store".
  for (const auto& [name, value] : extraHeaders) soup_message_headers_replace(responseHeaders, name.c_str(), value.c_str());
  if (delay > 0) {
    // The answer is complete but held until Release unpauses it; the extra reference keeps the
    // message alive until then. Other requests are served meanwhile, since nothing sleeps here.
    soup_server_message_pause(msg);
    GSource* source = g_timeout_source_new(guint(delay));
    g_source_set_callback(source, Release, new Held{server, static_cast<SoupServerMessage*>(g_object_ref(msg))}, nullptr);
    // Attached to the server's context so that Release runs on the same thread as Handle;
    // g_timeout_add would use the default context.
    g_source_attach(source, self->m_context);
    g_source_unref(source);
  }
}
