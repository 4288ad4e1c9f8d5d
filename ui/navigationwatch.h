#pragma once
// Which navigations to watched addresses a browser's own document made,
// without the engine. The engine asks about every navigation (the top
// document's and every frame's) the same way and does not say whose it is;
// only the top document's loads report their address afterwards. So an
// address asked about is a candidate, and it counts when the top document's
// own load names it, or when a document of the top document's site said
// beforehand (through the host bridge, whose origin the engine sets) that
// it follows a link there. A frame of another site can do neither.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

class NavigationWatch {
 public:
  explicit NavigationWatch(std::string marker) : m_marker(std::move(marker)) {}

  // Watched addresses contain the marker ("" is in every address).
  const std::string& Marker() const { return m_marker; }
  bool Watches(std::string_view url) const { return url.find(m_marker) != std::string_view::npos; }

  // A navigation of the top document or a frame is about to start: true
  // when it counts now (a frame of the top document's site announced it).
  bool OnNavigation(std::string_view url);
  // For an engine that says whose navigation it is about to make: the top
  // document's own counts at once, a frame's only when it was announced.
  // Neither leaves a candidate behind, so the top document's later load
  // events cannot count it a second time.
  bool OnTopNavigation(std::string_view url);
  bool OnFrameNavigation(std::string_view url);
  // A frame of the top document's site follows a link to `url`.
  void OnFrameFollows(std::string_view url);
  // The top document's own load is at `url` (started, redirected,
  // committed, moved within the page, or failed there): true when it is a
  // candidate, which counts once.
  bool OnTopDocumentAt(std::string_view url);
  // A new top document: what its predecessor's frames announced is void.
  void OnTopCommitted() { m_announced.clear(); }

 private:
  static constexpr std::size_t kKept = 8;  // recent enough for the events that follow
  std::string m_marker;
  std::deque<std::string> m_candidates;
  std::deque<std::string> m_announced;
};
