#pragma once
// The game start address, without windows: whether an address the login
// page follows starts the game, and on which address the game opens.
#include <string>
#include <string_view>

namespace gamestart {

struct Decision {
  bool starts = false;  // the address contains the game header
  std::string gameUrl;  // where the game opens; empty when refused
  std::string refusal;  // why the game does not open there
};

// `address` starts the game when it contains `header` (case-sensitive; an
// empty header is in every address). A header that opens the address is
// cut off; one further in leaves the address whole. The game opens only on
// an http or https address: page script chooses it, and the game window
// gives it the host bridge.
Decision Decide(std::string_view address, std::string_view header);

}  // namespace gamestart
