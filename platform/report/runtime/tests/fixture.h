// A small fixture for the run-time report tests: an item table in memory and a report over it.
#pragma once

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/report/output.h"
#include "platform/report/runtime/runtime_report.h"

namespace plr::report::runtime::testing {

// The five IT: names are spelt as the columns of TableReport's table are, so a field listed here
// also has a value bound to its name.
inline const char* kDictionary =
    "@ProcessedFiles|1|0|Items||Items|2|-1|Items||"
    "Item|5|2|IT:Item|@s10|Category|5|2|IT:Category|@s10|Quantity|5|2|IT:Qty|@n-10.2|"
    "Price|5|2|IT:Price|@n-12.2|Active|5|2|IT:Active|@n3|";

// A report over rows held in memory; sorts them by ORDER when the view opens.
class TableReport : public RuntimeReport {
 public:
  // The column order is the order in which AddItem passes its values. Binding makes the names
  // usable in filters and expressions, which then read the row that Next last made current.
  TableReport() : table({"IT:Item", "IT:Category", "IT:Qty", "IT:Price", "IT:Active"}) {
    LEVELSTRING = kDictionary;
    table.Bind(bindings);
    HIDEPROGRESSSECONDS = -1;
  }
  // Quantity and price come as text so that a value such as 0.05 is held as an exact decimal. The
  // default for active passes the filter of GroupedDesign.
  void AddItem(const std::string& item, const std::string& cat, const char* qty, const char* price,
               int active = 1) {
    table.Add(
        {item, cat, core::Decimal::FromString(qty), core::Decimal::FromString(price), std::int64_t{active}});
  }
  // Rewind follows the sort so that the first NextRecord gives the first row in the new order.
  // Rows are sorted in place, so those equal in every term keep the order of an earlier run.
  bool OpenView() override {
    table.Sort(ORDER);
    table.Rewind();
    return true;
  }
  bool NextRecord() override { return table.Next(); }
  void SaveRecords() override { table.Save(); }
  void RestoreRecords() override { table.Restore(); }
  void RestorePreviousRecords() override { table.RestorePrevious(); }
  MemoryTable table;
};

// Under GroupedDesign, HARDWARE gives NUT 10.00 and BOLT 12.50, together 22.50; PLUMBING gives
// VALVE 30.00, PIPE2 36.00 and PIPE1 50.00, together 116.00. The grand total is 138.50 over five
// items, as WASHER is inactive.
inline void FillSmall(TableReport& r) {
  r.AddItem("BOLT", "HARDWARE", "10", "1.25");
  r.AddItem("PIPE2", "PLUMBING", "3", "12.00");
  r.AddItem("NUT", "HARDWARE", "20", "0.50");
  r.AddItem("PIPE1", "PLUMBING", "5", "10.00");
  r.AddItem("WASHER", "HARDWARE", "100", "0.05", 0);
  r.AddItem("VALVE", "PLUMBING", "1", "30.00");
}

// A design with a page header and footer, a group by category with its total, a detail,
// a summary, a filter (active items) and an order (category, then item descending).
inline Design GroupedDesign() {
  Design d;
  d.reportType = "Items";
  d.name = "Items by Category";
  d.filter = "IT:Active = 1";
  // Category leads so that the rows of a group come one after another; with item first, a category
  // could be split into several groups.
  d.order = "+IT:Category,-IT:Item";
  d.groups.push_back({"Category", "IT:Category"});
  auto text = [](int x, const std::string& t) {
    DesignObject o;
    o.kind = ObjectKind::kText;
    o.text = t;
    o.at = {x, 0, 1500, 170};
    return o;
  };
  auto field = [](int x, const std::string& name, const std::string& pic,
                  TotalKind total = TotalKind::kNone) {
    DesignObject o;
    o.kind = ObjectKind::kField;
    o.text = name;
    o.picture = pic;
    o.at = {x, 0, 1200, 170};
    // The letter after the @ decides: "@s10" goes left, "@n5" right. The empty test must come
    // first, as an empty picture has no second character.
    o.align = pic.empty() || pic[1] == 's' ? Align::kLeft : Align::kRight;
    o.total = total;
    return o;
  };
  // The second value is an index into d.groups: 0 for the category bands, -1 for bands that belong
  // to no group.
  DesignBand header{BandType::kPageHeader, -1, 400, false, {text(0, "Items by Category")}};
  DesignObject line;
  line.kind = ObjectKind::kLine;
  line.at = {0, 350, 7500, 0};
  header.objects.push_back(line);
  DesignBand gh{BandType::kGroupHeader, 0, 200, false, {field(0, "IT:Category", "@s10")}};
  DesignObject value;
  value.kind = ObjectKind::kExpression;
  value.text = "IT:Qty * IT:Price";
  value.picture = "@n-12.2";
  value.at = {4000, 0, 1200, 170};
  value.align = Align::kRight;
  DesignBand detail{BandType::kDetail,
                    -1,
                    200,
                    false,
                    {field(200, "IT:Item", "@s10"), field(1500, "IT:Qty", "@n-10.2"), value}};
  // A copy, so the detail keeps showing each row's own product while the footer and the summary
  // show sums of it.
  DesignObject gt = value;
  gt.total = TotalKind::kSum;
  DesignObject gc;
  gc.kind = ObjectKind::kExpression;
  gc.text = "'Total ' & CLIP(IT:Category)";
  gc.at = {200, 0, 2000, 170};
  DesignBand gf{BandType::kGroupFooter, 0, 250, false, {gc, gt}};
  // The picture formats the count, not the item's text, hence a numeric one on a text field.
  DesignObject count = field(1500, "IT:Item", "@n5", TotalKind::kCount);
  DesignBand summary{BandType::kSummary, -1, 250, false, {text(200, "Grand total"), count, gt}};
  DesignObject page;
  page.kind = ObjectKind::kExpression;
  page.text = "PAGE()";
  page.picture = "@n3";
  page.at = {6500, 0, 1000, 170};
  page.align = Align::kRight;
  DesignBand footer{BandType::kPageFooter, -1, 200, false, {page}};
  d.bands = {header, gh, detail, gf, summary, footer};
  return d;
}

// Nothing leaves the process: calls succeed at once, and previews and print jobs pile up over
// successive runs. Set choice before the run, since Preview returns it as it stands.
class RecordingOutput : public ReportOutput {
 public:
  std::vector<PreviewRequest> previews;
  std::vector<PrintJob> prints;
  PreviewChoice choice;
  PreviewChoice Preview(const PreviewRequest& r) override {
    previews.push_back(r);
    return choice;
  }
  OutputResult Print(const PrintJob& j) override {
    prints.push_back(j);
    return OutputResult::Ok();
  }
  OutputResult WritePdf(const core::PageList&, const std::filesystem::path&, const std::string&) override {
    return OutputResult::Ok();
  }
  OutputResult Email(const MailJob&) override { return OutputResult::Ok(); }
  OutputResult Export(const std::vector<std::string>&) override { return OutputResult::Ok(); }
  OutputResult Open(const std::filesystem::path&) override { return OutputResult::Ok(); }
};

inline void EnsureApp() {
  if (QApplication::instance()) return;
  // QApplication keeps references to argc and argv, so they are static to outlive this call.
  static int argc = 1;
  static char name[] = "report_runtime_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace plr::report::runtime::testing
