// The configuration loader: the INI dialect, value reading, defaults, record
// lists, field widths and its two failure messages.
#include <gtest/gtest.h>

#include "package/launcherconfig.h"
#include "package/packedversion.h"
#include "package/startupmessage.h"
#include "platform/text.h"
#include "tests/support/testsupport.h"

using testsupport::MessageBoxRecorder;
using testsupport::TempDir;

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  TempDir dir{"config"};
  MessageBoxRecorder boxes;
  std::unique_ptr<LauncherConfig> config;

  int packages = 0;

  // Packs `entries` onto a real executable and opens it as the package. Each
  // package is a new file: Windows lets nobody overwrite one that is open.
  void OpenPackage(const std::vector<pack::ZipEntry>& entries) {
    const std::string exe = dir / ("exe" + std::to_string(++packages));
    testsupport::WritePacked(exe, testsupport::ReadFile(testsupport::LauncherBinary()), entries);
    config = std::make_unique<LauncherConfig>();
    ASSERT_TRUE(config->GetArchive().OpenFile(exe));
  }
  // Loads `text` (bytes as written in cg.txt) and parses it.
  bool Load(const std::string& text) {
    OpenPackage({{"config/cg.txt", text, true}});
    EXPECT_TRUE(config->LoadIni("config/cg.txt"));
    return config->Parse();
  }
};

TEST_F(ConfigTest, DemoPackageYieldsItsRecords) {
  OpenPackage(testsupport::DemoSkinEntries());
  ASSERT_TRUE(config->LoadIni("config/cg.txt"));
  ASSERT_TRUE(config->Parse());
  const GlobalConfig& g = config->GetGlobal();
  EXPECT_EQ(config->GetGameHeader(), "client://loadgame|");
  EXPECT_EQ(g.titlex, 30);  // written "titlex= 30"
  EXPECT_EQ(config->GetGameButtons().size(), 10u);  // written "gameButtonCount =10"
  EXPECT_EQ(g.loginCenterColor, 12492);
  EXPECT_EQ(g.titleColor, 16777215);
  EXPECT_EQ(g.title, "梦幻演示 微端");
  EXPECT_EQ(g.closeMsg, "确定要退出游戏吗？");
  EXPECT_EQ(g.port, 8765);
  EXPECT_EQ(g.version, "1.00");
  EXPECT_TRUE(g.firstUrl.empty());

  ASSERT_EQ(config->GetLinks().size(), 3u);
  const ButtonConfig& minimize = config->GetLinks()[0];
  const ButtonConfig& page = config->GetLinks()[1];
  const ButtonConfig& close = config->GetLinks()[2];
  EXPECT_EQ((std::vector<int>{minimize.type, minimize.x, minimize.y}), (std::vector<int>{2, 800, 168}));
  EXPECT_EQ((std::vector<int>{page.type, page.x, page.y, page.width, page.height}),
            (std::vector<int>{4, 306, 206, 532, 324}));
  EXPECT_EQ((std::vector<int>{close.type, close.x, close.y}), (std::vector<int>{3, 825, 175}));
  EXPECT_EQ(minimize.url, "_blank");

  ASSERT_EQ(config->GetMenus().size(), 3u);
  EXPECT_EQ(config->GetMenus()[0].title, "重新登陆(F5)");
  EXPECT_EQ(config->GetMenus()[0].shortCut, 5);
  EXPECT_EQ(config->GetMenus()[1].title, "清理");
  EXPECT_EQ(config->GetMenus()[2].type, 3);
  EXPECT_EQ(config->GetMenus()[2].shortCut, 11);

  bool bossOnF9 = false;
  for (const GameButton& b : config->GetGameButtons()) bossOnF9 |= b.type == 8 && b.shortCut == 9;
  EXPECT_TRUE(bossOnF9);
  EXPECT_EQ(config->GetEdgeImages(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(config->GetInt("global", "delay", -1), 3);
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ConfigTest, IntegersReadTheWayAtoiDoes) {
  ASSERT_TRUE(Load("[global]\nlinkCount=1\n[t]\nneg=-28\nempty=\nmixed=80abc\nplus=  +7\nletters=abc\n"
                   "hex=0x10\nspace = 3 \n"));
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"neg", -28}, {"empty", 0}, {"mixed", 80}, {"plus", 7},  {"letters", 0},
               {"hex", 0}, {"space", 3}, {"absent", 55}};
  for (const auto& c : cases) EXPECT_EQ(config->GetInt("t", c.key, 55), c.expected) << c.key;
  EXPECT_EQ(config->GetInt("nosection", "neg", -9), -9);
  EXPECT_STREQ(config->GetString("t", "empty", "dflt"), "");
  EXPECT_STREQ(config->GetString("t", "absent", "dflt"), "dflt");
}

TEST_F(ConfigTest, DefaultsOfAbsentKeysAndSections) {
  ASSERT_TRUE(Load("[global]\nlinkCount=2\npicCount=3\ngameButtonCount=1\nmenuCount=1\nedgeImage1=4\n"
                   "[link1]\nx=5\n[gamePic1]\nx=1\ny=2\nwidth=3\nheight=4\n[gamePic3]\nwidth=9\n"));
  const GlobalConfig& g = config->GetGlobal();
  EXPECT_EQ(g.minGameWidth, 800);
  EXPECT_EQ(g.minGameHeight, 600);
  EXPECT_EQ(g.port, 80);
  EXPECT_EQ(g.titleColor, 16777215);
  EXPECT_EQ(g.loginCenterColor, 16777215);
  EXPECT_EQ(config->GetEdgeImages(), (std::vector<std::int32_t>{4, 9, 9, 9, 9, 9, 9, 9}));

  ASSERT_EQ(config->GetLinks().size(), 2u);  // [link2] is missing and still a record
  EXPECT_EQ(config->GetLinks()[0].x, 5);
  EXPECT_EQ(config->GetLinks()[0].url, "_blank");
  EXPECT_EQ(config->GetLinks()[1].url, "_blank");

  ASSERT_EQ(config->GetPics().size(), 3u);
  const PicConfig& second = config->GetPics()[1];
  EXPECT_EQ((std::vector<int>{second.x, second.y, second.width, second.height, second.interval, second.count}),
            (std::vector<int>(6, 0)));
  EXPECT_EQ(config->GetPics()[2].width, 9);

  ASSERT_EQ(config->GetGameButtons().size(), 1u);
  EXPECT_EQ(config->GetGameButtons()[0].color, 16777215);
  EXPECT_EQ(config->GetGameButtons()[0].url, "");
  ASSERT_EQ(config->GetMenus().size(), 1u);
  EXPECT_EQ(config->GetMenus()[0].title, "");
}

TEST_F(ConfigTest, EmptyValueIsZeroNotTheDefault) {
  ASSERT_TRUE(Load("[global]\nlinkCount=1\nminGameWidth=\nport=\n"));
  EXPECT_EQ(config->GetGlobal().minGameWidth, 0);
  EXPECT_EQ(config->GetGlobal().port, 0);
}

TEST_F(ConfigTest, DialectOfTheIniText) {
  ASSERT_TRUE(Load("; comment line\r\n  # another = comment\r\n[Global]\r\nLINKCOUNT = 1\r\n"
                   "notifyTitle=wrong key\r\ntitle=first\r\ntitle=  last value  \r\n"
                   "[GAMEBUTTON1]\r\ncolor=255\r\n[global]\r\ngameButtonCount=1\r\n"));
  EXPECT_EQ(config->GetLinks().size(), 1u);
  EXPECT_EQ(config->GetGlobal().title, "last value");
  EXPECT_EQ(config->GetGlobal().notityTitle, "");  // only the key notityTitle counts
  ASSERT_EQ(config->GetGameButtons().size(), 1u);
  EXPECT_EQ(config->GetGameButtons()[0].color, 255);
  EXPECT_EQ(config->GetInt("global", "#", 7), 7);
}

TEST_F(ConfigTest, ByteOrderMarkStaysPartOfTheFirstLine) {
  // The first line is no section header, so linkCount lands outside [global].
  EXPECT_FALSE(Load("\xEF\xBB\xBF[global]\nlinkCount=1\n"));
  // And no comment: with a key on it, that key exists (with the mark in its name).
  EXPECT_TRUE(Load("\xEF\xBB\xBF;x=1\n[global]\nlinkCount=1\n"));
  EXPECT_EQ(config->GetInt("", "\xEF\xBB\xBF;x", 0), 1);
}

TEST_F(ConfigTest, NoLinkMeansNoConfigurationAndNoMessage) {
  for (const char* text : {"[global]\nlinkCount=0\nmenuCount=2\n", "[global]\nmenuCount=2\n", "[global]\nlinkCount=-1\n",
                           "[global]\nlinkCount=abc\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Load(text));
    EXPECT_TRUE(config->GetMenus().empty());  // nothing after the links is read
  }
  EXPECT_TRUE(boxes.calls.empty());
}

// A count is a loop and a list that long: over the limit the configuration
// is refused with a message naming the key, its value and the limit.
TEST_F(ConfigTest, CountsOverTheLimitAreRefusedWithAMessage) {
  const struct {
    const char* text;
    bool loads;
    const char* message;  // empty: no message box
  } rows[] = {
      {"linkCount=10000\nmenuCount=10000\npicCount=10000\ngameButtonCount=10000", true, ""},
      {"linkCount=10001", false, "装载ini文件失败: linkCount=10001 超过上限 10000"},
      {"linkCount=2147483647", false, "装载ini文件失败: linkCount=2147483647 超过上限 10000"},
      {"linkCount=1\nmenuCount=100000", false, "装载ini文件失败: menuCount=100000 超过上限 10000"},
      {"linkCount=1\npicCount=2147483647", false, "装载ini文件失败: picCount=2147483647 超过上限 10000"},
      {"linkCount=1\ngameButtonCount=4294967295", true, ""},  // wraps to -1: no sections
      {"linkCount=1\ngameButtonCount=2147483647", false, "装载ini文件失败: gameButtonCount=2147483647 超过上限 10000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    boxes.calls.clear();
    EXPECT_EQ(Load(std::string("[global]\n") + row.text + "\n"), row.loads);
    if (*row.message) {
      ASSERT_EQ(boxes.calls.size(), 1u);
      EXPECT_EQ(boxes.calls[0].text, row.message);
      EXPECT_EQ(boxes.calls[0].caption, "启动失败");
      EXPECT_TRUE(config->GetLinks().empty());  // refused before any record
    } else {
      EXPECT_TRUE(boxes.calls.empty());
    }
  }
  EXPECT_EQ(config->GetGameButtons().size(), 0u);
}

TEST_F(ConfigTest, TextOverTheLimitIsRefusedWithAMessage) {
  const std::string head = "[global]\nlinkCount=1\n";
  OpenPackage({{"config/cg.txt", head + std::string(LauncherConfig::kMaxTextBytes - head.size(), ';'), true}});
  EXPECT_TRUE(config->LoadIni("config/cg.txt"));
  OpenPackage({{"config/cg.txt", head + std::string(LauncherConfig::kMaxTextBytes - head.size() + 1, ';'), true}});
  EXPECT_FALSE(config->LoadIni("config/cg.txt"));
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "读取ini文件失败: config/cg.txt 解压后超过上限 4 MB");
}

TEST_F(ConfigTest, TextsAreCutToTheirFieldOnCharacterBoundaries) {
  const std::string zhong = fw::Utf8ToGbk("中");  // two bytes
  ASSERT_EQ(zhong.size(), 2u);
  ASSERT_TRUE(Load("[global]\nlinkCount=1\ngameButtonCount=1\ntitle=" + std::string(200, 't') + "\nserver=" +
                   std::string(62, 's') + zhong + "\n[gamebutton1]\ntitle=" + std::string(30, 'a') + zhong +
                   "\ntips=" + std::string(40, 'p') + "\nurl=" + std::string(300, 'u') + "\n[link1]\nurl=" +
                   std::string(256, 'l') + "\n"));
  const GlobalConfig& g = config->GetGlobal();
  EXPECT_EQ(g.title, std::string(127, 't'));
  EXPECT_EQ(g.server, std::string(62, 's'));  // the whole character does not fit in 63
  const GameButton& b = config->GetGameButtons()[0];
  EXPECT_EQ(b.title, std::string(30, 'a'));
  EXPECT_EQ(b.tips, std::string(31, 'p'));
  EXPECT_EQ(b.url, std::string(255, 'u'));
  EXPECT_EQ(config->GetLinks()[0].url, std::string(255, 'l'));

  // Cut in the file's bytes, then held as UTF-8: 63 characters fit 127 GBK
  // bytes (cut after decoding, 42 would).
  std::string gbk, expected;
  for (int i = 0; i < 64; ++i) gbk += zhong;
  for (int i = 0; i < 63; ++i) expected += "中";
  ASSERT_TRUE(Load("[global]\nlinkCount=1\ntitle=" + gbk + "\n"));
  EXPECT_EQ(config->GetGlobal().title, expected);
}

// The error page's texts: a default of their own when absent, so no skin
// needs them; when present, read and cut like every other text.
TEST_F(ConfigTest, ErrorPageTextsHaveDefaultsAndOverride) {
  ASSERT_TRUE(Load("[global]\nlinkCount=1\n"));
  const ErrorPage& defaults = config->GetGlobal().errorPage;
  EXPECT_EQ(defaults.title, "页面无法打开");
  EXPECT_EQ(defaults.loadFailed,
            "无法连接到服务器，请检查网络连接。客户端会自动重试，也可以点击下面的按钮立即重试。");
  EXPECT_EQ(defaults.processGone, "页面意外停止运行，请点击下面的按钮重新载入。");
  EXPECT_EQ(defaults.retry, "重试");

  const std::string zhong = fw::Utf8ToGbk("中");
  ASSERT_TRUE(Load("[global]\nlinkCount=1\nerrorTitle=" + fw::Utf8ToGbk("断线了") + "\nerrorMsg=" +
                   std::string(200, 'm') + "\ncrashMsg=\nretryTitle=" + std::string(30, 'r') + zhong + "\n"));
  const ErrorPage& set = config->GetGlobal().errorPage;
  EXPECT_EQ(set.title, "断线了");
  EXPECT_EQ(set.loadFailed, std::string(127, 'm'));
  EXPECT_EQ(set.processGone, "");  // present and empty: empty, as for every key
  EXPECT_EQ(set.retry, std::string(30, 'r'));
}

TEST_F(ConfigTest, MissingTextShowsReadFailure) {
  OpenPackage({{"config/other.txt", "[global]\nlinkCount=1\n", true}});
  EXPECT_FALSE(config->LoadIni("config/cg.txt"));
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "读取ini文件失败");
  EXPECT_EQ(boxes.calls[0].caption, "启动失败");
}

TEST_F(ConfigTest, UpdateKeyIsReadFromGlobal) {
  ASSERT_TRUE(Load("[global]\nlinkCount=1\nupdateKey = RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n"));
  EXPECT_EQ(config->GetGlobal().updateKey, "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
}

// Another client's version, read as its own start-up would read it, and
// quietly: the update worker asks on its own thread while windows run.
TEST(PackedVersionTest, ReadLikeStartUpWithoutAWord) {
  TempDir dir{"packed-version"};
  const std::string client = testsupport::ReadFile(testsupport::LauncherBinary());
  const struct {
    const char* name;
    std::string image;
    std::vector<pack::ZipEntry> entries;  // none: nothing appended
    std::optional<std::string> version;
  } cases[] = {
      {"configured", client, {{"config/cg.txt", "[global]\r\nversion = 1.10\r\nlinkCount=0\r\n"}}, "1.10"},
      {"cut to its field", client, {{"config/cg.txt", "[global]\nversion=" + std::string(80, '9') + "\n"}},
       std::string(63, '9')},
      {"no version key", client, {{"config/cg.txt", "[global]\ntitle=x\n"}}, ""},
      // Start-up keeps the mark in the first line, so [global] is not a section there.
      {"byte-order mark", client, {{"config/cg.txt", "\xEF\xBB\xBF[global]\nversion=1.10\n"}}, ""},
      {"no cg.txt", client, {{"config/main1.png", "png"}}, std::nullopt},
      {"no package", client, {}, std::nullopt},
      {"a script with a ZIP behind it", "#!/bin/sh\nexit 1\n", {{"config/cg.txt", "[global]\nversion=1.10\n"}},
       std::nullopt},
  };
  std::vector<std::string> said;
  app::StartupMessageCapture capture([&](std::string_view text) { said.emplace_back(text); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.entries.empty()) testsupport::WriteFile(path, c.image);
    else testsupport::WritePacked(path, c.image, c.entries);
    EXPECT_EQ(ReadPackedVersion(path), c.version);
  }
  EXPECT_EQ(ReadPackedVersion(dir / "missing"), std::nullopt);
  EXPECT_EQ(said, std::vector<std::string>{});
}

}  // namespace
