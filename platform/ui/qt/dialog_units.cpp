/*
 * Derives the pixel size of dialog units from font metrics. A measure that is not positive leaves
 * the default of DialogUnits, so neither unit becomes zero.
 */
#include "platform/ui/qt/dialog_units.h"

#include <QFontMetricsF>
#include <QString>

namespace plr::ui::qt {

DialogUnits DialogUnitsOf(const QFont& font) {
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QFontMetricsF fm(font);
  DialogUnits u;
  const double average = fm.horizontalAdvance(kLetters) / static_cast<double>(kLetters.size());
  if (average > 0) u.x = average / 4.0;
  if (fm.height() > 0) u.y = fm.height() / 8.0;
  return u;
}

}  // namespace plr::ui::qt
