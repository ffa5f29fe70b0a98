// The banded report engine: a running report that procedure code drives.
//
// A Report is one run of a report definition. It keeps its own copy of the definition, so the
// procedure may change any property for this run (texts, fonts, colours, positions, hidden
// controls, the body, landscape) without touching the shared definition. The procedure sets the
// values the controls show (by their use names) and prints bands by name; the engine lays them out:
//
// - Flowing bands (details, group headers and footers) go down the body one below the other. A band
//   that does not fit in what is left of the body moves to a new page (a band taller than the whole
//   body is printed alone on its page). "pagebefore" starts a new page before the band,
//   "pageafter" makes the next band start one.
//   A band marked "withnext" and the band printed after it, and a band marked "withprior" and the
//   band before it, share a page: when the later one does not fit, the earlier moves to the new page
//   with it (unless it began the page itself).
// - A page starts when the first band is printed on it: the page header prints at its place with
//   the values of that moment. A page ends when a band needs a new one, on NewPage() and on Close():
//   the page footer prints with the values of that moment, then the page is written as a page file.
// - Controls with "pageno" show the number of the page they print on through their picture
//   ("@pPage: <<<#p" gives "Page:    7").
// - Group breaks: printing a detail inside a break compares the break's value with the value of the
//   group in print. When it changed, the footers of the groups that end print (innermost first),
//   then the headers of the groups that begin. A detail outside the break ends its group, and
//   Close() ends every group. Totals are the procedure's: the break handler is called right before
//   each automatic group header or footer so the procedure can set them.
//
// - Texts keep to their control's box, as the printed page shows them (widths of text_width.h): a
//   string wider than its box is cut at the last character that fits; a number that does not fit
//   shows a row of "#" (the overflow marks of its picture), never some of its digits. A text control
//   wraps its lines at blanks and shows the lines its box holds; one marked "grow" shows all of them,
//   its box and its band growing down by what the lines need.
//
// Each finished page goes to a page file made by the run's page writer (normally
// RunFolder::WriteNextPage); only the page in print is held in memory.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/core/picture.h"
#include "platform/core/value.h"
#include "platform/report/page_picture.h"
#include "platform/report/report_def.h"

namespace plr::report {

class RunFolder;

// Misuse of a running report: an unknown band or control, printing after Close.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names and creates the file of page `page` (from 1).
using PageNamer = std::function<std::filesystem::path(int page)>;
// Writes page `page` (from 1) to a new page file and answers its path.
using PageWriter = std::function<std::filesystem::path(int page, const PagePicture& picture)>;
// Bytes of an image file named in a definition, or "" when it cannot be read.
using ImageLoader = std::function<std::string(const std::string& file, const std::string& baseFolder)>;
// Called right before the engine prints a group's header (header true) or footer by itself.
using BreakHandler = std::function<void(const BreakDef& group, bool header)>;

// A value shown through a picture, as a report control shows it: number, date, time and pattern
// pictures lose the blanks they pad with; string pictures and plain texts keep leading blanks.
std::string FormatValue(const core::Value& value, std::string_view picture);
// The same with the picture parsed already (`parsed` is core::Picture::Parse(picture)).
std::string FormatValue(const core::Value& value, std::string_view picture, const core::Picture& parsed);

class Report {
 public:
  Report(const ReportDef& def, PageNamer namer);
  Report(const ReportDef& def, PageWriter writer);
  // Pages go to the run's folder as it keeps them (RunFolder::KeepPage: files, then its page pack).
  Report(const ReportDef& def, RunFolder& folder);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // --- properties for this run ---
  ReportDef& def() { return def_; }
  const ReportDef& def() const { return def_; }
  // The control with that equate ("?Label", case-insensitive); throws ReportError when none.
  ControlDef& Control(std::string_view equate);
  ControlDef* FindControl(std::string_view equate);
  // The band with that name (case-insensitive); throws ReportError when none.
  BandDef& Band(std::string_view name);
  void ForEachControl(const std::function<void(ControlDef&)>& fn);
  // Landscape applies from the next page on; the page size is the paper turned.
  void SetLandscape(bool landscape) { def_.landscape = landscape; }
  bool landscape() const { return def_.landscape; }

  // --- values shown by controls with use(name) ---
  void SetValue(std::string_view name, core::Value value);
  // nullptr when never set.
  const core::Value* GetValue(std::string_view name) const;

  void SetBreakHandler(BreakHandler handler) { breakHandler_ = std::move(handler); }
  // Called by Print before it does anything of a band, so the report stays whole when it throws: a
  // run whose user stopped it ends there (report::RunStopped) with the pages printed so far.
  void SetBeforeBand(std::function<void()> hook) { beforeBand_ = std::move(hook); }
  void SetImageLoader(ImageLoader loader) { imageLoader_ = std::move(loader); }

  // --- printing ---
  // Prints a detail, group header or group footer band by name. Throws ReportError for an unknown
  // band, a page band or a closed report; PageFileError or RunFolderError when a page cannot be
  // written.
  void Print(std::string_view band);
  // Ends the page in print; the next band starts a new page. Nothing happens without a page.
  void NewPage();

  // A detail band drawn apart from any page, so that its drawing (the formatting and measuring of
  // its values, most of a long report's work) can be done on other threads: its elements as Print
  // draws them with the band's top at 0, and the room it takes in the flow.
  struct RenderedBand {
    int band = -1;  // its index in the definition
    int height = 0;
    std::vector<PageElement> elements;
  };
  // Draws detail band `band` with the values set on this report, as Print would draw it, leaving the
  // report's pages and groups as they are. Another report of the same definition (and the same
  // changes to it) prints it with PrintRendered. Throws ReportError for an unknown band, a band that
  // is no detail, a detail inside a break (its groups are the printing report's) or one showing the
  // page number.
  RenderedBand RenderApart(std::string_view band);
  // Prints a band drawn by RenderApart: the pages are those Print of the band, with the values it
  // was drawn with, makes. Throws as Print does.
  void PrintRendered(RenderedBand band);
  // Prints the footers of the open groups and ends the last page. Further prints throw.
  void Close();

  // A band has been printed. Read on another thread while a thread of the report's prints (the
  // progress window asks whether pages exist while a long report draws them).
  bool printed() const { return printed_.load(std::memory_order_relaxed); }
  bool closed() const { return closed_; }
  int pageNumber() const { return pageNumber_; }          // page in print, or the last page
  const core::PageList& pages() const { return pages_; }  // finished pages in order
  // The finished pages handed over, the report keeping none.
  core::PageList TakePages() { return std::exchange(pages_, {}); }

 private:
  struct Group {
    bool open = false;
    std::string value;
  };
  // Value names hash and compare without case, so looking one up builds no lowered copy.
  struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // What the engine works out once per run for a control: its parsed picture and its resolved font,
  // each kept with what it came from, so that a control the procedure changes is worked out again.
  struct ControlLook {
    std::string picture;
    core::Picture parsed;
    bool resolved = false;
    Font layers[3];  // the control's, the band's and the report's font when `font` was resolved
    Font font;
    // Texts of at most `sureFit` bytes fit the box `fitWidth` wide in `font` without measuring them
    // (fitWidth -1 when not worked out for the font and box in use).
    int fitWidth = -1;
    std::size_t sureFit = 0;
    // The value of the control's use name once it is set (values are never removed, and the map
    // keeps its entries in place).
    std::string use;
    const core::Value* value = nullptr;
  };
  ControlLook& Look(const ControlDef& c) const;

  // `rendered`, when given, is the band drawn apart (PrintRendered).
  void PrintBandIndex(int index, RenderedBand* rendered = nullptr);
  void PlaceFlowBand(const BandDef& band, RenderedBand* rendered = nullptr);
  void StartPage();
  void FinishPage();
  void Render(const BandDef& band, int originX, int originY);
  // The control's font (`look` is Look(c)), inherited from its band and the report.
  const Font& Resolve(const BandDef& band, const ControlDef& c, ControlLook& look) const;
  // Whether `text` is wider than the control's box (which has a width) in its resolved font.
  bool Overflows(const ControlDef& c, ControlLook& look, std::string_view text) const;
  std::string ControlText(const ControlDef& c, ControlLook& look) const;
  bool ShowsNumber(const ControlDef& c, const ControlLook& look) const;
  // The lines a text control shows and the height of its box (grown when the control grows).
  // `cut` is set when lines were left out; `stretch` to the per cent a value kept on the one line of
  // its box is drawn at.
  std::vector<std::string> TextLines(const BandDef& band, const ControlDef& c, int& height,
                                     bool* cut = nullptr, int* stretch = nullptr) const;
  // The band's height with its growing texts.
  int BandHeight(const BandDef& band) const;
  std::string ImageBytes(const ControlDef& c);
  Rect Body() const;
  void CloseGroupsNotIn(const std::vector<int>& chain);
  void CloseGroup(int breakIndex);

  ReportDef def_;
  PageWriter writePage_;
  RunFolder* folder_ = nullptr;  // the run's folder, which takes the finished pages as they are
  ImageLoader imageLoader_;
  BreakHandler breakHandler_;
  std::function<void()> beforeBand_;
  // A value with the one set after it last time: a procedure sets the same names in the same order
  // for every line, so the next name is nearly always the one that followed before.
  struct ValueSlot {
    core::Value value;
    const std::string* nextName = nullptr;
    ValueSlot* next = nullptr;
  };
  std::unordered_map<std::string, ValueSlot, NoCaseHash, NoCaseEqual> values_;
  ValueSlot* lastSet_ = nullptr;
  mutable std::unordered_map<const ControlDef*, ControlLook> looks_;  // entries stay in place
  mutable const ControlDef* lastLookOf_ = nullptr;
  mutable ControlLook* lastLook_ = nullptr;
  std::map<std::string, std::string, std::less<>> imageCache_;
  std::vector<Group> groups_;
  PagePicture page_;
  std::size_t mostPageElements_ = 0;  // elements on the fullest page finished so far
  bool pageOpen_ = false;
  bool flowUsed_ = false;
  int flowY_ = 0;
  // Where the flowing bands that may move to the next page with the band printed next begin on the
  // page in print: the first element and the flow position. keepNext_ when a "withnext" band asks
  // for it; otherwise they are the last band's, moved only for a "withprior" band.
  std::size_t keepElement_ = 0;
  int keepY_ = -1;
  bool keepNext_ = false;
  int pageNumber_ = 0;
  std::atomic<bool> printed_{false};
  bool closed_ = false;
  core::PageList pages_;  // the finished pages, consecutive packed pages as runs of numbers
};

}  // namespace plr::report
