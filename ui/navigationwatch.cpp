/*
 * Matches navigation addresses against two short lists, candidates and announcements. A match
 * consumes its entry, so one entry counts once. Addresses are compared as exact text.
 */
#include "ui/navigationwatch.h"

#include <algorithm>

namespace {

// Duplicates stay as separate entries. With `kept` at 8, a ninth address pushes out the oldest.
void Keep(std::deque<std::string>& list, std::string_view url, std::size_t kept) {
  list.emplace_back(url);
  if (list.size() > kept) list.pop_front();
}

// Removes `url` from `list`; true when it was there.
bool Take(std::deque<std::string>& list, std::string_view url) {
  const auto it = std::find(list.begin(), list.end(), url);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

bool NavigationWatch::OnNavigation(std::string_view url) {
  if (!Watches(url)) return false;
  // An announced address counts here and leaves no candidate, so the top document's load cannot
  // count it again.
  if (Take(m_announced, url)) return true;
  Keep(m_candidates, url, kKept);
  return false;
}

bool NavigationWatch::OnTopNavigation(std::string_view url) {
  if (!Watches(url)) return false;
  Take(m_candidates, url);  // an earlier candidate of the same address is this one
  return true;
}

bool NavigationWatch::OnFrameNavigation(std::string_view url) { return Watches(url) && Take(m_announced, url); }

void NavigationWatch::OnFrameFollows(std::string_view url) {
  if (Watches(url)) Keep(m_announced, url, kKept);
}

bool NavigationWatch::OnTopDocumentAt(std::string_view url) { return Take(m_candidates, url); }
