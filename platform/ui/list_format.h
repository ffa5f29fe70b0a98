// List format strings: the runtime's column descriptions of a list control, used as they stand in
// the window definitions, e.g. "64L(2)|M*~Item ID~L(1)@s15@91L(2)|M*~Description~@s60@".
//
// Per column: width, justification (L, R, C, D) with an optional (indent), then modifiers in any
// order: | right border, M resizable, _ underline, / last on line, ? locator column, * colours
// (normal and selected foreground and background per cell), Y cell style, I icon, J transparent
// icon, T tree (optional (flags)), P tip, F fixed, Z(n) column style, S(n) scroll width, #n# row
// field number, Q'text' default tip; then ~header~ with an optional header justification and
// (indent); then @picture@. Columns can be grouped under one heading: [col col](width)|M~Heading~.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plr::ui {

struct ListColumn {
  int width = 0;
  char align = 'L';
  int indent = 0;
  bool hasIndent = false;
  bool rightBorder = false;
  bool resizable = false;
  bool underline = false;
  bool lastOnLine = false;
  bool locator = false;
  bool colours = false;          // '*': four colours per cell
  bool style = false;            // 'Y': a style number per cell
  bool icon = false;             // 'I'
  bool transparentIcon = false;  // 'J'
  bool tree = false;             // 'T'
  std::string treeFlags;
  bool tip = false;        // 'P': a tip per cell
  bool fixed = false;      // 'F'
  int columnStyle = -1;    // Z(n)
  int scroll = -1;         // S(n)
  int fieldNumber = 0;     // #n#
  std::string defaultTip;  // Q'text'
  std::string header;
  bool hasHeader = false;
  char headerAlign = 0;  // 0: not given
  int headerIndent = 0;
  bool hasHeaderIndent = false;
  std::string picture;  // without the @ signs, e.g. "s15", "n-21.2"
  int group = -1;       // index into ListFormat::groups
};

struct ListGroup {
  std::string header;
  int firstColumn = 0;  // 0-based
  int lastColumn = 0;
  int width = -1;
  bool rightBorder = false;
  bool resizable = false;
  char headerAlign = 0;
  int headerIndent = 0;
  bool hasHeaderIndent = false;
};

struct ListFormat {
  std::vector<ListColumn> columns;
  std::vector<ListGroup> groups;

  // Parses a format string; nullopt with *error set when it is malformed.
  static std::optional<ListFormat> Parse(std::string_view text, std::string* error = nullptr);
  // The format string again (widths as they stand now).
  std::string ToString() const;
};

}  // namespace plr::ui
