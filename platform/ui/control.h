// Controls of a window: kinds, attributes and run-time state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/colour.h"
#include "platform/deflang/geometry.h"
#include "platform/ui/binding.h"
#include "platform/ui/keys.h"
#include "platform/ui/list_format.h"

namespace plr::ui {

enum class ControlKind {
  kEntry,   // editable single-line field
  kText,    // editable multi-line field (single-line with the "single" attribute)
  kPrompt,  // label of another control
  kString,  // display-only text, optionally bound to a value
  kButton,  // push button with text and/or icon
  kCheck,   // check box
  kOption,  // radio group (container of radio controls); its value is the chosen radio's value
  kRadio,
  kDropList,  // drop-down list: the value is one of its items
  kCombo,     // drop-down combination: one of its items or typed text
  kSpin,      // spin box
  kList,      // list box with columns (list format)
  kSheet,     // tab sheet (container of tab controls)
  kTab,
  kGroup,  // group box (container)
  kPanel,
  kBox,
  kImage,
  kRegion,  // clickable, hoverable area
  kProgress,
  kMenuBar,    // container of menus
  kMenu,       // container of items and separators
  kItem,       // menu item
  kSeparator,  // menu separator
  kToolbar,    // container of buttons and other controls
};

const char* ControlKindName(ControlKind kind);
bool IsContainer(ControlKind kind);
// Kinds whose value the user edits (take part in the final accept pass and the history key).
bool IsEditable(ControlKind kind);

// The rectangle and font of the definition language (platform/deflang/geometry.h).
using Rect = deflang::Rect;
using Font = deflang::Font;
inline constexpr int kFontItalic = deflang::kFontItalic;
inline constexpr int kFontUnderline = deflang::kFontUnderline;
inline constexpr int kFontStrikeout = deflang::kFontStrikeout;
inline constexpr int kFontWeightBold = deflang::kFontBold;

// An item of a drop list or combo: shown text and stored value ("Text|#Value" in definitions).
struct DropItem {
  std::string text;
  std::string value;
  friend bool operator==(const DropItem&, const DropItem&) = default;
};

// Four colours of a control or cell.
struct Colours {
  core::Colour fg = core::kNoColour;
  core::Colour bg = core::kNoColour;
  core::Colour selectedFg = core::kNoColour;
  core::Colour selectedBg = core::kNoColour;
  friend bool operator==(const Colours&, const Colours&) = default;
};

// One cell of a list row as the list shows it.
struct ListCell {
  std::string text;  // formatted with the column's picture
  Colours colours;
  int icon = 0;   // index into the list's icon table (0 none)
  int style = 0;  // cell style number (0 none)
  std::string tip;
  int treeLevel = 0;
};

struct ListRow {
  std::vector<ListCell> cells;
  bool marked = false;  // tagged by a multi-selection
};

// A list's rows as a list control shows them (the page of a browse or all rows of a queue).
class ListData {
 public:
  virtual ~ListData() = default;
  virtual int RowCount() const = 0;
  virtual const ListRow& Row(int index) const = 0;  // 0-based
  // Position of the page within the whole list for a scroll bar: 0 top .. 100 bottom.
  virtual int ScrollPercent() const { return 0; }
  // Whether the rows are one page of a longer list (scrolling reads other rows) rather than all of it.
  virtual bool Paged() const { return false; }
};

// Rows a window holds in memory (a working queue it fills itself).
class RowList : public ListData {
 public:
  int RowCount() const override { return static_cast<int>(rows.size()); }
  const ListRow& Row(int index) const override { return rows[static_cast<std::size_t>(index)]; }
  std::vector<ListRow> rows;
};

// A cell style of a list (STYLE numbers in list formats with 'Y').
struct CellStyle {
  Font font;
  Colours colours;
};

struct Control {
  // --- definition ---
  int id = 0;          // number within the window (1, 2, ... in definition order)
  std::string equate;  // "?INM:ItemID", "?OK", "?Browse:1"
  ControlKind kind = ControlKind::kString;
  int parent = 0;    // containing control (sheet, tab, group, option, menu, toolbar); 0 window
  std::string text;  // caption, prompt text, button text (with "&" access keys)
  std::string use;   // name of the bound value ("INM:ItemID", "LOC:Count"); empty none
  Rect at;
  Font font;
  Colours colours;
  core::Colour fill = core::kNoColour;  // boxes and panels
  std::string picture;                  // "@s15", "@n-14.4b", "@d1"
  std::string tip;
  std::string icon;       // button and tab icons; image file of an image control
  std::string cursor;     // mouse cursor over the control
  std::string stdAction;  // standard action: "Close", "Help", "Cut", "Copy", "Paste" ...
  KeyCode key = 0;        // the key that presses a button or selects a control
  std::vector<KeyCode> alerts;
  bool hidden = false;
  bool disabled = false;
  bool readOnly = false;
  bool required = false;
  bool upper = false;       // all capitals
  bool capitalise = false;  // first letter of each word in capitals
  bool skip = false;        // not in the tab order
  bool transparent = false;
  bool flat = false;
  bool password = false;
  bool singleLine = false;
  bool vscroll = false;
  bool hscroll = false;
  bool immediate = false;      // reports each change at once (spin, entries of locators)
  bool isDefault = false;      // the window's default button (Enter presses it)
  bool wizard = false;         // sheet without a tab strip
  char align = 0;              // 'L', 'R', 'C', 'D' for entries and strings; 0 default
  std::string formatText;      // list format as written
  ListFormat format;           // parsed
  std::vector<DropItem> from;  // drop list, combo and spin items
  int dropCount = 0;
  int dropWidth = 0;
  std::string trueValue = "1";  // check boxes
  std::string falseValue = "0";
  std::string radioValue;              // radio: the value the option takes when chosen (its text if empty)
  long rangeLow = 0, rangeHigh = 100;  // spin and progress
  long step = 1;
  std::vector<std::string> dragIds;  // lists: what a drag from here carries
  std::vector<std::string> dropIds;  // lists and regions: what may be dropped here
  // A button that leaves the window without keeping what was typed (Cancel): the focus moving to it
  // does not accept, and so does not check, the field the user leaves.
  bool cancels = false;

  // --- run-time state ---
  std::string screen;  // what the control shows (entries, strings, combos, checks "1"/"")
  // Entries, texts, spins and combos: the user changed the text and has not left the control yet.
  // Until the text is accepted (Tab, Enter, a click elsewhere, the final accept pass) the window
  // keeps showing it; `shown` is the text the window showed before, so a value the procedure
  // changes meanwhile still replaces it.
  bool edited = false;
  std::string shown;
  int selStart = 0;          // entries, spins, combos: first selected character, or the cursor position when
                             // nothing is selected (1-based; 0 = unknown, taken as 1)
  int selEnd = 0;            // last selected character (1-based); 0 = nothing selected
  int selected = 0;          // list: highlighted row of the page (1-based, 0 none); sheet: tab
                             // number; drop list: item number; progress and spin: value
  BindingPtr binding;        // resolved use
  ListData* list = nullptr;  // rows of a list, drop list or combo drop-down (not owned)
  std::vector<CellStyle> styles;               // list cell styles (index = style number)
  std::vector<std::string> iconTable;          // list icons (index = icon number, 0 unused)
  int sortedColumn = 0;                        // list column marked as sorted (1-based, 0 none)
  std::vector<core::Colour> headerBackground;  // per list column; empty = none
  std::vector<core::Colour> columnBackground;
  // Images with scroll bars (hscroll, vscroll): the size the picture is shown at, in dialog units (0:
  // the picture file's own size; with only the width given, the height keeps the picture's
  // proportions), and the point of the picture at the top left of the view, in dialog units. The
  // renderer keeps that point inside the picture and gives back where the user scrolled to.
  int imageWidth = 0;
  int imageHeight = 0;
  int scrollX = 0;
  int scrollY = 0;
  // Lists as the renderer draws them, in dialog units: the height of a row and what the frame and
  // the heading take (0: the window's design measures). A browse's page holds the rows that fit.
  double rowHeight = 0;
  double listChrome = 0;
};

}  // namespace plr::ui
