// lint on broken skins: each row is the demo skin with one mistake, and the
// exact findings the operator must see for it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>

#include "platform/text.h"
#include "tests/support/testsupport.h"
#include "tools/lint.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A copy of the demo skin that a row breaks.
class Skin {
 public:
  // The constructor body copies into m_dir, which is already built by then. Each Skin has its own
  // copy, so a row may delete or overwrite files without touching the demo skin in the source
  // tree.
  Skin() { fs::copy(testsupport::SourceDir() + "/demo/skin", m_dir.path(), fs::copy_options::recursive); }
  std::string Dir() const { return m_dir.path(); }
  // Names are relative to config/, so "old/main2.png" means config/old/main2.png inside the copy.
  std::string File(const std::string& name) const { return m_dir / ("config/" + name); }
  // Replaces one text of cg.txt (bytes as stored: GBK, CR LF).
  void Replace(const std::string& from, const std::string& to) const {
    std::string text = ReadFile(File("cg.txt"));
    // Only the first match is replaced, and it may lie in the middle of a longer key or value. A
    // row must therefore pass text whose first occurrence is the intended one; several rows span
    // lines with \r\n to pin down one section.
    const auto at = text.find(from);
    // Stops before replace() is called with npos, which would throw. The assertion leaves only
    // this function: the file stays as it was, the row's remaining steps still run, and the test
    // is marked failed.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(File("cg.txt"), text);
  }
  // Saves cg.txt in UTF-8 with every non-ASCII character made "x", then
  // with `title` (UTF-8) as the title and `prefix` (bytes) before it all.
  void SaveAsUtf8(const std::string& title, const std::string& prefix = "") const {
    // Converting to UTF-8 first matters, because the second byte of a GBK character can be below
    // 0x80 and would pass for ASCII. In UTF-8 each non-ASCII character has one byte from 0xC0 up
    // and the rest in 0x80 to 0xBF, which are dropped, so three bytes E6 A2 A6 become a single
    // "x".
    std::string ascii;
    for (unsigned char c : fw::GbkToUtf8(ReadFile(File("cg.txt")))) {
      if (c < 0x80) ascii += char(c);
      else if (c >= 0xC0) ascii += 'x';  // the lead byte of a character
    }
    // The leading newline ties the match to the start of a line, so a longer key that ends in
    // "title=" is not taken.
    const auto at = ascii.find("\ntitle=");
    ASSERT_NE(at, std::string::npos);
    // "\ntitle=" is 7 characters, so the value starts at at + 7 and runs up to the next CR. With
    // at = 100 and the CR at 116, the 9 characters from 107 on are replaced. After this the title
    // is the only place that can hold non-ASCII text, which is why the expected findings can name
    // one line.
    ascii.replace(at + 7, ascii.find('\r', at) - at - 7, title);
    WriteFile(File("cg.txt"), prefix + ascii);
  }
  // Makes the named picture `dx` pixels wider, with the old one at its left.
  void Widen(const std::string& name, int dx) const {
    // Cairo returns a surface object even when loading fails, so the status is tested, not the
    // pointer.
    cairo_surface_t* old = cairo_image_surface_create_from_png(File(name).c_str());
    ASSERT_EQ(cairo_surface_status(old), CAIRO_STATUS_SUCCESS);
    // A new ARGB32 surface starts fully transparent, so the added columns at the right stay
    // transparent after the old picture is painted at 0,0.
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(old) + dx,
                                                       cairo_image_surface_get_height(old));
    cairo_t* cr = cairo_create(wide);
    cairo_set_source_surface(cr, old, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Writing over the source file is fine here, since its pixels were already decoded into
    // memory.
    ASSERT_EQ(cairo_surface_write_to_png(wide, File(name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(wide);
    cairo_surface_destroy(old);
  }

 private:
  TempDir m_dir{"lint"};
};

// Accepts a skin folder or a packed client, as both go through the same Open. Findings keep the
// order in which Lint returns them. If opening fails, the result is empty like that of a faultless
// skin, but the EXPECT has already failed the test with the loader's error.
std::vector<std::string> LintLines(const std::string& path) {
  std::string error;
  auto skin = pack::SkinPackage::Open(path, &error);
  EXPECT_TRUE(skin) << error;
  std::vector<std::string> lines;
  // EXPECT does not end the function, so a null skin must be kept from the dereference below.
  if (skin) {
    for (const auto& f : pack::Lint(*skin)) lines.push_back(pack::FormatFinding(f));
  }
  return lines;
}

struct Row {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters and
  // digits.
  const char* name;
  std::function<void(const Skin&)> breakIt;
  // A prefix may stop early where the rest of the wording is not under test, as for edgeImage3. An
  // empty list means the change must cause no finding at all.
  std::vector<std::string> expected;  // each a prefix of one finding, in order
};

// The geometry rows go just past an edge. The button moved to x=840 is 26 wide and ends at 866,
// beyond 858. The page area from y=206 with height 400 ends at 606, beyond 597. Three button
// states of height 26 from y=35 end at 35 + 78 + 2 = 115 with interval 1, exactly the sheet's
// height, and at 117 with interval 2.
std::vector<Row> Rows() {
  // Inserted \xD3 bytes come in even numbers, so they pair up as GBK characters and leave the text
  // after them correctly paired. For closeMsg, 58 new bytes before the 18 already there make 76,
  // over the 63 that fit.
  return {
      {"ByteOrderMark", [](const Skin& s) { WriteFile(s.File("cg.txt"), "\xEF\xBB\xBF" + ReadFile(s.File("cg.txt"))); },
       {"error: config/cg.txt: starts with a UTF-8 byte-order mark"}},
      // Encodings of the whole file. An even number of Chinese characters in
      // UTF-8 also pairs up as GBK byte by byte, so no single value gives it away.
      {"AsciiFile", [](const Skin& s) { s.SaveAsUtf8("Demo game"); }, {}},
      {"Utf8File", [](const Skin& s) { s.SaveAsUtf8("梦幻演示 微端"); },
       {"error: config/cg.txt: saved as UTF-8 (non-ASCII text from line 3), but the client reads GBK and would show "
        "every such text garbled; convert it: iconv -f UTF-8 -t GBK cg.txt > cg.gbk && mv cg.gbk cg.txt"}},
      {"Utf8FileWithByteOrderMark", [](const Skin& s) { s.SaveAsUtf8("梦幻演示 微端", "\xEF\xBB\xBF"); },
       {"error: config/cg.txt: starts with a UTF-8 byte-order mark",
        "error: config/cg.txt: saved as UTF-8 (non-ASCII text from line 3), but the client reads GBK and would show "
        "every such text garbled; convert it: sed '1s/^\\xEF\\xBB\\xBF//' cg.txt | iconv -f UTF-8 -t GBK > cg.gbk && "
        "mv cg.gbk cg.txt"}},
      {"InvalidGbk", [](const Skin& s) { s.Replace("closeMsg=", "closeMsg=\x80\xFF"); },
       {"error: global/closeMsg: not valid GBK (byte 1)"}},
      {"Utf8Text", [](const Skin& s) { s.Replace(fw::Utf8ToGbk("notityTitle=梦幻演示"), "notityTitle=梦幻演示"); },
       {"warning: global/notityTitle: reads as UTF-8"}},
      {"NotANumber", [](const Skin& s) { s.Replace("titlex= 30", "titlex= 3O"); },
       {"error: global/titlex: \"3O\" is not a whole number (the client reads 3)"}},
      {"CountAboveSections", [](const Skin& s) { s.Replace("menuCount=3", "menuCount=4"); },
       {"error: global/menuCount: 4 but [menu4] is missing"}},
      {"CountFarAboveSections", [](const Skin& s) { s.Replace("menuCount=3", "menuCount=300"); },
       {"error: global/menuCount: 300 but 297 sections ([menu4], [menu5], [menu6], ...) are missing"}},
      {"CountBeyondAnySkin", [](const Skin& s) { s.Replace("picCount=15", "picCount=2147483647"); },
       {"error: config/cg.txt: the client stops with \"装载ini文件失败: picCount=2147483647 超过上限 10000\""}},
      {"SectionAboveCount", [](const Skin& s) { s.Replace("menuCount=3", "menuCount=2"); },
       {"warning: global/menuCount: 2 but [menu3] is present"}},
      {"NoLinks", [](const Skin& s) { s.Replace("linkCount=3", "linkCount=0"); },
       {"error: global/linkCount: missing or below 1"}},
      {"LinkPictureMissing", [](const Skin& s) { fs::remove(s.File("3_d.png")); },
       {"error: link3/type: config/3_d.png is missing"}},
      {"LinkPictureNotPng", [](const Skin& s) { WriteFile(s.File("1_n.png"), "GIF89a not a png"); },
       {"error: link1/type: config/1_n.png is not a PNG picture"}},
      {"ButtonOutsidePicture", [](const Skin& s) { s.Replace("x=825", "x=840"); },
       {"error: link3/x: the button (840,175)-(866,199) reaches outside main1.png (858 x 597)"}},
      {"PageAreaOutsidePicture", [](const Skin& s) { s.Replace("height=324", "height=400"); },
       {"error: link2/x: the page area (306,206)-(838,606) reaches outside main1.png"}},
      {"PageAreaOverTransparency",
       [](const Skin& s) { s.Replace("x=306\r\ny=206\r\nwidth=532\r\nheight=324", "x=0\r\ny=0\r\nwidth=4\r\nheight=4"); },
       {"error: link2/x: the page area lies wholly over fully transparent pixels"}},
      {"ButtonStatesOutsideSheet",
       [](const Skin& s) { s.Replace("x=0\r\ny=35\r\nwidth=28\r\nheight=26\r\ninterval=1", "x=0\r\ny=35\r\nwidth=28\r\nheight=26\r\ninterval=2"); },
       {"error: gamePic9/y: its three button states (normal, pressed, hover, 2 apart) reach (28,117), outside style.png (228 x 115)"}},
      {"EdgeImageOutOfRange", [](const Skin& s) { s.Replace("edgeImage3=3", "edgeImage3=16"); },
       {"error: global/edgeImage3: "}},
      {"ButtonImageOutOfRange", [](const Skin& s) { s.Replace("image=12", "image=0"); },
       {"error: gamebutton4/image: 0 names no [gamePicN] (picCount=15)"}},
      {"MenuBeatsButton", [](const Skin& s) { s.Replace("shortCut=5", "shortCut=9"); },
       {"warning: menu1/shortCut: F9 is also on gamebutton6; a menu entry beats a button"}},
      {"TextTooLong", [](const Skin& s) { s.Replace("closeMsg=", "closeMsg=" + std::string(58, '\xD3')); },
       {"warning: global/closeMsg: 76 bytes in GBK, the field holds 63"}},
      {"ErrorTextTooLong", [](const Skin& s) { s.Replace("closeMsg=", "errorMsg=" + std::string(140, '\xD3') + "\r\nretryTitle=" + std::string(12, 'r') + "\r\ncloseMsg="); },
       {"warning: global/errorMsg: 140 bytes in GBK, the field holds 127"}},
      {"PageAreaNotWeb", [](const Skin& s) { s.Replace("url=http://127.0.0.1:8765/login.html", "url=ftp://127.0.0.1/login.html"); },
       {"error: link2/url: \"ftp://127.0.0.1/login.html\" is not an http or https address"}},
      {"ButtonNotWeb", [](const Skin& s) { s.Replace("url=http://127.0.0.1:8765/forum.html", "url=forum.html"); },
       {"error: gamebutton9/url: \"forum.html\" is not an http or https address"}},
      {"FirstUrlNotWeb", [](const Skin& s) { s.Replace("firstUrl=", "firstUrl=file:///game.html"); },
       {"error: global/firstUrl: \"file:///game.html\" is not an http or https address",
        "warning: global/firstUrl: set, so the launcher never shows and the update check it starts never runs",
        "warning: config/1_d.png: not used", "warning: config/1_n.png: not used", "warning: config/3_d.png: not used",
        "warning: config/3_n.png: not used"}},
      {"FirstUrlNeedsNoLinkPictures",
       [](const Skin& s) {
         // Inserting after the key sets the whole value, because the demo skin leaves firstUrl
         // empty. With it set, leftover update settings and link pictures would each bring a
         // warning, as the FirstUrlNotWeb row shows, so the next steps remove both.
         s.Replace("firstUrl=", "firstUrl=http://127.0.0.1:8765/game.html");
         s.Replace("server=127.0.0.1\r\nport=8765\r\nversionUrl=/update/version.txt\r\nexeUrl=/update/Launcher\r\n", "");
         // Renaming the key drops the setting without having to spell out its value here. The
         // empty expectation also shows that an unknown key causes no finding.
         s.Replace("updateKey=", "x=");
         for (const char* f : {"1_n.png", "1_d.png", "3_n.png", "3_d.png"}) fs::remove(s.File(f));
       },
       {}},
      {"PartialUpdate", [](const Skin& s) { s.Replace("exeUrl=/update/Launcher\r\n", ""); },
       {"error: global/exeUrl: missing while server, port, versionUrl, updateKey are set"}},
      {"UpdateOverHttps", [](const Skin& s) { s.Replace("server=127.0.0.1", "server=https://127.0.0.1"); },
       {"error: global/server: \"https://127.0.0.1\" is not a host name"}},
      {"UpdateKeyNotMinisign", [](const Skin& s) { s.Replace("updateKey=RWS", "updateKey=RWX"); },
       {"error: global/updateKey: not a minisign public key"}},
      {"VersionNotMainMinor", [](const Skin& s) { s.Replace("version=1.00", "version=1.0.2"); },
       {"error: global/version: \"1.0.2\" is not main.minor"}},
      {"UnusedFile", [](const Skin& s) {
         fs::create_directories(s.File("old"));
         // The content is a valid picture, so the finding can come only from the file being
         // unused. It also shows that subfolders are searched.
         WriteFile(s.File("old/main2.png"), ReadFile(s.File("main1.png")));
       },
       {"warning: config/old/main2.png: not used by the client"}},
      {"SheetLargerThanNeeded", [](const Skin& s) { s.Widen("style.png", 12); },
       {"warning: config/style.png: 240 x 115 but the pictures use only 228 x 115"}},
  };
}

class LintRows : public ::testing::TestWithParam<Row> {};

// Each row runs as its own test on a fresh copy: break it, lint it, then compare the number of
// findings and each one in order. Comparing the number is what catches extra findings.
TEST_P(LintRows, ReportsTheMistakeAndNothingElse) {
  const Row& row = GetParam();
  Skin skin;
  row.breakIt(skin);
  const std::vector<std::string> lines = LintLines(skin.Dir());
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // Must be an ASSERT, because the loop below indexes row.expected by the positions of lines.
  ASSERT_EQ(lines.size(), row.expected.size()) << all;
  // rfind with position 0 can match only at the very start, so this tests for a prefix; the
  // expected text further inside a finding does not count.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(row.expected[i], 0), 0u) << all;
}

// The generator turns a row's name into the last part of the test name, as in
// BrokenSkins/LintRows.ReportsTheMistakeAndNothingElse/NoLinks.
INSTANTIATE_TEST_SUITE_P(BrokenSkins, LintRows, ::testing::ValuesIn(Rows()),
                         [](const auto& testRow) { return std::string(testRow.param.name); });

// The baseline for the table above: a row can expect only its own mistake's findings because the
// unbroken skin has none. Comparing with an empty vector, rather than asking whether it is empty,
// prints any findings on failure.
TEST(Lint, DemoSkinIsCleanAsFolderAndAsPackedClient) {
  EXPECT_EQ(LintLines(testsupport::SourceDir() + "/demo/skin"), std::vector<std::string>{});
  TempDir dir("lint-packed");
  testsupport::WritePacked(dir / "Launcher", ReadFile(testsupport::LauncherBinary()), testsupport::DemoSkinEntries());
  EXPECT_EQ(LintLines(dir / "Launcher"), std::vector<std::string>{});
}

TEST(Lint, LoaderMessagesBecomeFindingsInsteadOfMessageBoxes) {
  // Must exist before the package is opened, so that a box shown while loading would be recorded.
  testsupport::MessageBoxRecorder boxes;
  TempDir dir("lint-empty");
  // A package without cg.txt: the client would show a box; lint says it.
  testsupport::WritePacked(dir / "Launcher", ReadFile(testsupport::LauncherBinary()), {{"config/logo.png", "x", true}});
  // LintLines also expects Open to succeed, so the missing cg.txt has to arrive as a finding and
  // not as an open error. The one-byte logo.png adds no finding of its own.
  EXPECT_EQ(LintLines(dir / "Launcher"),
            std::vector<std::string>{"error: config/cg.txt: missing: the client stops with \"读取ini文件失败\""});
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
