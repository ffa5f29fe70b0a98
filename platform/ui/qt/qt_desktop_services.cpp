/*
 * Provides the clipboard and text measuring through Qt. Widths are measured in pixels and
 * converted to dialog units of the window's font, built by the same steps for every measurement.
 * InstallQtDesktopServices registers both objects.
 */
#include "platform/ui/qt/qt_desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QStyle>

#include <cmath>

#include "platform/ui/qt/dialog_units.h"
#include "platform/ui/window.h"

namespace plr::ui::qt {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The fonts as the renderer makes them: the window's font (9 points when its size is unset) and a
// control's font over it.
QFont Apply(const Font& f, QFont font) {
  // Unset parts are inherited. Styles are only switched on, so a control cannot undo the bold of
  // its window's font.
  if (!f.name.empty()) font.setFamily(Q(f.name));
  if (f.size > 0) font.setPointSize(f.size);
  // The low 12 bits of the style hold the weight, and 600 or more counts as bold.
  if ((f.style & 0xFFF) >= 600) font.setBold(true);
  if (f.style & kFontItalic) font.setItalic(true);
  if (f.style & kFontUnderline) font.setUnderline(true);
  if (f.style & kFontStrikeout) font.setStrikeOut(true);
  return font;
}

QFont WindowFont(const Window& w) {
  QFont base = Apply(w.font, QApplication::font());
  if (w.font.size <= 0) base.setPointSize(9);
  return base;
}

// Pixels of one horizontal dialog unit of the window.
double UnitWidth(const Window& w) {
  return DialogUnitsOf(WindowFont(w)).x;
}

// Rounds up so that text is not cut: 10.2 pixels at 1.5 per unit are 6.8, giving 7.
int ToUnits(double pixels, double unit) {
  return unit > 0 ? static_cast<int>(std::ceil(pixels / unit)) : 0;
}

}  // namespace

std::string QtClipboard::Text() {
  QClipboard* c = QGuiApplication::clipboard();
  return c ? c->text().toStdString() : std::string();
}

void QtClipboard::SetText(std::string_view text) {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(Q(text));
}

int QtTextMeasurer::Width(const Window& window, const Font& font, std::string_view text) {
  // The text is measured in the control's font, but the result is in units of the window's font.
  const QFont f = Apply(font, WindowFont(window));
  return ToUnits(QFontMetricsF(f).horizontalAdvance(Q(text)), UnitWidth(window));
}

TextMargins QtTextMeasurer::HeaderMargins(const Window& window, int) {
  const double unit = UnitWidth(window);
  const int margin = ToUnits(QApplication::style()->pixelMetric(QStyle::PM_HeaderMargin), unit);
  return {margin, margin, 0, 0};
}

TextMargins QtTextMeasurer::CellMargins(const Window& window, int, int) {
  const double unit = UnitWidth(window);
  const int margin = ToUnits(QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1, unit);
  return {margin, margin, 0, 0};
}

void InstallQtDesktopServices() {
  // Static because their addresses are handed out and must stay valid after this function returns.
  static QtClipboard clipboard;
  static QtTextMeasurer measurer;
  env::SetClipboard(&clipboard);
  SetTextMeasurer(&measurer);
}

}  // namespace plr::ui::qt
