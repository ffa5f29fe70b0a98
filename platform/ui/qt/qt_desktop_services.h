// The desktop's clipboard and real font metrics for the window layer (clipboard.h, text_metrics.h).
//
// QtClipboard reads and writes the system clipboard's text. QtTextMeasurer measures texts with the
// fonts the renderer gives windows and controls, in the same dialog units the renderer lays
// controls out with. InstallQtDesktopServices installs both (a QApplication must exist).
#pragma once

#include "platform/ui/clipboard.h"
#include "platform/ui/text_metrics.h"

namespace plr::ui::qt {

class QtClipboard : public Clipboard {
 public:
  std::string Text() override;
  void SetText(std::string_view text) override;
};

class QtTextMeasurer : public TextMeasurer {
 public:
  int Width(const Window& window, const Font& font, std::string_view text) override;
  TextMargins HeaderMargins(const Window& window, int list) override;
  TextMargins CellMargins(const Window& window, int list, int column) override;
};

void InstallQtDesktopServices();

}  // namespace plr::ui::qt
