#pragma once
// A toplevel dialog whose whole appearance is one picture with per-pixel
// alpha, composed by the compositor. Its controls live on a companion
// control layer (a CStandardDialog) kept exactly over it.
#include <list>
#include <memory>

#include "core/standarddialog.h"
#include "platform/bitmap.h"
#include "platform/dialog.h"

class CTranslucentWnd;

class IRenderListener {
 public:
  virtual ~IRenderListener() = default;
  // A renderable asks its host to recompose the layer.
  virtual void OnRenderRequest(CTranslucentWnd* wnd) = 0;
};

// Something drawn over the translucent dialog's picture.
class CTranslucentWnd : public fw::Window {
 public:
  // Paints onto the host's composition surface.
  virtual void Draw(fw::DC& graphics) = 0;
  bool IsShown() const { return m_shown; }
  void SetShown(bool shown) { m_shown = shown; }
  IRenderListener* m_renderListener = nullptr;

 protected:
  bool m_shown = true;
};

// Blend descriptor handed to every layer update.
struct BLENDFUNCTION {
  fw::BYTE BlendOp = 0;
  fw::BYTE BlendFlags = 0;
  fw::BYTE SourceConstantAlpha = 0;
  fw::BYTE AlphaFormat = 0;
};

// Where a centred window of `image` size goes in `work`, given the frame's
// extra width and height: half the leftover space, truncated toward zero.
fw::Point CentredOrigin(fw::Size image, fw::Size frameExtra, const fw::Rect& work);

class CTranslucentDialog : public fw::Dialog, public IRenderListener {
 public:
  // Takes ownership of `background`.
  CTranslucentDialog(unsigned templateId, fw::Picture* background, fw::Window* parent);
  ~CTranslucentDialog() override;

  void RenderLayer();
  // Frees the decoded picture once the window shows it, for a dialog that
  // composes no renderable again: later compositions keep what is on screen.
  void DropPicture();
  void AddRenderable(CTranslucentWnd* wnd);
  void RemoveRenderable(CTranslucentWnd* wnd);
  void SetDraggable(bool draggable) { m_draggable = draggable; }
  void SetCentred(bool centred) { m_centred = centred; }
  void BeginBatch();
  void EndBatch();
  void OnRenderRequest(CTranslucentWnd* wnd) override;

  bool OnInitDialog() override;
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

  CStandardDialog* GetControlLayer() const { return m_controlLayer; }
  const std::list<CTranslucentWnd*>& GetRenderables() const { return m_renderables; }
  bool IsBatching() const { return m_batching; }
  int RenderCount() const { return m_renderCount; }
  const BLENDFUNCTION& GetLayerBlend() const { return m_layerBlend; }

 protected:
  // Allocates the control layer (not yet a window) with this dialog as parent; may be null.
  virtual CStandardDialog* CreateControlLayer() = 0;
  // Sets up renderables, once, before the first composition.
  virtual void InitLayerChildren() = 0;

  BLENDFUNCTION m_layerBlend;
  fw::Picture* m_background;
  bool m_draggable = true;
  bool m_centred = true;
  bool m_batching = false;
  CStandardDialog* m_controlLayer = nullptr;
  std::list<CTranslucentWnd*> m_renderables;

 private:
  int OnCreate(fw::CREATESTRUCT* cs);
  int m_renderCount = 0;
};
