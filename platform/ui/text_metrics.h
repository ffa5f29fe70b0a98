// Measuring texts as a window shows them, in the window's dialog units.
//
// List helpers (fitting a column to its widest cell) ask how wide a text is in a font and how much
// room a list header or cell adds around its text. The Qt side installs a measurer that uses the
// real font metrics of the renderer (qt/qt_desktop_services.h); without it an estimate from the
// font size is used, which is what tests without a display get.
#pragma once

#include <string_view>

#include "platform/ui/control.h"

namespace plr::ui {

class Window;

// Room around the text of a list header section or cell, in dialog units.
struct TextMargins {
  int left = 0, right = 0, top = 0, bottom = 0;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width of text in `font` (unset parts of the font are the window's), in dialog units of the
  // window (a quarter of the average character width of the window's font).
  virtual int Width(const Window& window, const Font& font, std::string_view text) = 0;
  virtual TextMargins HeaderMargins(const Window& window, int list) = 0;
  virtual TextMargins CellMargins(const Window& window, int list, int column) = 0;
};

// The estimate: every character is four dialog units wide at the window's font size (9 points when
// unset), scaled by the font size asked for; bold adds a tenth. Margins: one unit left and right.
class EstimatingTextMeasurer : public TextMeasurer {
 public:
  int Width(const Window& window, const Font& font, std::string_view text) override;
  TextMargins HeaderMargins(const Window& window, int list) override;
  TextMargins CellMargins(const Window& window, int list, int column) override;
};

// The measurer in use. Installing nullptr returns to the estimate; the installed object must outlive
// its use.
TextMeasurer& CurrentTextMeasurer();
void SetTextMeasurer(TextMeasurer* measurer);

}  // namespace plr::ui
