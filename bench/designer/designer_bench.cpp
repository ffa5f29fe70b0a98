// A run-time report design (group by category with a sum per group and a grand total, a filter and
// an order) run over 100,000 items held in memory, against a hand-written report that does the same
// work: the same rows sorted the same way, the same filter, group breaks and decimal totals, printed
// on the same engine into page files. Both sides write every page. The sides alternate which runs
// first; the median of each is printed.
//   designer_bench [rows] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/core/decimal.h"
#include "platform/report/engine.h"
#include "platform/report/run_folder.h"
#include "platform/report/runtime/runtime_report.h"

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace rt = plr::report::runtime;
using core::Decimal;

// The columns one report row needs. `active` holds 1 or 0, and both sides keep a row only when it
// equals 1.
struct Item {
  std::string id, category;
  Decimal qty, cost;
  std::int64_t active;
};

// The seed is fixed, so the same n yields the same items in every run. Each item takes five draws
// in a set order; adding, dropping or moving a draw changes all the data after it.
std::vector<Item> MakeItems(int n) {
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(n));
  unsigned seed = 12345;
  // Unsigned arithmetic wraps on overflow by definition, which the generator relies on.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < n; ++i) {
    Item it;
    // The number always has six digits (100000 to 999999), so comparing ids as text gives their
    // numeric order. Two items may draw the same id.
    it.id = "ITEM-" + std::to_string(100000 + (next() % 900000));
    it.category = "CAT-" + std::to_string(next() % 40);
    // The draw is the number without its decimal point: 12345 with 2 places is 123.45, so
    // quantities run from 0.00 to 999.99.
    it.qty = Decimal::FromParts(static_cast<long long>(next() % 100000), 2);
    it.cost = Decimal::FromParts(static_cast<long long>(next() % 50000), 2);
    it.active = (next() % 10) != 0 ? 1 : 0;
    items.push_back(std::move(it));
  }
  return items;
}

// Filter, order, band heights, object positions and pictures here have counterparts in
// HandWritten. Change both together, or the two sides no longer do the same work.
rt::Design MakeDesign() {
  rt::Design d;
  d.reportType = "Bench";
  d.name = "Value by Category";
  d.filter = "IT:Active = 1";
  // Category has to lead the order: a group breaks when its value changes, so rows of one category
  // must be adjacent.
  d.order = "+IT:Category,+IT:Item";
  d.groups.push_back({"Category", "IT:Category"});
  auto obj = [](rt::ObjectKind k, int x, const std::string& t, const std::string& pic = {}) {
    rt::DesignObject o;
    o.kind = k;
    o.at = {x, 0, 1200, 170};
    o.text = t;
    o.picture = pic;
    return o;
  };
  // The same object serves three bands: as it stands in the detail, and as a copy with a sum in
  // the group footer and the summary.
  rt::DesignObject value = obj(rt::ObjectKind::kExpression, 5000, "IT:Qty * IT:Cost", "@n-14.2");
  rt::DesignObject total = value;
  total.total = rt::TotalKind::kSum;
  // The second value of a band is its group's index in `groups`: 0 for the category's header and
  // footer, -1 for bands that belong to no group.
  d.bands = {
      {rt::BandType::kPageHeader, -1, 300, false, {obj(rt::ObjectKind::kText, 0, "Value by Category")}},
      {rt::BandType::kGroupHeader, 0, 200, false, {obj(rt::ObjectKind::kField, 0, "IT:Category", "@s10")}},
      {rt::BandType::kDetail,
       -1,
       170,
       false,
       {obj(rt::ObjectKind::kField, 200, "IT:Item", "@s12"),
        obj(rt::ObjectKind::kField, 2000, "IT:Qty", "@n-12.2"),
        obj(rt::ObjectKind::kField, 3500, "IT:Cost", "@n-12.2"), value}},
      {rt::BandType::kGroupFooter, 0, 200, false, {obj(rt::ObjectKind::kText, 200, "Total"), total}},
      {rt::BandType::kSummary, -1, 200, false, {obj(rt::ObjectKind::kText, 200, "Grand total"), total}},
      {rt::BandType::kPageFooter, -1, 200, false, {obj(rt::ObjectKind::kExpression, 6500, "PAGE()", "@n4")}}};
  return d;
}

// Feeds the run-time report from a table in memory: the overrides pass opening, stepping, saving
// and restoring on to `table`.
class TableReport : public rt::RuntimeReport {
 public:
  explicit TableReport(const std::vector<Item>& items)
      : table({"IT:Item", "IT:Category", "IT:Qty", "IT:Cost", "IT:Active"}) {
    // The values must follow the order of the column names given to the table above.
    for (const Item& it : items) table.AddRow(it.id, it.category, it.qty, it.cost, it.active);
    table.Bind(bindings);
    HIDEPROGRESSSECONDS = -1;
  }
  bool OpenView() override {
    // Sorting happens when the view opens, inside the timed run, just as HandWritten sorts inside
    // its own.
    table.Sort(ORDER);
    table.Rewind();
    return true;
  }
  bool NextRecord() override { return table.Next(); }
  void SaveRecords() override { table.Save(); }
  void RestoreRecords() override { table.Restore(); }
  void RestorePreviousRecords() override { table.RestorePrevious(); }
  rt::MemoryTable table;
};

// The same report written by hand on the banded engine.
std::size_t HandWritten(const std::vector<Item>& source) {
  std::vector<Item> items = source;  // the design side copies its rows into its table too
  // Categories compare as text, so CAT-10 comes before CAT-2. The stable sort leaves rows with
  // equal category and id in source order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.category != b.category) return a.category < b.category;
    return a.id < b.id;
  });
  report::ReportDef def;
  def.paper = {8500, 11000};
  def.font = {"Arial", 9, core::kColourBlack, report::kFontNormal};
  def.hasBody = true;
  // The body fills the space between header and footer: the header ends at 500 + 300 = 800, and
  // 800 plus the height of 9500 reaches 10300, where the footer band begins.
  def.body = {500, 800, 7500, 11000 - 1000 - 300 - 200};
  auto band = [](const char* name, report::BandKind kind, report::Rect at) {
    report::BandDef b;
    b.name = name;
    b.kind = kind;
    b.at = at;
    return b;
  };
  // A null argument leaves that member at its default. `use` is the name by which SetValue later
  // fills the control.
  auto str = [](int x, const char* use, const char* text, const char* pic) {
    report::ControlDef c;
    c.at = {x, 0, 1200, 170};
    if (use != nullptr) c.use = use;
    if (text != nullptr) c.text = text;
    if (pic != nullptr) c.picture = pic;
    return c;
  };
  report::BandDef header = band("Header", report::BandKind::kPageHeader, {500, 500, 7500, 300});
  header.controls.push_back(str(0, nullptr, "Value by Category", nullptr));
  // Group header, group footer and summary are plain detail bands here; the loop below decides
  // when each is printed.
  report::BandDef gh = band("GH", report::BandKind::kDetail, {0, 0, 7500, 200});
  gh.controls.push_back(str(0, "CAT", nullptr, "@s10"));
  report::BandDef detail = band("Detail", report::BandKind::kDetail, {0, 0, 7500, 170});
  detail.controls = {str(200, "ITEM", nullptr, "@s12"), str(2000, "QTY", nullptr, "@n-12.2"),
                     str(3500, "COST", nullptr, "@n-12.2"), str(5000, "VALUE", nullptr, "@n-14.2")};
  report::BandDef gf = band("GF", report::BandKind::kDetail, {0, 0, 7500, 200});
  gf.controls = {str(200, nullptr, "Total", nullptr), str(5000, "GTOTAL", nullptr, "@n-14.2")};
  report::BandDef summary = band("Summary", report::BandKind::kDetail, {0, 0, 7500, 200});
  summary.controls = {str(200, nullptr, "Grand total", nullptr), str(5000, "TOTAL", nullptr, "@n-14.2")};
  report::BandDef footer = band("Footer", report::BandKind::kPageFooter, {500, 10300, 7500, 200});
  report::ControlDef page = str(6500, nullptr, nullptr, "@n4");
  page.pageNumber = true;
  footer.controls.push_back(page);
  def.bands = {header, gh, detail, gf, summary, footer};
  // Declared before the report that uses it, so it is destroyed after it.
  report::RunFolder folder;
  report::Report r(def, folder);
  Decimal groupTotal, total;
  std::string current;
  bool any = false;
  for (const Item& it : items) {
    // Skipping comes before the break test, so a category with only inactive items prints neither
    // header nor footer.
    if (it.active != 1) continue;
    // For categories A, A, B the bands come out as GH, Detail, Detail, GF, GH, Detail, and the
    // last GF after the loop. `any` makes the first kept row open a group whatever its category.
    if (!any || it.category != current) {
      // The old group's footer must be printed before its total is reset.
      if (any) {
        r.SetValue("GTOTAL", groupTotal);
        r.Print("GF");
      }
      groupTotal = Decimal(0);
      current = it.category;
      r.SetValue("CAT", it.category);
      r.Print("GH");
    }
    any = true;
    const Decimal value = it.qty * it.cost;
    groupTotal += value;
    total += value;
    r.SetValue("ITEM", it.id);
    r.SetValue("QTY", it.qty);
    r.SetValue("COST", it.cost);
    r.SetValue("VALUE", value);
    r.Print("Detail");
  }
  // No change of category follows the last group, so its footer is printed here. With no active
  // item at all, only the summary is printed.
  if (any) {
    r.SetValue("GTOTAL", groupTotal);
    r.Print("GF");
  }
  r.SetValue("TOTAL", total);
  r.Print("Summary");
  r.Close();
  return r.pages().size();
}

// The table is filled inside the timed call, the counterpart of the row copy in HandWritten.
std::size_t Design(const std::vector<Item>& items, const rt::Design& design) {
  TableReport r(items);
  r.design = design;
  return r.MakePages().size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // Items and design are made once, outside the timing, and shared by all rounds.
  const std::vector<Item> items = MakeItems(rows);
  const rt::Design design = MakeDesign();
  std::vector<double> designTimes, handTimes, designCpu, handCpu;
  std::size_t designPages = 0, handPages = 0;
  for (int round = 0; round < rounds; ++round) {
    // Wall time (page files are written to disk) and the process's processor time.
    auto timeIt = [](auto&& fn, std::size_t& pages, std::vector<double>& wall, std::vector<double>& cpu) {
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t cpuStart = std::clock();
      // The reports are locals of the called function, so destroying them counts towards the time
      // too.
      pages = fn();
      cpu.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
      wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    auto runDesign = [&] {
      timeIt([&] { return Design(items, design); }, designPages, designTimes, designCpu);
    };
    auto runHand = [&] { timeIt([&] { return HandWritten(items); }, handPages, handTimes, handCpu); };
    bench::Alternate(round, runDesign, runHand);
  }
  auto range = [](const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return " (" + std::to_string(*lo) + " .. " + std::to_string(*hi) + ")";
  };
  std::vector<double> wallRatios, cpuRatios;
  // Each side adds one entry per round whichever ran first, so index i pairs times of the same
  // round.
  for (std::size_t i = 0; i < designTimes.size(); ++i) {
    // The median of these can differ from the ratio of medians: times 2, 4, 9 against 1, 4, 3 give
    // ratios 2, 1, 3 with median 2, while the medians give 4 / 3.
    wallRatios.push_back(designTimes[i] / handTimes[i]);
    cpuRatios.push_back(designCpu[i] / handCpu[i]);
  }
  std::cout << rows << " items, " << rounds << " rounds; medians (min .. max)\n"
            << "design      : " << bench::Median(designTimes) << range(designTimes) << " s wall, "
            << bench::Median(designCpu) << range(designCpu) << " s cpu, " << designPages << " pages\n"
            << "hand-written: " << bench::Median(handTimes) << range(handTimes) << " s wall, "
            << bench::Median(handCpu) << range(handCpu) << " s cpu, " << handPages << " pages\n"
            << "ratio       : " << bench::Median(designTimes) / bench::Median(handTimes) << " wall, "
            << bench::Median(designCpu) / bench::Median(handCpu) << " cpu (of medians); per round "
            << bench::Median(wallRatios) << range(wallRatios) << " wall, " << bench::Median(cpuRatios)
            << range(cpuRatios) << " cpu\n";
  // The exit code compares page counts only, as left by the last round.
  return designPages == handPages ? 0 : 1;
}
