// Run-time report designs: a report a user lays out at run time, over the names a program binds.
//
// A design holds its identity (report type, name), the paper and orientation, the printer settings
// saved with it, its filter and order, copies, the report font, the groups and the bands. Bands are
// the page header and footer, a group header and footer per group (a group is an expression whose
// change starts a new group), the detail (once per row) and the summary (once at the end). Objects
// sit on bands at positions in thousandths of an inch relative to their band:
//   text        a literal text
//   field       a bound name, shown through its picture
//   expression  an expression (expression.h), shown through its picture
//   line, box   lines and boxes (colour, fill, width)
//   image       an image file beside the design, or "=" and an expression the program resolves
// A field or expression object on a group footer or the summary may total its value over the rows of
// its group (or of the report): sum or count.
//
// The file format is docs/report-design-format.md (design_file.h reads and writes it).
#pragma once

#include <string>
#include <vector>

#include "platform/core/colour.h"
#include "platform/report/report_def.h"

namespace plr::report::runtime {

enum class ObjectKind { kText, kField, kExpression, kLine, kBox, kImage };
enum class BandType { kPageHeader, kPageFooter, kGroupHeader, kGroupFooter, kDetail, kSummary };
enum class TotalKind { kNone, kSum, kCount };

const char* ObjectKindName(ObjectKind k);
const char* BandTypeName(BandType t);
const char* TotalKindName(TotalKind t);

struct DesignFont {
  std::string name;                       // empty: the report's
  int size = 0;                           // points, 0: the report's
  int style = 0;                          // weight plus flags (report_def.h), 0: the report's
  core::Colour colour = core::kNoColour;  // -1: the report's
  friend bool operator==(const DesignFont&, const DesignFont&) = default;
};

struct DesignObject {
  ObjectKind kind = ObjectKind::kText;
  Rect at;
  std::string text;     // the literal (text), the name (field), the expression, or the image
  std::string picture;  // display picture of field and expression objects
  DesignFont font;
  core::Colour colour = core::kNoColour;      // text colour or border
  core::Colour background = core::kNoColour;  // background or fill
  Align align = Align::kLeft;
  int lineWidth = 10;
  TotalKind total = TotalKind::kNone;
  friend bool operator==(const DesignObject&, const DesignObject&) = default;
};

struct DesignBand {
  BandType type = BandType::kDetail;
  int group = -1;    // group bands: index into Design::groups
  int height = 200;  // thousandths of an inch
  bool pageBefore = false;
  std::vector<DesignObject> objects;
  friend bool operator==(const DesignBand&, const DesignBand&) = default;
};

struct DesignGroup {
  std::string name;
  std::string expression;  // a new group starts when its value changes
  friend bool operator==(const DesignGroup&, const DesignGroup&) = default;
};

// Printer settings saved with a design; used when the design is printed without the print dialog.
struct PrinterSettings {
  std::string printer;  // empty: the default printer
  int paperSource = 0;  // 0: the printer's default tray
  bool duplex = false;
  bool colour = true;
  friend bool operator==(const PrinterSettings&, const PrinterSettings&) = default;
};

struct Design {
  std::string reportType;
  std::string name;
  std::string paperName = "letter";  // a known paper name, or "custom" with paper's size
  Paper paper;
  bool landscape = false;
  Rect margins{500, 500, 500, 500};  // left, top, right, bottom
  PrinterSettings printer;
  std::string filter;  // an expression; rows for which it is false are left out
  std::string order;   // order terms: "+INM:Category,-INM:ItemID"
  int copies = 1;
  DesignFont font{"Arial", 9, kFontNormal, core::kColourBlack};
  std::vector<DesignGroup> groups;
  std::vector<DesignBand> bands;
  friend bool operator==(const Design& a, const Design& b) {
    return a.reportType == b.reportType && a.name == b.name && a.paperName == b.paperName &&
           a.paper.width == b.paper.width && a.paper.height == b.paper.height && a.landscape == b.landscape &&
           a.margins == b.margins && a.printer == b.printer && a.filter == b.filter && a.order == b.order &&
           a.copies == b.copies && a.font == b.font && a.groups == b.groups && a.bands == b.bands;
  }

  // Index of the first band of that type (and group), -1 when none.
  int FindBand(BandType type, int group = -1) const;
  // The page as printed (paper turned when landscape), thousandths of an inch.
  int PageWidth() const { return landscape ? paper.height : paper.width; }
  int PageHeight() const { return landscape ? paper.width : paper.height; }
};

// One term of a design's order: a bound name and its direction.
struct OrderTerm {
  std::string name;
  bool descending = false;
  bool upper = false;  // UPPER(name): compared without regard to case
};
// Splits order terms ("+UPPER(INM:Category),-INM:ItemID"); throws std::invalid_argument naming a
// malformed term. Names are not checked here.
std::vector<OrderTerm> ParseOrder(const std::string& order);

}  // namespace plr::report::runtime
