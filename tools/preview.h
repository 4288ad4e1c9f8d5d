#pragma once
// Pictures of a skin's windows, painted without a display by the code the
// windows paint with.
#include <memory>
#include <string>

#include "platform/dc.h"
#include "tools/skinpackage.h"

namespace pack {

// The game window at width x height, maximized or not: frame, title, logo
// and the title-bar buttons a window in that state shows; the browser area
// is hatched. Null with `error` set when the skin has no usable sheet.
std::unique_ptr<fw::DC> PaintGamePreview(SkinPackage& skin, int width, int height, bool maximized,
                                         std::string* error);

// The launcher: its picture, the link buttons' normal pictures, and the
// page areas filled with loginCenterColor and labelled with their address.
std::unique_ptr<fw::DC> PaintLauncherPreview(SkinPackage& skin, std::string* error);

// The browser rectangle of a game window preview.
fw::Rect GameBrowserRect(SkinPackage& skin, int width, int height, bool maximized);

bool WritePng(fw::DC& dc, const std::string& path, std::string* error);

}  // namespace pack
