#pragma once
// An owner-drawn push button painted from per-state bitmaps, with an optional
// caption, link address, tooltip, and two tags its owner uses to recognise it.
#include <memory>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/button.h"
#include "platform/dc.h"
#include "ui/skinface.h"

// Which image a state shows. Indexes into the image order normal, pressed,
// hover, disabled, focus; -1 = none (the face colour is filled).
enum class SkinImage { None, Normal, Pressed, Hover, Disabled, Focus };
struct SkinState {
  bool disabled = false;
  bool pressed = false;
  bool hover = false;
  bool focus = false;
};
struct SkinImagesPresent {
  bool normal = false, pressed = false, hover = false, disabled = false, focus = false;
};
SkinImage ChooseSkinImage(const SkinState& state, const SkinImagesPresent& present);


// A button's pictures, one per state; any may be null.
struct SkinImages {
  fw::BitmapPtr normal, pressed, hover, disabled, focus;
};

class CxSkinButton : public fw::Button {
 public:
  CxSkinButton();
  ~CxSkinButton() override;

  // Replaces the pictures with `images`. Without a disabled image the normal
  // one serves.
  void ApplySkin(SkinImages images, short stretchMode = 1, short edge = 0, short focusInset = 0);

  void SetLinkUrl(std::string_view url);
  const std::string& GetLinkUrl() const { return m_linkUrl; }
  void SetTipText(std::string_view textUtf8);
  fw::COLORREF SetCaptionColor(fw::COLORREF color);
  void SetKindTag(std::uint8_t tag) { m_kindTag = tag; }
  std::uint8_t GetKindTag() const { return m_kindTag; }
  void SetSlotTag(int tag) { m_slotTag = tag; }
  int GetSlotTag() const { return m_slotTag; }

  // Read access for the owner and tests.
  bool IsHoverTracked() const { return m_hoverTracked; }
  bool IsMousePressed() const { return m_mousePressed; }
  short GetStretchMode() const { return m_stretchMode; }
  short GetFocusInset() const { return m_focusInset; }
  int GetEdge() const { return m_edge; }
  fw::COLORREF GetCaptionColor() const { return m_captionColor; }
  const fw::ToolTipCtrl& GetToolTip() const { return m_tip; }

  void DrawItem(fw::DRAWITEMSTRUCT* dis) override;
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

 protected:
  void PreSubclassWindow() override;

 private:
  void OpenLink();

  std::string m_linkUrl;
  bool m_hoverTracked = false;
  bool m_mousePressed = false;
  fw::ToolTipCtrl m_tip;
  SkinImages m_images;
  short m_focusInset = 0;
  fw::COLORREF m_captionColor;
  int m_edge = 0;
  std::uint8_t m_kindTag = 0;
  short m_stretchMode = 1;
  int m_slotTag = 0;
};
