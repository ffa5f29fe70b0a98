// Report definitions: the declarative resource text that describes a report's paper, bands and
// controls, and its loader.
//
// FORMAT
// ------
// The syntax is the one of the window definitions (platform/ui/window_def.h): UTF-8 text, one
// statement per line,
//
//     <kind> [Name | ?Equate] ["text"] attribute attribute ...
//
// where an attribute is a bare word ("hide", "right") or a word with arguments in parentheses
// ("at(0,0,7500,167)", "use(SQ:ItemID)", "picture(@n-15.4b)"). Arguments are separated by commas;
// an argument is a quoted string or bare text up to the next comma or closing parenthesis; an
// empty argument keeps the default ("at(,,7500,167)"). Strings are in double quotes, with \" for a
// quote and \\ for a backslash. A line ending in a backslash continues on the next line; "#"
// outside a string starts a comment (so a picture holding "#" is quoted: picture("@pPage: <<<#p")).
// Words are case-insensitive; names, equates, use names and strings keep their case (but are looked
// up without regard to case, as the runtime does).
//
// All positions and sizes are in thousandths of an inch. Example:
//
//     report PrintSample "Sample Listing" at(500,1400,7500,8600) font("Arial Narrow",8) paper(letter)
//       header Header at(500,500,7500,900)                 # page header: absolute on the page
//         box ?Shading at(0,0,7500,450) color(0xC0C0C0) fill(0xC0C0C0)
//         string ?Company use(COMPANYNAME) at(50,50,4000,250) font("Arial",12,,700)
//         line at(0,880,7500,0) width(10)
//       end
//       break ItemBreak use(ITEM)                          # group break on a value
//         header ItemHeader at(,,7500,200)
//           string use(ITEMSTRING) at(0,0,5000,167)
//         end
//         detail Detail at(,,7500,167)                     # flows in the body, height 167
//           string use(SQ:ItemID) at(0,0,1200,167)
//           string use(SQ:Qty) picture(@n-15.4b) at(5000,0,1000,167) right
//         end
//         footer ItemTotal at(,,7500,200)
//           string use(ITEMTOTAL) picture(@n-15.2) at(5000,0,1000,167) right
//         end
//       end
//       detail PageBreak at(,,,0) pageafter
//       end
//       footer Footer at(500,10200,7500,300)               # page footer: absolute on the page
//         string ?PageNo pageno picture("@pPage: <<<#p") at(6500,0,1000,167) right
//       end
//     end
//
// Statements:
//   report <Name> ["title"]   at(x,y,w,h) of the body (the area the flowing bands fill; default: the
//                             page less half an inch on every side), font(name,size,colour,style),
//                             paper(letter|legal|a3|a4|a5|executive|tabloid | width,height),
//                             landscape. Holds bands and breaks up to its "end".
//   header [Name]             outside a break: the page header, at(x,y,w,h) absolute on the page,
//                             printed when a page starts; inside a break: the group header, at(x,y,w,h)
//                             with x,y offsets in the flow and h its height.
//   footer [Name]             the page footer (absolute, printed when a page ends) or group footer.
//   detail <Name>             a band the procedure prints; at(x,y,w,h) as a group band;
//                             pagebefore: starts on a new page; pageafter: the next band starts a new page;
//                             withnext: never ends a page, the band after it goes on its page (a
//                             heading stays with its lines); withprior: never starts a page, the band
//                             before it comes along (a total stays with its last line).
//   break <Name> use(Value)   group break: holds one header, one footer, details and inner breaks.
//                             When a detail inside it is printed and Value differs from the value of
//                             the group in print, the open groups' footers and the new groups' headers
//                             print first.
//   Bands take font(...) and hide; each band holds controls up to its "end".
// Controls (at(x,y,w,h) relative to their band):
//   string [?Equate] ["text"]   use(Value) picture(@pic) font(...) color(fg[,bg]) left|right|center|
//                               decimal hide pageno (shows the page number through its picture)
//   text   [?Equate] ["text"]   as string, the text wraps inside its box; grow: the box (and its band)
//                               grows down to hold every line
//   line   [?Equate]            from (x,y) to (x+w,y+h); color(c) width(n)
//   box    [?Equate]            color(border) fill(colour) width(n) round hide
//   image  [?Equate]            image(file): a PNG or JPEG file, relative to the definition's folder
//
// A control without an equate takes "?" + its use name ("?SQ:ItemID", then "?SQ:ItemID:2"), or
// "?<Kind><number>" ("?String3") without a use. Colours are 0x00BBGGRR numbers (decimal, 0x
// hexadecimal, -1 none); a font's style is its weight (400, 700) plus 0x1000 italic, 0x2000
// underline, 0x4000 strikeout.
//
// An unknown kind or attribute, an attribute on a kind that has no use for it, a bad argument, a
// missing or stray "end", a duplicate name or equate is an error naming the file and line. The
// syntax is read by the definition language (platform/deflang/language.h); no input crashes it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colour.h"
#include "platform/deflang/error.h"
#include "platform/deflang/geometry.h"

namespace plr::report {

// The error, rectangle (thousandths of an inch) and font of the definition language.
using DefinitionError = deflang::DefinitionError;
using Rect = deflang::Rect;
using Font = deflang::Font;
inline constexpr int kFontNormal = deflang::kFontNormal;
inline constexpr int kFontBold = deflang::kFontBold;
inline constexpr int kFontItalic = deflang::kFontItalic;
inline constexpr int kFontUnderline = deflang::kFontUnderline;
inline constexpr int kFontStrikeout = deflang::kFontStrikeout;

enum class Align { kLeft, kRight, kCenter, kDecimal };

enum class ControlKind { kString, kText, kLine, kBox, kImage };
const char* ControlKindName(ControlKind kind);

// A control of a band. Every field may be changed at run time on a running report's copy.
struct ControlDef {
  ControlKind kind = ControlKind::kString;
  std::string equate;   // "?Name"
  std::string text;     // literal text (strings and texts without a use)
  std::string use;      // name of the value it shows
  std::string picture;  // display picture; empty shows the value as it is
  Rect at;              // relative to the band
  Font font;
  core::Colour colour = core::kNoColour;      // strings: text colour over the font's; boxes, lines: border
  core::Colour background = core::kNoColour;  // strings: background; boxes: fill
  int lineWidth = 10;                         // lines and box borders, thousandths of an inch
  Align align = Align::kLeft;
  bool hidden = false;
  bool pageNumber = false;  // shows the page number
  bool round = false;       // boxes with rounded corners
  bool grow = false;        // texts: the box grows to hold every wrapped line
  std::string image;        // image file (resolved against the definition's folder)
  std::string imageData;    // image bytes set at run time; used before `image` when not empty
  int sourceLine = 0;
};

enum class BandKind { kPageHeader, kPageFooter, kGroupHeader, kGroupFooter, kDetail };
const char* BandKindName(BandKind kind);

struct BandDef {
  BandKind kind = BandKind::kDetail;
  std::string name;
  Rect at;  // page bands: absolute; flowing bands: x,y offsets and the height
  Font font;
  bool hidden = false;
  bool pageBefore = false;
  bool pageAfter = false;
  bool withNext = false;   // stays on the page of the band printed after it
  bool withPrior = false;  // stays on the page of the band printed before it
  std::vector<ControlDef> controls;
  int breakIndex = -1;  // innermost enclosing break (index into ReportDef::breaks), -1 none
  int sourceLine = 0;
};

struct BreakDef {
  std::string name;
  std::string use;  // the value whose change starts a new group
  int parent = -1;  // enclosing break, -1 none
  int header = -1;  // band index, -1 none
  int footer = -1;
  int sourceLine = 0;
};

// Paper sizes in thousandths of an inch, portrait.
struct Paper {
  int width = 8500;
  int height = 11000;
};
// Known paper names ("letter", "legal", "a3", "a4", "a5", "executive", "tabloid"); false when unknown.
bool PaperByName(std::string_view name, Paper& out);

struct ReportDef {
  std::string name;
  std::string title;
  Paper paper;
  bool landscape = false;
  bool hasBody = false;  // false: the body is the page less half an inch on every side
  Rect body;
  Font font;                   // the report's font; controls inherit it
  std::vector<BandDef> bands;  // in definition order
  std::vector<BreakDef> breaks;
  std::string sourceFile;
  std::string baseFolder;  // folder against which image files are resolved
  int sourceLine = 0;

  // Index of the band with that name (case-insensitive), -1 when none.
  int FindBand(std::string_view name) const;
  int PageHeader() const;  // -1 when the report has none
  int PageFooter() const;
};

// All report definitions of one source module.
class ReportResourceFile {
 public:
  // Parses definition text; `fileName` names it in error messages and its folder is the base of
  // image files. Throws DefinitionError.
  static ReportResourceFile Parse(std::string_view text, const std::string& fileName);
  // Reads and parses a file. Throws DefinitionError (also when the file cannot be read).
  static ReportResourceFile Load(const std::string& path);

  const ReportDef* Find(std::string_view name) const;
  // Throws std::out_of_range naming the report and the file.
  const ReportDef& Get(std::string_view name) const;
  std::vector<std::string> Names() const;
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::map<std::string, std::shared_ptr<const ReportDef>, std::less<>> reports_;  // by lower-case name
};

// Report definitions known to the process: each module registers its resource text once; report
// procedures then find their definition by name. Safe to use from several threads.
class ReportRegistry {
 public:
  static ReportRegistry& Instance();
  // Adds (or replaces) a module's definitions. Throws DefinitionError.
  void AddText(std::string_view text, const std::string& fileName);
  void AddFile(const std::string& path);
  // The definition of a report; throws std::out_of_range when no module defines it.
  std::shared_ptr<const ReportDef> Get(std::string_view name) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const ReportDef>, std::less<>> reports_;
};

}  // namespace plr::report
