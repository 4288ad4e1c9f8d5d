// Downloads through libsoup 3, the HTTP stack the browser engine already
// loads, with GLib's TLS and its certificate store.
#include "update/transfer.h"

#include <errno.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Enforces the time bounds and the cancel flag from a thread of its own: the
// worker sits in blocking calls, and cancelling `cancellable` ends the one
// it is in at once. Stopped (and joined) by its destructor.
class Watchdog {
 public:
  Watchdog(const DownloadLimits& limits, const std::atomic<bool>* cancel)
      : m_limits(limits), m_cancel(cancel), m_cancellable(g_cancellable_new()) {
    m_thread = std::thread([this] { Run(); });
  }
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
    g_object_unref(m_cancellable);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  GCancellable* cancellable() const { return m_cancellable; }
  void Connected() { m_connected = true; }
  void Received(std::int64_t bytes) { m_received += bytes; }
  // Why the watchdog cancelled; empty when it did not.
  std::string Reason() {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_reason;
  }

 private:
  void Run() {
    const Clock::time_point start = Clock::now();
    Clock::time_point sampled = start, slowSince = start;
    std::int64_t sampledBytes = 0;
    std::unique_lock<std::mutex> hold(m_lock);
    // A tenth of a second: cancelling from the game start ends the download
    // well before the player notices.
    while (!m_wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_done; })) {
      const Clock::time_point now = Clock::now();
      const auto seconds = [&](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
      };
      if (now - sampled >= std::chrono::seconds(1)) {
        const std::int64_t bytes = m_received;
        const double elapsed = std::chrono::duration<double>(now - sampled).count();
        if (static_cast<double>(bytes - sampledBytes) / elapsed >= static_cast<double>(m_limits.lowSpeedBytes)) {
          slowSince = now;
        }
        sampled = now;
        sampledBytes = bytes;
      }
      if (m_cancel && m_cancel->load()) {
        m_reason = "cancelled";
      } else if (seconds(start) >= m_limits.totalSeconds) {
        m_reason = "not done within " + std::to_string(m_limits.totalSeconds) + " s";
      } else if (!m_connected && seconds(start) >= m_limits.connectSeconds) {
        m_reason = "no connection within " + std::to_string(m_limits.connectSeconds) + " s";
      } else if (seconds(slowSince) >= m_limits.stallSeconds) {
        m_reason = "slower than " + std::to_string(m_limits.lowSpeedBytes) + " bytes/s for " +
                   std::to_string(m_limits.stallSeconds) + " s";
      } else {
        continue;
      }
      g_cancellable_cancel(m_cancellable);
      return;
    }
  }

  const DownloadLimits m_limits;
  const std::atomic<bool>* const m_cancel;
  GCancellable* const m_cancellable;
  std::atomic<bool> m_connected{false};
  std::atomic<std::int64_t> m_received{0};
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_done = false;
  std::string m_reason;
  std::thread m_thread;
};

// libsoup's synchronous calls run in the calling thread's default context:
// the worker gets one of its own for the transfer, so nothing of it is ever
// dispatched on the main loop.
class OwnContext {
 public:
  OwnContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
  ~OwnContext() {
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;

 private:
  GMainContext* m_context;
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// libsoup's own flags for HTTP URLs, as its functions parse them.
constexpr GUriFlags kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

bool IsHttp(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void OnNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer watchdog) {
  if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<Watchdog*>(watchdog)->Connected();
}

class Transfer {
 public:
  explicit Transfer(const TransferRequest& request) : m_request(request), m_watchdog(request.limits, request.cancel) {}
  ~Transfer() {
    if (m_fd >= 0) close(m_fd);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // True when the body is in the file; otherwise `m_reason` says why.
  bool Run();
  std::string Reason() {
    const std::string watchdog = m_watchdog.Reason();
    return watchdog.empty() ? m_reason : watchdog;
  }

 private:
  bool Fail(std::string reason) {
    m_reason = std::move(reason);
    return false;
  }
  bool Fail(const char* what, GError* error) {
    m_reason = std::string(what) + ": " + error->message;
    g_error_free(error);
    return false;
  }
  // The answer's body, its headers read; null when there is no answer.
  GInputStream* Send(SoupSession* session, SoupMessage* message);
  bool Save(SoupMessage* message, GInputStream* body);

  const TransferRequest& m_request;
  Watchdog m_watchdog;
  std::string m_reason;
  int m_fd = -1;
};

GInputStream* Transfer::Send(SoupSession* session, SoupMessage* message) {
  // Redirects are followed by Run, where their number and schemes are checked.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  soup_message_headers_replace(headers, "Pragma", "no-cache");
  g_signal_connect(message, "network-event", G_CALLBACK(OnNetworkEvent), &m_watchdog);
  // A certificate that does not verify fails the request: no handler of
  // "accept-certificate" takes it.
  GError* error = nullptr;
  GInputStream* body = soup_session_send(session, message, m_watchdog.cancellable(), &error);
  g_signal_handlers_disconnect_by_data(message, &m_watchdog);
  if (!body) Fail("request failed", error);
  return body;
}

bool Transfer::Run() {
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(m_request.url.c_str(), kUriFlags, &error));
  if (!uri) return Fail("not a URL", error);
  if (!IsHttp(uri.get())) return Fail("not an http or https URL");

  const GObjectPtr<SoupSession> session(soup_session_new_with_options(
      "user-agent", m_request.agent.c_str(), "timeout", 0u, "idle-timeout", 0u, nullptr));
  // The bytes as the server stores them: no Accept-Encoding, no decoding,
  // so the size bound counts what lands in the file.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);

  for (long redirects = 0;; ++redirects) {
    // The method as text: SOUP_METHOD_GET is a variable of libsoup, which
    // a function bound on first use cannot stand in for.
    const GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", uri.get()));
    const GObjectPtr<GInputStream> body(Send(session.get(), message.get()));
    if (!body) return false;
    const guint status = soup_message_get_status(message.get());
    if (SOUP_STATUS_IS_SUCCESSFUL(status)) return Save(message.get(), body.get());

    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    if (!SOUP_STATUS_IS_REDIRECTION(status) || !location || status == SOUP_STATUS_NOT_MODIFIED) {
      const char* phrase = soup_message_get_reason_phrase(message.get());
      return Fail("answer " + std::to_string(status) + (phrase ? std::string(" ") + phrase : std::string()));
    }
    if (redirects >= kMaxRedirects) return Fail("more than " + std::to_string(kMaxRedirects) + " redirects");
    UriPtr next(g_uri_parse_relative(uri.get(), location, kUriFlags, &error));
    if (!next) return Fail("redirect to a bad URL", error);
    if (!IsHttp(next.get())) {
      return Fail(std::string("redirect to ") + g_uri_get_scheme(next.get()) + ":, not http or https");
    }
    uri = std::move(next);
  }
}

bool Transfer::Save(SoupMessage* message, GInputStream* body) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  const bool announced = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH;
  const std::int64_t length = announced ? soup_message_headers_get_content_length(headers) : -1;
  const std::int64_t maxSize = m_request.maxSize;
  if (maxSize > 0 && length > maxSize) {
    return Fail("announces " + std::to_string(length) + " bytes, more than the " + std::to_string(maxSize) +
                " allowed");
  }
  m_fd = open(m_request.localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fd < 0) return Fail(m_request.localPath + ": " + std::strerror(errno));

  // Each piece goes to the file as it is read: memory stays the same whatever
  // the size of the file.
  constexpr size_t kPiece = 64 * 1024;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  std::int64_t written = 0;
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(body, piece.get(), kPiece, m_watchdog.cancellable(), &error);
    if (n < 0) return Fail("reading the body failed", error);
    if (n == 0) break;
    if (maxSize > 0 && written + n > maxSize) {
      return Fail("body longer than the " + std::to_string(maxSize) + " bytes allowed");
    }
    if (!WriteAll(m_fd, piece.get(), static_cast<size_t>(n))) {
      return Fail(m_request.localPath + ": " + std::strerror(errno));
    }
    written += n;
    m_watchdog.Received(n);
  }
  if (length >= 0 && written != length) {
    return Fail("body ended after " + std::to_string(written) + " of " + std::to_string(length) + " bytes");
  }
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) return Fail(m_request.localPath + ": " + std::strerror(errno));
  return true;
}

}  // namespace

void PrepareTransfers() {}

bool TransferToFile(const TransferRequest& request) {
  bool ok = false;
  std::string reason;
  {
    const OwnContext context;
    Transfer transfer(request);
    ok = transfer.Run();
    if (!ok) reason = transfer.Reason();
  }
  if (!ok) {
    unlink(request.localPath.c_str());
    std::fprintf(stderr, "update: \"%s\" not downloaded: %s\n", request.url.c_str(), reason.c_str());
  }
  return ok;
}
