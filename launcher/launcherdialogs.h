#pragma once
// The launcher: the operator's picture with per-pixel alpha, and over it a
// colour-keyed control layer carrying the link buttons and the page areas of
// the [linkN] sections. It starts the update check it is given and watches
// the first page area for the game start address, which it hands back when
// it ends.
//
// Picture first: the picture, the layer and its buttons show and paint
// before the web engine is touched. The page areas (web views and their
// pages) are made right after that first frame, the update check after them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "package/launcherconfig.h"
#include "core/standarddialog.h"
#include "core/translucentdialog.h"
#include "platform/scheduledcall.h"
#include "platform/types.h"

#include "ui/xskinbutton.h"

class CWebBrowser;
struct UpdateTask;

// Control IDs: a link button gets kLinkIdBase + its type, page areas count up
// from kFirstPageAreaId in configuration order.
constexpr int kLinkIdBase = 200;
constexpr int kMinimizeLinkId = kLinkIdBase + static_cast<int>(cfg::LinkKind::kMinimize);
constexpr int kCloseLinkId = kLinkIdBase + static_cast<int>(cfg::LinkKind::kClose);
constexpr int kFirstPageAreaId = 150;

class CLauncherStandardDlg : public CStandardDialog {
 public:
  static constexpr unsigned kTemplateId = 102;
  static constexpr fw::COLORREF kKeyColor = 0x0000FF00;  // pure green

  // The configuration is read (and its package images loaded) while the
  // window lives; the caller keeps it alive. Page areas are cut to the
  // launcher picture's `pictureSize`. `updateCheck`, when given, is started
  // once the page areas are made and cancelled when the game starts; its
  // owner keeps it beyond the launcher, as its worker may go on.
  CLauncherStandardDlg(LauncherConfig& config, fw::Window* owner, fw::Size pictureSize, UpdateTask* updateCheck);
  ~CLauncherStandardDlg() override;

  static constexpr const char* kClassName = "CLauncherStandardDlg";
  const char* GetRuntimeClassName() const override { return kClassName; }

  void OnInitDialog() override;
  bool PreTranslateMessage(fw::MSG* msg) override;
  bool OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

  // A link button and the number of its [linkN] section.
  struct LinkButton {
    std::unique_ptr<CxSkinButton> button;
    int section;
  };
  const std::vector<LinkButton>& GetLinkButtons() const { return m_linkButtons; }
  const std::vector<std::unique_ptr<CWebBrowser>>& GetHtmlAreas() const { return m_htmlAreas; }
  bool IsPageShown() const { return m_bPageShown; }
  // The page areas are made (or their making stopped) and the update check started.
  bool AreLinksComplete() const { return m_linksComplete; }
  const fw::Rect& GetHtmlRect() const { return m_rcHtml; }
  int GetDocumentCount() const { return m_documentCount; }
  // The game address the first page area named (program text), or empty.
  const std::string& GetGameUrl() const { return m_gameUrl; }

 private:
  void OnPaint(fw::DC* dc);
  // After the first frame of the picture and the layer: the page areas, then the update check.
  void ScheduleAfterFirstFrame();
  void AfterFirstFrame();
  // Makes the next waiting page area and loads its page; false when none is
  // left or one failed (the links after it are then taken away).
  bool CreateNextPageArea();
  void StartUpdateCheck();
  void OnDocumentComplete(fw::ChildEvent& ev);
  // The first page area's document (or a frame of its site) follows an
  // address with the game header.
  void OnGameAddressFollowed(const std::string& url);
  void OnMinimizeLink();
  void OnCloseLink();
  fw::Rect PageAreaRect(const ButtonConfig& link) const;

  LauncherConfig& m_config;
  fw::Size m_pictureSize;
  std::string m_gameUrl;
  fw::COLORREF m_fillColor = 0;
  std::vector<LinkButton> m_linkButtons;  // in configuration order
  std::vector<std::unique_ptr<CWebBrowser>> m_htmlAreas;
  int m_documentCount = 0;
  fw::Rect m_rcHtml{0, 0, 0, 0};
  // Every page area's rectangle, in configuration order, painted in the fill
  // colour beneath its view.
  std::vector<fw::Rect> m_areaRects;
  bool m_bPageShown = false;
  // Page areas waiting for the first frame: their [linkN] number and record.
  std::vector<std::pair<int, const ButtonConfig*>> m_pendingAreas;
  std::size_t m_nextArea = 0;
  fw::ScheduledCall m_afterFrame;  // the wait for the first frame, then the page areas
  bool m_linksComplete = false;
  UpdateTask* m_updateCheck;  // null: no check
};

class CLauncherTranslucentDlg : public CTranslucentDialog {
 public:
  static constexpr unsigned kTemplateId = 129;

  // Takes ownership of `background`; `config` and `updateCheck` as for the
  // control layer.
  CLauncherTranslucentDlg(std::unique_ptr<fw::Picture> background, LauncherConfig& config, fw::Window* parent,
                          UpdateTask* updateCheck = nullptr);
  ~CLauncherTranslucentDlg() override;

  // Runs the launcher modally; the game address its page named, or empty
  // when it closed without one.
  std::string RunModal();
  std::string GetGameUrl() const;

  bool PreTranslateMessage(fw::MSG* msg) override;

 protected:
  std::unique_ptr<CStandardDialog> CreateControlLayer() override;
  void InitLayerChildren() override {}

 private:
  LauncherConfig& m_config;
  UpdateTask* m_updateCheck;
};
