// The icons and pictures of buttons, lists and image controls.
#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {

namespace {

// The freedesktop theme name of an icon a window definition names by file ("Lookup.ico" ->
// "edit-find"); "" for a name that has none.
std::string ThemeIconName(std::string_view name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (!name.empty() && name[0] == '~') name.remove_prefix(1);  // the library's own resource
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string key(name);
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  static const std::map<std::string, std::string, std::less<>> kThemeNames = {
      {"lookup", "edit-find"},
      {"sendto", "send-to"},
      {"map", "mark-location"},
      {"refresh", "view-refresh"},
      {"restore", "view-refresh"},
      {"training", "video-x-generic"},
      {"vsmoveup", "go-up"},
      {"vsmovebg", "go-top"},
      {"vsmovedn", "go-down"},
      {"vsmovend", "go-bottom"},
      {"resetlist", "view-sort-ascending"},
      {"fave", "starred"},
      {"copy", "edit-copy"},
      {"checkoff", "checkbox"},
      {"checkon", "checkbox-checked"},
      {"full", "checkbox-checked"},
      {"partial", "checkbox-mixed"},
      {"print", "document-print"},
      {"preview", "document-print-preview"},
      {"cross", "window-close"},
  };
  const auto it = kThemeNames.find(key);
  return it == kThemeNames.end() ? std::string() : it->second;
}

// The copy of a theme icon shipped with the renderer (icons/README.md), in both its sizes.
QIcon ShippedIcon(const std::string& theme) {
  QIcon shipped;
  for (int size : {16, 24}) {
    shipped.addFile(QStringLiteral(":/plr/icons/%1-%2.png").arg(Q(theme)).arg(size), QSize(size, size));
  }
  return shipped;
}

}  // namespace

// The icon of a button: the desktop theme's icon of the name, else the copy shipped with the renderer
// (icons/README.md), else a picture file of that name; none when there is nothing to show.
QIcon ButtonIcon(const std::string& name) {
  if (name.empty()) return {};
  const std::string theme = ThemeIconName(name);
  if (!theme.empty()) return QIcon::fromTheme(Q(theme), ShippedIcon(theme));
  if (name[0] != '~') {
    QPixmap file(Q(name));
    if (!file.isNull()) return QIcon(file);
  }
  return {};
}

// A small picture for a list icon: the check boxes of tags and fill states are the shipped copies
// (the same on every desktop), others come from files; a built-in name without a copy is drawn.
QIcon IconFor(const std::string& name) {
  if (name.empty()) return {};
  if (const std::string theme = ThemeIconName(name); !theme.empty()) return ShippedIcon(theme);
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(80, 80, 80));
  p.drawRect(1, 1, 10, 10);
  if (name.find("on") != std::string::npos || name.find("full") != std::string::npos) {
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawLine(3, 6, 5, 9);
    p.drawLine(5, 9, 9, 3);
  } else if (name.find("partial") != std::string::npos) {
    p.fillRect(3, 3, 6, 6, QColor(0, 128, 0));
  }
  p.end();
  if (name[0] != '~') {
    QPixmap file(Q(name));
    if (!file.isNull()) return QIcon(file);
  }
  return QIcon(pm);
}

// The picture of an image control: a picture the renderer ships under that name (the fill-state
// legend's "FULL.ICO" and "partial.ICO"), the style's own message box icon for the built-in
// "~question.ico", "~exclamation.ico", "~information.ico" and "~hand.ico" (as the message boxes show
// them), else the picture file; none when there is nothing to show.
QPixmap ImagePixmap(const std::string& name) {
  if (name.empty()) return {};
  if (const std::string theme = ThemeIconName(name); !theme.empty()) {
    return QPixmap(QStringLiteral(":/plr/icons/%1-24.png").arg(Q(theme)));
  }
  if (name[0] == '~') {
    static const std::map<std::string, QStyle::StandardPixmap, std::less<>> kMessageIcons = {
        {"~question.ico", QStyle::SP_MessageBoxQuestion},
        {"~exclamation.ico", QStyle::SP_MessageBoxWarning},
        {"~information.ico", QStyle::SP_MessageBoxInformation},
        {"~hand.ico", QStyle::SP_MessageBoxCritical},
    };
    std::string key = name;
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (const auto it = kMessageIcons.find(key); it != kMessageIcons.end()) {
      return QApplication::style()->standardIcon(it->second).pixmap(32, 32);
    }
  }
  return QPixmap(Q(name));
}

}  // namespace plr::ui::qt
