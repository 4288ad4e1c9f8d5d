#pragma once
// The packaged configuration: "config/cg.txt" (an INI text in GBK) turned into
// fixed records, kept with the open package for the whole run. GBK is the
// file's format only: each text is cut on a GBK character boundary to its
// field width minus one, as the file counts, and held as UTF-8 from then on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION  // texts pass through as bytes of the system code page
#endif
#include <SimpleIni.h>

#include "package/packagearchive.h"
#include "package/configschema.h"
#include "platform/bitmap.h"
#include "ui/errorpage.h"

using cfg::kDefaultColor;

// The [global] values something reads. The file's frame keys (top, left,
// right, bottom, the six ...Image keys and htmlHeadHeight) are still valid
// and checked by lint, but nothing uses them: the frame is cut by the
// edgeImage keys.
struct GlobalConfig {
  int logx = 0, logy = 0;
  int titlex = 0, titley = 0, titleWidth = 0, titleHeight = 0;
  std::string title;
  std::string firstUrl;
  std::string notityTitle;  // the key really is spelt this way
  std::string notifyCloseTitle;
  std::string clearFlashTitle;
  std::string clearFlashMsg;
  std::string versionUrl;
  std::string exeUrl;
  int port = 80;
  std::string server;
  std::string version;
  std::string closeMsg;
  int titleColor = kDefaultColor;
  int loginCenterColor = kDefaultColor;
  int minGameWidth = 800;
  int minGameHeight = 600;
  std::string updateKey;  // minisign public key (base64 line) that signs updates
  // The client's page for a page that cannot be loaded or whose web process
  // ended: keys errorTitle, errorMsg, crashMsg and retryTitle, each with a
  // default of its own when absent (DefaultErrorTexts).
  ErrorPage errorPage;
};

struct ButtonConfig {  // [linkN]
  std::string url = "_blank";
  int x = 0, y = 0, width = 0, height = 0;
  int type = 0;
};

struct PicConfig {  // [gamePicN]: a rectangle of the sprite sheet
  int x = 0, y = 0, width = 0, height = 0, interval = 0, count = 0;
};

struct MenuConfig {  // [menuN]
  std::string title;
  int type = 0;
  int shortCut = 0;
};

struct GameButton {  // [gamebuttonN]
  int x = 0, y = 0;
  int type = 0;
  int image = 0;
  int color = kDefaultColor;
  int shortCut = 0;
  std::string title;
  std::string url;
  std::string tips;
};

// atoi: leading blanks, optional sign, digits up to the first other
// character; 0 without digits. Values beyond 32 bits wrap.
int AtoI(const char* text);

class LauncherConfig {
 public:
  using Ini = CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

  // The largest cg.txt loaded: the demo's is 2 KB, and thousands of
  // sections of a few lines still fit, while the INI library (which holds
  // the whole text and a node per line) stays within tens of megabytes.
  static constexpr std::uint64_t kMaxTextBytes = 4u << 20;
  static constexpr int kMaxSectionCount = cfg::kMaxSectionCount;

  LauncherConfig();

  // Loads the entry into the INI document. Failures, a text over
  // kMaxTextBytes included, are reported (caption "启动失败").
  bool LoadIni(const char* entryName);
  // Loads the bytes of a cg.txt as LoadIni does, reporting nothing.
  bool LoadIniText(const std::vector<unsigned char>& data);
  // Fills the records. False without a message when linkCount is below 1;
  // false after a message when a count is over kMaxSectionCount.
  bool Parse();
  // The first count key whose value is over kMaxSectionCount, or empty.
  std::string OversizedCount() const;
  // The reasons shown for a count or a picture over its limit (UTF-8).
  static std::string CountTooLargeText(std::string_view key, long long value);
  static std::string PictureTooLargeText(std::string_view entry, long long width, long long height);

  // A raw value as the file holds it (GBK), for checks of the file itself.
  const char* GetString(const char* section, const char* key, const char* defaultValue) const;
  int GetInt(const char* section, const char* key, int defaultValue) const;

  // [global] version, as Parse stores it (UTF-8); readable without Parse.
  std::string ConfiguredVersion() const;

  const GlobalConfig& GetGlobal() const { return m_global; }
  const std::vector<ButtonConfig>& GetLinks() const { return m_links; }
  const std::vector<PicConfig>& GetPics() const { return m_pics; }
  const std::vector<GameButton>& GetGameButtons() const { return m_gameButtons; }
  const std::vector<MenuConfig>& GetMenus() const { return m_menus; }
  const std::vector<std::int32_t>& GetEdgeImages() const { return m_edgeImages; }
  const std::string& GetGameHeader() const { return m_gameHeader; }
  PackageArchive& GetArchive() { return m_archive; }
  // The loaded text as the library holds it (sections present, raw values).
  const Ini& GetIni() const { return m_ini; }

  // Package images. A missing, damaged or too large entry, and a PNG whose
  // header declares more pixels than fw::PictureSizeAllowed allows, show
  // "读取图片失败" (with the reason) once per call.
  // Decodes the entry into `image`; false when missing or undecodable.
  bool LoadEntryImage(const char* entryName, fw::Image& image);
  // A new picture for the entry; an undecodable entry still gives a picture
  // (in its failed state, 0 x 0) and true.
  bool LoadEntryPicture(const char* entryName, std::unique_ptr<fw::Picture>& out);

 private:
  // A value of a key of the schema, in `section` (a numbered section's own
  // name, or "global"), with the key's default when absent.
  std::string Text(const cfg::Key& key, const char* section = "global") const;
  int Int(const cfg::Key& key, const char* section = "global") const;
  // The entry's bytes when it can be decoded within the limits; otherwise
  // the failure is reported and false returned.
  bool ReadPictureEntry(const char* entryName, std::vector<unsigned char>& data);

  Ini m_ini;
  PackageArchive m_archive;
  std::string m_gameHeader;
  std::vector<ButtonConfig> m_links;
  std::vector<PicConfig> m_pics;
  std::vector<GameButton> m_gameButtons;
  GlobalConfig m_global;
  std::vector<MenuConfig> m_menus;
  std::vector<std::int32_t> m_edgeImages;
};

// A new bitmap holding the width x height rectangle of `source` at (x, y),
// every byte of each pixel copied unchanged. Parts outside the source stay
// zero; a rectangle without area, or larger than fw::PictureSizeAllowed
// allows, gives null.
fw::BitmapPtr CopyBitmapRect(const fw::Bitmap* source, int x, int y, int width, int height);
