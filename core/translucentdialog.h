#pragma once
// A toplevel dialog whose whole appearance is one picture with per-pixel
// alpha, composed by the compositor. Its controls live on a companion
// control layer (a CStandardDialog) kept exactly over it.
#include <memory>

#include "core/standarddialog.h"
#include "platform/bitmap.h"
#include "platform/dialog.h"

// Where a centred window of `image` size goes in `work`, given the frame's
// extra width and height: half the leftover space, truncated toward zero.
fw::Point CentredOrigin(fw::Size image, fw::Size frameExtra, const fw::Rect& work);

class CTranslucentDialog : public fw::Dialog {
 public:
  CTranslucentDialog(unsigned templateId, std::unique_ptr<fw::Picture> background, fw::Window* parent);
  ~CTranslucentDialog() override;

  void RenderLayer();
  // Frees the decoded picture once the window shows it: later compositions
  // keep what is on screen.
  void DropPicture() { m_background.reset(); }
  void SetDraggable(bool draggable) { m_draggable = draggable; }
  void SetCentred(bool centred) { m_centred = centred; }

  void OnInitDialog() override;
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

  CStandardDialog* GetControlLayer() const { return m_controlLayer.get(); }
  int RenderCount() const { return m_renderCount; }

 protected:
  // Makes the control layer (not yet a window) with this dialog as parent; may be null.
  virtual std::unique_ptr<CStandardDialog> CreateControlLayer() = 0;
  // Called once, before the first composition.
  virtual void InitLayerChildren() = 0;
  // The picture until DropPicture; null after it, or when none was given.
  const fw::Picture* Background() const { return m_background.get(); }

 private:
  std::unique_ptr<fw::Picture> m_background;
  bool m_draggable = true;
  bool m_centred = true;
  // Declared after the picture: the layer window goes first.
  std::unique_ptr<CStandardDialog> m_controlLayer;

  int OnCreate(fw::CREATESTRUCT* cs);
  int m_renderCount = 0;
};
