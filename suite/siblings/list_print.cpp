/*
 * Turns a TextListing into pages and hands them to the desktop's printer. The report layout is not
 * fixed: BuildDefinition makes it anew for each listing from the column widths, with a page
 * header, a detail band and a page footer. LayOutListing then supplies values by name and prints
 * the detail band for each row. The two functions are tied together only by strings such as
 * "Heading1", "Cell1" and "Row", so a name changed in one must change in the other.
 */
#include "suite/siblings/list_print.h"

#include <numeric>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/report/engine.h"
#include "platform/report/run_folder.h"
#include "suite/plrdata/globals.h"

namespace plr::siblings::detail {

namespace {

constexpr int kMargin = 500;
constexpr int kLineHeight = 170;
// The header's controls sit at fixed offsets down to the rule at 870, so a smaller height would no
// longer hold them.
constexpr int kHeaderHeight = 900;
constexpr int kFooterHeight = 250;
// Lists wider than this (in the list's own units) print on landscape pages.
constexpr int kLandscapeWidth = 600;

// The name in use is the one LayOutListing passes to SetValue; equate only names the control.
report::ControlDef Text(std::string equate, std::string use, report::Rect at, int size, int weight,
                        report::Align align = report::Align::kLeft) {
  report::ControlDef c;
  c.kind = report::ControlKind::kString;
  c.equate = std::move(equate);
  c.use = std::move(use);
  c.at = at;
  c.font.size = size;
  c.font.style = weight;
  c.align = align;
  return c;
}

// 'D' aligns right just as 'R' does, and an unknown letter falls back to left.
report::Align AlignOf(char a) {
  switch (a) {
    case 'R':
    case 'D':
      return report::Align::kRight;
    case 'C':
      return report::Align::kCenter;
    default:
      return report::Align::kLeft;
  }
}

// xs and ws are refilled with one left offset and one text width per column. Headings and cells
// both take their places from them, which keeps the two lined up.
report::ReportDef BuildDefinition(const TextListing& listing, std::vector<int>& xs, std::vector<int>& ws) {
  report::ReportDef def;
  def.name = "SiblingListing";
  def.title = listing.title;
  int total = 0;
  // A width below 1 counts as 1, here and in the share computed below, so that the shares stay
  // consistent with the total.
  for (const auto& c : listing.columns) total += std::max(c.width, 1);
  // A total of exactly 600 still prints upright; 601 turns the page.
  def.landscape = total > kLandscapeWidth;
  const int pageWidth = def.landscape ? def.paper.height : def.paper.width;
  const int pageHeight = def.landscape ? def.paper.width : def.paper.height;
  const int width = pageWidth - 2 * kMargin;
  def.font.name = "Arial";
  def.font.size = 8;
  def.font.style = report::kFontNormal;
  def.hasBody = true;
  // The body fills what the margins, header and footer leave. On a page 11000 high that is 11000 -
  // 1000 - 900 - 250 = 8850, room for 52 rows of 170, and it ends at 10250, where the footer
  // starts.
  def.body = {kMargin, kMargin + kHeaderHeight, width,
              pageHeight - 2 * kMargin - kHeaderHeight - kFooterHeight};

  // Column positions in proportion to the list's widths, a small gap between columns.
  xs.clear();
  ws.clear();
  int x = 0;
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    // Multiplying in long long keeps a large column width from overflowing int. With widths 100
    // and 200 on a width of 7500, the columns get 2500 and 5000.
    const int w = static_cast<int>(static_cast<long long>(std::max(listing.columns[i].width, 1)) * width /
                                   std::max(total, 1));
    xs.push_back(x);
    // The gap comes out of the text width only, while x advances by the full share: a share of
    // 2500 leaves 2460 for text.
    ws.push_back(std::max(w - 40, 20));
    x += w;
  }

  report::BandDef header;
  header.kind = report::BandKind::kPageHeader;
  header.name = "Header";
  header.at = {kMargin, kMargin, width, kHeaderHeight};
  header.controls.push_back(Text("?Company", "Company", {0, 0, width * 2 / 3, 230}, 12, report::kFontBold));
  header.controls.push_back(Text("?Printed", "Printed", {width * 2 / 3, 0, width / 3, 180}, 8,
                                 report::kFontNormal, report::Align::kRight));
  header.controls.push_back(Text("?Title", "Title", {0, 250, width, 210}, 10, report::kFontBold));
  header.controls.push_back(Text("?Subtitle", "Subtitle", {0, 470, width, 170}, 8, report::kFontNormal));
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    auto c = Text("?Heading" + std::to_string(i + 1), "Heading" + std::to_string(i + 1),
                  {xs[i], 680, ws[i], 170}, 8, report::kFontBold, AlignOf(listing.columns[i].align));
    header.controls.push_back(std::move(c));
  }
  // The rule lies just under the headings, which end at 680 + 170 = 850.
  report::ControlDef line;
  line.kind = report::ControlKind::kLine;
  line.equate = "?HeaderLine";
  line.at = {0, 870, width, 0};
  header.controls.push_back(line);
  def.bands.push_back(std::move(header));

  report::BandDef row;
  row.kind = report::BandKind::kDetail;
  row.name = "Row";
  row.at = {0, 0, width, kLineHeight};
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    row.controls.push_back(Text("?Cell" + std::to_string(i + 1), "Cell" + std::to_string(i + 1),
                                {xs[i], 0, ws[i], kLineHeight}, 8, report::kFontNormal,
                                AlignOf(listing.columns[i].align)));
  }
  def.bands.push_back(std::move(row));

  report::BandDef footer;
  footer.kind = report::BandKind::kPageFooter;
  footer.name = "Footer";
  footer.at = {kMargin, pageHeight - kMargin - kFooterHeight, width, kFooterHeight};
  // The use name is empty because LayOutListing supplies no value for this control; it is marked
  // as the page number instead.
  auto page = Text("?PageNo", "", {0, 40, width, 170}, 8, report::kFontNormal, report::Align::kRight);
  page.pageNumber = true;
  page.picture = "@pPage <<<#p";
  footer.controls.push_back(page);
  def.bands.push_back(std::move(footer));
  return def;
}

}  // namespace

core::PageList LayOutListing(const TextListing& listing, report::RunFolder& folder) {
  std::vector<int> xs, ws;
  const report::ReportDef def = BuildDefinition(listing, xs, ws);
  report::Report r(def, folder);
  r.SetValue("Company", core::Value(plrdata::COMPANYNAME.str()));
  r.SetValue("Title", core::Value(listing.title));
  r.SetValue("Subtitle", core::Value(listing.subtitle));
  r.SetValue("Printed", core::Value(core::FormatDate(core::Today(), "@d1") + "  " +
                                    core::FormatTime(core::ClockTime(), "@t3")));
  for (std::size_t i = 0; i < listing.columns.size(); ++i) {
    r.SetValue("Heading" + std::to_string(i + 1), core::Value(listing.columns[i].heading));
  }
  for (const auto& cells : listing.rows) {
    for (std::size_t i = 0; i < listing.columns.size(); ++i) {
      // Every cell is set for every row, so a short row prints blanks rather than relying on what
      // the previous row left. Cells beyond the last column are ignored.
      r.SetValue("Cell" + std::to_string(i + 1), core::Value(i < cells.size() ? cells[i] : std::string()));
    }
    r.Print("Row");
  }
  if (!r.printed()) {
    // An empty listing still prints its page of headings.
    for (std::size_t i = 0; i < listing.columns.size(); ++i)
      r.SetValue("Cell" + std::to_string(i + 1), core::Value(std::string()));
    r.Print("Row");
  }
  // The report is closed before its page list is read.
  r.Close();
  return r.pages();
}

PrintOutcome PrintListing(const TextListing& listing, const PrintRequest& request, std::string* error) {
  try {
    // The folder must outlive the PrintPages call, because the pages handed over lie in it.
    report::RunFolder folder;
    const auto pages = LayOutListing(listing, folder);
    return CurrentDesktop().PrintPages(pages, request, error);
  } catch (const std::exception& e) {
    // The caller may pass null for error and then learns of the failure from the outcome alone.
    if (error) *error = e.what();
    return PrintOutcome::kFailed;
  }
}

}  // namespace plr::siblings::detail
