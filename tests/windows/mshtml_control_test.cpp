// The system's web browser control in a real window under wine, navigating
// to a loopback server; the document mode it is given and the URL cache
// clean-up. Wine has no HTML engine here: requests and BeforeNavigate2
// happen, documents never do.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/selfpath.h"
#include "platform/window.h"
#include "ui/webbrowser.h"
#include "ui/mshtml/browsercontrol.h"
#include "ui/mshtml/systemstate.h"

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <wininet.h>
#include <winsock2.h>

namespace {

// HTTP on 127.0.0.1: records each request's head, answers a small page.
class LoopbackServer {
 public:
  // Binds with sin_port left at zero, so the system picks a free port, and getsockname then tells
  // which one. listen comes before the thread starts, so a connection made right after
  // construction waits in the backlog even if Serve has not reached accept yet.
  LoopbackServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    listen(m_socket, 8);
    m_thread = std::thread([this] { Serve(); });
  }
  // The order matters: Serve leaves its loop only when accept fails, so the join would wait
  // forever if the socket were still open. Winsock is released last because the thread uses it
  // until it ends.
  ~LoopbackServer() {
    closesocket(m_socket);  // ends accept
    m_thread.join();
    WSACleanup();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // Returns a copy taken under the lock, since Serve appends from its own thread while a test
  // searches the list.
  std::vector<std::string> Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  // Handles one connection at a time on m_thread and records a request before answering it, so a
  // client that has its answer is already in the list.
  void Serve() {
    for (;;) {
      SOCKET client = accept(m_socket, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[2048];
      int n = 0;
      // A head may arrive in several pieces, so this reads on until the blank line, or until the
      // client closes or recv fails.
      while (request.find("\r\n\r\n") == std::string::npos && (n = recv(client, buffer, sizeof(buffer), 0)) > 0)
        request.append(buffer, std::size_t(n));
      {
        std::lock_guard lock(m_mutex);
        // Keeps the line end of the last header but not the blank line after it, so the tests can
        // look for "\r\nName: value\r\n" wherever the header stands.
        m_requests.push_back(request.substr(0, request.find("\r\n\r\n") + 2));
      }
      const std::string page = "<html><body>page</body></html>";
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
      send(client, answer.data(), int(answer.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET m_socket = INVALID_SOCKET;
  unsigned short m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
};

// Runs the thread's messages until `done` holds, at most 20 s.
template <class Done>
bool PumpUntil(Done done) {
  // The control's events reach this thread through its message queue, so merely sleeping would
  // never make the condition true. Each round empties the whole queue, for all windows of the
  // thread, then sleeps 10 ms to avoid spinning.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The head of the first request for `path`; empty when none came.
std::string RequestFor(const std::vector<std::string>& heads, const std::string& path) {
  // The protocol text after the path makes the match exact: "/page" does not match a request for
  // "/page2" or "/page?x=1".
  for (const auto& head : heads)
    if (head.starts_with("GET " + path + " HTTP/1.1\r\n")) return head;
  return {};
}

struct Navigation {
  std::string url;
  bool top;
};

// Every test gets a fresh window, control and server, with empty records. Members are destroyed in
// reverse order, so the control goes before the window that hosts it.
class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.CreateEx(0, "browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, fw::Rect{0, 0, 400, 300}, nullptr));
    mshtml::ControlEvents events;
    events.beforeNavigate = [this](const std::string& url, const std::string&, bool top) {
      asked.push_back({url, top});
      // True cancels the navigation. The address alone decides, so a test picks the outcome by the
      // path it asks for.
      return url.find("/cancel") != std::string::npos;
    };
    events.committed = [this](const std::string& url) { committed.push_back(url); };
    std::string why;
    control = mshtml::BrowserControl::Create(window.GetSafeHwnd(), std::move(events), &why);
    ASSERT_TRUE(control) << why;
  }

  // Looks through the whole record, because the control may ask about other addresses as well.
  bool Asked(const std::string& url) {
    for (const auto& n : asked)
      if (n.url == url) return true;
    return false;
  }

  fw::Window window;
  std::unique_ptr<mshtml::BrowserControl> control;
  std::vector<Navigation> asked;
  std::vector<std::string> committed;
  LoopbackServer server;
};

TEST_F(ControlTest, NavigationsAreAskedAboutAndACancelledOneLoadsNothing) {
  const std::string cancelled = server.Url("/cancel"), allowed = server.Url("/page");
  std::string why;
  // Navigate succeeds for the cancelled address too: its result does not tell whether anything
  // will load. The question arrives later, through the messages.
  ASSERT_TRUE(control->Navigate(cancelled, "", "", &why)) << why;
  ASSERT_TRUE(PumpUntil([&] { return Asked(cancelled); }));
  EXPECT_TRUE(asked.front().top);
  EXPECT_EQ(control->LocationURL(), "");

  // Events come in order: once the next load reached the server, the
  // cancelled one would have too.
  ASSERT_TRUE(control->Navigate(allowed, "", "X-Test: 1\nX-Other: 2", &why)) << why;
  // Waits for the server's record rather than for the question, which comes before the request is
  // sent.
  ASSERT_TRUE(PumpUntil([&] { return !RequestFor(server.Requests(), "/page").empty(); }));
  EXPECT_TRUE(Asked(allowed));
  const std::string head = RequestFor(server.Requests(), "/page");
  // The headers were passed with a bare "\n" between them and none at the end, yet each must
  // arrive as a line of its own.
  EXPECT_NE(head.find("\r\nX-Test: 1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Other: 2\r\n"), std::string::npos) << head;
  EXPECT_EQ(RequestFor(server.Requests(), "/cancel"), "");
  // Also holds when nothing was committed at all, which is what happens without an HTML engine.
  for (const auto& url : committed) EXPECT_NE(url, cancelled);
}

TEST_F(ControlTest, PageFunctionsWithoutADocumentAnswerNothing) {
  EXPECT_FALSE(control->CallPageFunction("ClientCallJs", {std::string("a"), std::int32_t(1)}));
  control->SetOptions({.contextMenu = false, .scrollBars = false, .silent = true});
  window.MoveWindow(0, 0, 500, 350, true);
  // Fit follows the move because the control has to take up the window's new client area. Here the
  // calls only have to get through without a document.
  control->Fit();
  EXPECT_FALSE(control->CallPageFunction("", {}));
}

TEST(BrowserSystemState, TheControlIsGivenItsDocumentMode) {
  fw::Window window;
  ASSERT_TRUE(window.CreateEx(0, "browser", WS_OVERLAPPEDWINDOW, fw::Rect{0, 0, 200, 100}, nullptr));
  std::string why;
  // The control is a temporary and is gone after this statement; the registry value read below
  // outlasts it.
  ASSERT_TRUE(mshtml::BrowserControl::Create(window.GetSafeHwnd(), {}, &why)) << why;
  DWORD mode = 0, size = sizeof(mode);
  // The value is named after the running executable's file name without its folder, so here it is
  // the test program's own.
  const std::wstring name = fw::win32::Widen(fw::FileName(fw::ExecutablePath()));
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                         L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                         name.c_str(), RRF_RT_REG_DWORD, nullptr, &mode, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(mode, 11001u);
}

bool CacheHas(const std::wstring& url) {
  DWORD size = 0;
  // Called without a buffer, so an existing entry normally fails with "insufficient buffer". That
  // error therefore counts as found, and other errors as absent.
  if (GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size)) return true;
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// Cookie entries of the cache's index, where the system keeps lasting cookies.
int CookieEntries() {
  std::vector<BYTE> buffer(8192);
  auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  DWORD size = DWORD(buffer.size());
  HANDLE find = FindFirstUrlCacheEntryW(L"Cookie:", entry, &size);
  if (!find) return 0;
  int count = 0;
  do {
    if (entry->CacheEntryType & COOKIE_CACHE_ENTRY) ++count;
    // The call overwrites size with the length of the entry it returned, so the full capacity must
    // be restored before the next one.
    size = DWORD(buffer.size());
  } while (FindNextUrlCacheEntryW(find, entry, &size));
  FindCloseUrlCache(find);
  return count;
}

// An entry the way the system caches a download (NORMAL_CACHE_ENTRY) or
// keeps a lasting cookie (COOKIE_CACHE_ENTRY, "Cookie:user@host/path").
void CacheFile(const std::wstring& url, DWORD type = NORMAL_CACHE_ENTRY) {
  // The system chooses the file name, the file is written there, and only then is the entry
  // committed to the index. A failed ASSERT leaves just this function, so callers check the result
  // themselves.
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(CreateUrlCacheEntryW(url.c_str(), 0, L"txt", path, 0));
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "page", 4, &written, nullptr);
  CloseHandle(file);
  FILETIME none{};
  ASSERT_TRUE(CommitUrlCacheEntryW(url.c_str(), path, none, none, type, nullptr, 0, nullptr, nullptr));
}

TEST(BrowserSystemState, CleanUpEmptiesTheCacheAndKeepsCookies) {
  // Two hosts, so that emptying the cache for only one of them would fail the test.
  const std::wstring page = L"http://127.0.0.1/cached/page.html", script = L"http://127.0.0.2/cached/game.js";
  CacheFile(page);
  CacheFile(script);
  ASSERT_TRUE(CacheHas(page));
  CacheFile(L"Cookie:player@127.0.0.1/", COOKIE_CACHE_ENTRY);
  const int cookies = CookieEntries();
  // Without at least one cookie the comparison after the clean-up would pass as 0 == 0.
  ASSERT_GT(cookies, 0);

  std::string why;
  ASSERT_TRUE(mshtml::ClearUrlCache(&why)) << why;
  EXPECT_FALSE(CacheHas(page));
  EXPECT_FALSE(CacheHas(script));
  EXPECT_EQ(CookieEntries(), cookies);
  // And again, with nothing left to delete.
  EXPECT_TRUE(mshtml::ClearUrlCache(&why)) << why;
}

// CWebBrowser over the control, as an owner uses it: events through the
// owner's event-sink table.
TEST(WebBrowser, OwnersAreAskedAboutNavigationsAndMayCancelThem) {
  LoopbackServer server;
  fw::Window owner;
  ASSERT_TRUE(owner.CreateEx(0, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, fw::Rect{0, 0, 400, 300}, nullptr));
  std::vector<std::string> asked;
  // The sink is keyed by the child's id, so 170 must be the id given to Create below. It is set
  // first so that no question is missed.
  owner.SetEventSink(170, kBeforeNavigate2, [&](fw::ChildEvent& ev) {
    asked.push_back(ev.url);
    // Only addresses that begin with the prefix are cancelled; the later "/login" address passes
    // and loads.
    ev.cancel = ev.url.find("client://loadgame|") == 0;
  });
  CWebBrowser browser;
  ASSERT_TRUE(browser.Create(WS_CHILD | WS_VISIBLE, fw::Rect{0, 0, 400, 300}, &owner, 170));
  browser.SetOptions({.contextMenu = false, .scrollBars = false, .silent = true});
  const std::string game = "client://loadgame|" + server.Url("/game");
  browser.Navigate(game.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
  // The owner must see the address unchanged, with its "|" and the web address after it.
  EXPECT_EQ(asked.front(), game);
  EXPECT_EQ(browser.GetLocationURL(), "");

  const std::string page = server.Url("/login");
  browser.Navigate(page.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !RequestFor(server.Requests(), "/login").empty(); }));
  EXPECT_EQ(asked.back(), page);
  EXPECT_FALSE(browser.CallPageFunction("ClientCallJs", {std::string("a")}));
  EXPECT_FALSE(browser.ShowsErrorPage());
}

// The launcher's way to a game: a watched address the top document goes to
// is handed to the owner and never loaded in the area.
TEST(WebBrowser, AWatchedAddressIsHandedToTheOwnerAndNotLoaded) {
  LoopbackServer server;
  fw::Window owner;
  ASSERT_TRUE(owner.CreateEx(0, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, fw::Rect{0, 0, 400, 300}, nullptr));
  CWebBrowser browser;
  ASSERT_TRUE(browser.Create(WS_CHILD | WS_VISIBLE, fw::Rect{0, 0, 400, 300}, &owner, 170));
  std::vector<std::string> followed;
  // The owner has no event sink here, so the watch alone must keep the address from loading.
  browser.WatchNavigations("/game.html", [&](const std::string& url) { followed.push_back(url); });
  const std::string game = server.Url("/game.html");
  browser.Navigate(game.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !followed.empty(); }));
  EXPECT_EQ(followed, std::vector<std::string>{game});
  // A later address that is not watched loads; the watched one never did.
  const std::string page = server.Url("/login");
  browser.Navigate(page.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !RequestFor(server.Requests(), "/login").empty(); }));
  // Checked only after the later "/login" request arrived, which gives a wrongly started load of
  // the watched address time to show up.
  EXPECT_EQ(RequestFor(server.Requests(), "/game.html"), "");
  EXPECT_EQ(followed.size(), 1u);
}

}  // namespace
