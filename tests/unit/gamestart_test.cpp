// Which addresses start the game and where the game opens.
#include "launcher/gamestart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameStart, HeaderCutAtTheStartKeptFurtherInAndOnlyWebAddressesOpen) {
  const std::string header = "client://loadgame|";
  struct Case {
    std::string address;
    bool starts;
    std::string game;  // empty: refused
  } cases[] = {
      {"client://loadgame|http://127.0.0.1/game.html?a=1", true, "http://127.0.0.1/game.html?a=1"},
      {"client://loadgame|HTTPS://s1.game.example.com/", true, "HTTPS://s1.game.example.com/"},
      {"http://127.0.0.1/game.html#client://loadgame|", true, "http://127.0.0.1/game.html#client://loadgame|"},
      {"http://127.0.0.1/login.html", false, ""},
      {"CLIENT://LOADGAME|http://127.0.0.1/", false, ""},
      {"client://loadgame|file:///etc/passwd", true, ""},
      {"client://loadgame|javascript:alert(1)", true, ""},
      {"client://loadgame|", true, ""},
      {"client://loadgame|client://loadgame|http://127.0.0.1/", true, ""},  // cut once
      {"about:blank#client://loadgame|", true, ""},
      {"data:text/html,client://loadgame|http://127.0.0.1/", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const gamestart::Decision d = gamestart::Decide(c.address, header);
    EXPECT_EQ(d.starts, c.starts);
    EXPECT_EQ(d.gameUrl, c.game);
    // A refused start says why; a start or a plain address has nothing to say.
    EXPECT_EQ(!d.refusal.empty(), c.starts && c.game.empty()) << d.refusal;
  }
}

TEST(GameStart, EmptyHeaderStartsOnEveryWebAddressAndRefusalsQuoteShortly) {
  EXPECT_EQ(gamestart::Decide("http://127.0.0.1/login.html", "").gameUrl, "http://127.0.0.1/login.html");
  const gamestart::Decision blank = gamestart::Decide("about:blank", "");
  EXPECT_TRUE(blank.starts);
  EXPECT_EQ(blank.refusal, "the game address \"about:blank\" is not an http or https address; the launcher stays open");
  const gamestart::Decision huge =
      gamestart::Decide("client://loadgame|data:," + std::string(100000, 'x'), "client://loadgame|");
  EXPECT_LT(huge.refusal.size(), 300u);
  EXPECT_NE(huge.refusal.find("data:,xxx"), std::string::npos);
}

}  // namespace
