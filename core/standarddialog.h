#pragma once
// The control layer of a translucent dialog: an ordinary dialog hosting the
// real controls, colour-keyed so that whatever it paints in its key colour
// (its own background first of all) is invisible and lets the mouse through
// to the translucent picture beneath.
#include "platform/dialog.h"

class CStandardDialog : public fw::Dialog {
 public:
  CStandardDialog(unsigned templateId, fw::COLORREF keyColor, fw::Window* parent);
  ~CStandardDialog() override;

  static constexpr const char* kClassName = "CStandardDialog";
  virtual const char* GetRuntimeClassName() const { return kClassName; }

  // Creates the layer as a modeless window owned by its stored parent and shows it.
  bool CreateLayerWindow();
  // Creates it at `rect` (screen coordinates), shown with its owner: a layer
  // made before its picture window shows maps together with it, once.
  bool CreateLayerWindow(const fw::Rect& rect);

  void SetLayerOwner(fw::Window* owner) { m_layerOwner = owner; }
  fw::Window* GetLayerOwner() const { return m_layerOwner; }

  // Tells the parent to close (and waits for it), then ends this dialog.
  void EndDialog(int result) override;

  fw::COLORREF GetKeyColor() const { return m_keyColor; }

  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  fw::HBRUSH OnCtlColor(fw::DC* dc, fw::Window* wnd, fw::UINT ctlColor) override;

 protected:
  fw::COLORREF m_keyColor;
  fw::Brush m_keyBrush;
  fw::Window* m_layerOwner = nullptr;

 private:
  void CloseParent();
};
