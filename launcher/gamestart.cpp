/*
 * Sorts a followed address into three outcomes: no game start, a start with its address, or a
 * start refused with a reason.
 */
#include "launcher/gamestart.h"

#include "ui/site.h"

namespace gamestart {

Decision Decide(std::string_view address, std::string_view header) {
  Decision d;
  const std::size_t at = address.find(header);
  if (at == std::string_view::npos) return d;
  d.starts = true;
  const std::string_view game = at == 0 ? address.substr(header.size()) : address;
  if (site::IsWebAddress(game)) {
    d.gameUrl = game;
    return d;
  }
  // Addresses can be long (data, tokens): the reason quotes the start.
  constexpr std::size_t kQuoted = 120;
  const std::string quoted = game.size() > kQuoted ? std::string(game.substr(0, kQuoted)) + "..." : std::string(game);
  d.refusal = "the game address \"" + quoted + "\" is not an http or https address; the launcher stays open";
  return d;
}

}  // namespace gamestart
