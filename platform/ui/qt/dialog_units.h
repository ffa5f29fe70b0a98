// Dialog units of a font in pixels: how the renderer places controls and how texts are measured.
//
// Window definitions give positions, sizes and list column widths in dialog units of the window's
// font: a horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height. The average is that of the 52 letters A-Z and a-z as the font draws them, not
// the font's declared average (which for many fonts is far narrower than real text, so texts sized
// by it were cut). The renderer and the text measurer use this one definition.
#pragma once

#include <QFont>

namespace plr::ui::qt {

struct DialogUnits {
  double x = 1.5;    // pixels of one horizontal dialog unit
  double y = 1.625;  // pixels of one vertical dialog unit
};

DialogUnits DialogUnitsOf(const QFont& font);

}  // namespace plr::ui::qt
