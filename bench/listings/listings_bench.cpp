// The item master listing (detail format with supplier lines) over 100,000 items with two vendors
// each, and the component bill of materials of 1,000 bundles, each against a hand-written floor that
// draws the same pages: plain reads of the same rows merged by hand (on a connection opened once),
// the values formatted with the report's pictures and the page pictures (header, rows, footer) built
// directly and written as page files, in the same run, alternating which side runs first. The library side is
// the whole report run (pages made and printed to an output that keeps nothing). With
// PLR_BENCH_PAGES=<folder> both sides leave the dump of their second page there (library-*.txt, floor-*.txt)
// to compare.
//
//   listings_bench [folder] [items] [bundles] [rounds] [master|bill]
//                    (default: a folder under the system's temporary folder, kept for reuse;
//                     100000 items, 1000 bundles of 6 components, 3 rounds, both reports)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/hand_pages.h"
#include "bench/common/report_floor.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "platform/report/output.h"
#include "platform/report/run_folder.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;
using bench::RssMiB;

namespace {

std::string BundleId(std::uint32_t n) {
  char id[32];
  std::snprintf(id, sizeof id, "KIT%05u", n);
  return id;
}

// Decimals of 31 digits are stored as sortable text: "P" and the digits scaled by 10^15 for a
// positive value (all values here are positive).

// Prices in cents-and-more: item n's vendor price, its default price.
core::Decimal VendorPrice(std::uint32_t n, int v) {
  return core::Decimal::FromParts(1250 + static_cast<long long>(n % 997) * 3 + v * 7, 4);
}

void Generate(std::uint32_t items, std::uint32_t bundles) {
  plrdata::INMASTERRecord item;
  plrdata::INVENDORRecord vendor;
  plrdata::APVENDORRecord ap;
  plrdata::INASMBLYRecord component;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager vendors(plrdata::INVENDORSchema(), vendor);
  data::FileManager aps(plrdata::APVENDORSchema(), ap);
  data::FileManager components(plrdata::INASMBLYSchema(), component);
  {
    data::Transaction tx({aps});
    for (std::uint32_t v = 1; v <= 50; ++v) {
      ap = {};
      ap.VendorID = 1000 + v;
      ap.VendorName = "Vendor number " + std::to_string(v);
      aps.Insert();
    }
    tx.Commit();
  }
  bench::InBatches({&master, &vendors}, 1, items, 5000, "items", [&](std::uint32_t n) {
    bench::GeneratedItem(item, n);
    item.GLAccount = "1200";
    item.OnHand = static_cast<int>(n % 60);
    item.DefaultPurchasePrice = core::Decimal::FromParts(static_cast<long long>(1000 + n % 500), 4);
    master.Insert();
    for (int v = 0; v < 2; ++v) {
      vendor = {};
      vendors.PrimeRecord();
      vendor.ItemID = item.ItemID;
      vendor.VendorID = 1001 + (n + static_cast<std::uint32_t>(v) * 7) % 50;
      vendor.Priority = static_cast<std::uint8_t>(1 + v);
      vendor.Catalog = "CAT-" + std::to_string(n);
      vendor.PurchaseUnit = "BOX";
      vendor.Price = VendorPrice(n, v);
      vendors.Insert();
    }
  });
  {
    data::Transaction tx({master, components});
    for (std::uint32_t b = 1; b <= bundles; ++b) {
      item = {};
      item.ItemID = BundleId(b);
      item.Description = "Generated kit " + std::to_string(b);
      item.Unit = "KIT";
      item.Active = 1;
      item.AssemblyType = "B";
      item.DefaultPurchasePrice =
          core::Decimal::FromParts(static_cast<long long>(b % 3 == 0 ? 0 : 50000 + b), 4);
      master.Insert();
      for (std::uint32_t c = 0; c < 6; ++c) {
        component = {};
        components.PrimeRecord();
        component.ItemID = item.ItemID;
        component.MemberItemID = ItemId(1 + (b * 37 + c * 101) % items);
        component.Quantity = 0.5 + (b + c) % 7;
        component.UnitName = "EA";
        components.Insert();
      }
    }
    tx.Commit();
  }
}

// Keeps nothing: counts the pages printed (and dumps the second when asked).
class CountingOutput : public report::ReportOutput {
 public:
  explicit CountingOutput(std::string dumpName) : dumpName_(std::move(dumpName)) {}
  report::PreviewChoice Preview(const report::PreviewRequest&) override { return {}; }
  report::OutputResult Print(const report::PrintJob& job) override {
    pages = static_cast<long long>(job.pages.size());
    if (job.pages.size() > 1) bench::DumpPageWhenAsked(job.pages[1], dumpName_);
    return report::OutputResult::Ok();
  }
  report::OutputResult WritePdf(const core::PageList&, const std::filesystem::path&,
                                const std::string&) override {
    return report::OutputResult::Ok();
  }
  report::OutputResult Email(const report::MailJob&) override { return report::OutputResult::Ok(); }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const std::filesystem::path&) override { return report::OutputResult::Ok(); }
  long long pages = 0;

 private:
  std::string dumpName_;
};

struct Result {
  double ms = 0;
  long long lines = 0;  // export rows (library) or formatted lines (floor)
  double total = 0;     // the bill's grand total
  long long pages = 0;
  double rss = 0;
};

std::uint32_t AddSet(const std::function<void(plrdata::POLIMITSRecord&)>& fill) {
  plrdata::POLIMITSRecord set;
  data::FileManager sets(plrdata::POLIMITSSchema(), set);
  sets.PrimeRecord();
  set.ReportTitle = "Bench";
  set.Orientation = "P";
  set.Unreconciled = 1;
  fill(set);
  sets.Insert();
  return set.LimitID;
}

// A direct print, as the print procedure makes it (no export rows kept) or, with `rows`, keeping
// the export rows that count the lines (and the bill's total) to check the floor by.
// `heading`: the export's heading rows, not counted as lines.
Result RunReport(in::reports::LimitReport& hooks, std::uint32_t set, bool bill, std::size_t heading,
                 bool rows) {
  Result r;
  CountingOutput out(bill ? "library-bill.txt" : "library-master.txt");
  report::ScopedReportOutput install(out);
  in::reports::RunContext ctx;
  ctx.limitId = set;
  ctx.previewing = false;
  ctx.exportRowsKept = rows;
  ctx.showProgress = false;
  const auto t0 = Clock::now();
  in::reports::RunLimitReport(hooks, ctx);
  r.ms = Ms(t0, Clock::now());
  r.pages = out.pages;
  r.rss = RssMiB();
  const std::vector<std::string> kept = ctx.exportRows.Rows();
  for (std::size_t i = heading; i < kept.size(); ++i) {
    const std::string& row = kept[i];
    if (row.empty() || row.find('\t') == std::string::npos) continue;
    ++r.lines;
    if (bill && row.find("Grand Total:") != std::string::npos) {
      std::string t = row.substr(row.rfind('\t') + 1);
      t.erase(std::remove(t.begin(), t.end(), ','), t.end());
      r.total = std::stod(t);
    }
  }
  return r;
}

// Out of line, so that an instruction count can collect the timed side alone
// (valgrind --tool=callgrind --toggle-collect='*RunLibrary*').
[[gnu::noinline]] Result RunLibrary(in::reports::LimitReport& hooks, std::uint32_t set, bool bill,
                                    std::size_t heading) {
  return RunReport(hooks, set, bill, heading, false);
}
Result CheckLibrary(in::reports::LimitReport& hooks, std::uint32_t set, bool bill, std::size_t heading) {
  return RunReport(hooks, set, bill, heading, true);
}

// A number in its picture as a page shows it: without the picture's padding.
std::string Num(const core::Decimal& d, const core::Picture& picture) {
  return core::LeftJustify(core::Clip(core::Format(d, picture)));
}

// What both listings' pages share: the shaded title block (company, title, run date and time) and
// the footer (rule, limit lines in their slots, page number, footer message), at the places the
// report definitions give them (band origin plus control position).
struct Frame {
  std::string company = core::Clip(plrdata::COMPANYNAME.str());
  std::string title;
  std::string date = core::LeftJustify(core::FormatDate(core::Today(), "@d1"));
  std::string time = core::LeftJustify(core::FormatTime(core::ClockTime(), "@t3"));
  std::string message = core::Clip(plrdata::REPORTFOOTERMESSAGE.str());
  std::vector<std::string> limits;
  struct Slot {
    int x, y, w;
  };
  std::vector<Slot> slots;
  core::Picture pageNumber = core::Picture::Parse("@pPage: <<<#p");

  void Header(bench::HandPages& p) const {
    if (plrdata::REPORTSHADINGCOLOR != -1) {
      p.Box(500, 500, 7500, 480, plrdata::REPORTSHADINGCOLOR, plrdata::REPORTSHADINGCOLOR);
    }
    p.Text(550, 530, 4500, 250, company, report::Align::kLeft, report::kFontBold, "Arial", 12);
    p.Text(550, 770, 5000, 200, title, report::Align::kLeft, report::kFontBold, "Arial", 10);
    p.Text(6700, 560, 1250, 167, date, report::Align::kRight);
    p.Text(6700, 760, 1250, 167, time, report::Align::kRight);
  }
  void Footer(bench::HandPages& p) const {
    p.Line(500, 9560, 8000, 9560, 10);
    for (std::size_t i = 0; i < limits.size() && i < slots.size(); ++i) {
      p.Text(500 + slots[i].x, 9560 + slots[i].y, slots[i].w, 140, limits[i]);
    }
    p.Text(7000, 9590, 1000, 167, Num(core::Decimal(p.page()), pageNumber), report::Align::kRight);
    p.Text(7000, 10150, 1000, 140, message, report::Align::kRight);
  }
};

// The limit lines the run shows for a set: its menu path and title, then the family's own.
std::vector<std::string> LimitLinesOf(in::reports::LimitReport& hooks, std::uint32_t set,
                                      const std::vector<std::string>& own) {
  plrdata::POLIMITSRecord row;
  data::FileManager sets(plrdata::POLIMITSSchema(), row);
  row.LimitID = set;
  sets.TryFetch("KeyLimitID");
  std::vector<std::string> lines = {hooks.MenuPathOf(row),
                                    "Report Title: " + core::Clip(row.ReportTitle.str())};
  lines.insert(lines.end(), own.begin(), own.end());
  return lines;
}

// A decimal column of 31 digits stored as text.
core::Decimal Wide(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return data::sqlite::DecodeWide(t != nullptr ? reinterpret_cast<const char*>(t) : "", 15);
}

// A column heading of a page header: bold, left or right aligned, 167 high, condensed to `stretch`
// per cent where the engine condenses it to fit its box.
struct Heading {
  int x, y, w;
  const char* text;
  bool right;
  int stretch = 100;
};

template <std::size_t N>
void Headings(bench::HandPages& p, const Heading (&headings)[N]) {
  for (const Heading& h : headings) {
    p.Text(h.x, h.y, h.w, 167, h.text, h.right ? report::Align::kRight : report::Align::kLeft,
           report::kFontBold);
    if (h.stretch != 100) p.Stretch(h.stretch);
  }
}

constexpr Heading kMasterHeadings[] = {
    {500, 1300, 1200, "Item ID", false},        {1700, 1300, 1400, "Description", false},
    {3110, 1140, 400, "Unit of", false},        {3110, 1300, 400, "Measure", false},
    {3520, 1300, 530, "GL Account", false, 99}, {4060, 1140, 600, "Quantity", true},
    {4060, 1300, 600, "On Hand", true},         {4670, 1140, 600, "Quantity", true},
    {4670, 1300, 600, "On Order", true},        {5280, 1140, 600, "Quantity", true},
    {5280, 1300, 600, "Available", true},       {5890, 1140, 680, "Minimum", true},
    {5890, 1300, 680, "Reorder Point", true},   {6580, 1300, 700, "Latest Cost", true},
    {7290, 1300, 710, "Average Cost", true}};

constexpr Heading kBillHeadings[] = {
    {500, 1300, 500, "Bundle", false},           {1021, 1300, 1220, "Description", false},
    {2300, 1300, 1190, "Item ID", false},        {3500, 1300, 1090, "Supplier", false},
    {4600, 1300, 670, "Supplier Part #", false}, {5290, 1300, 310, "Unit", false},
    {5600, 1300, 550, "Quantity", true},         {6150, 1300, 650, "Price Per Unit", true},
    {6800, 1300, 700, "Extended Price", true}};

// The vendors' names by vendor id.
std::unordered_map<std::int64_t, std::string> VendorNames(sqlite3* handle) {
  std::unordered_map<std::int64_t, std::string> names;
  bench::EachRow(handle, "SELECT VendorID, VendorName FROM APVENDOR", [&](sqlite3_stmt* st) {
    names.emplace(sqlite3_column_int64(st, 0), bench::TextView(st, 1));
  });
  return names;
}

// An item of the master listing as its floor keeps it: the texts and quantities of its detail row
// (quantities as stored, scaled integers) and what its cost layers add up to.
struct MasterItem {
  std::string id, description, unit, account;
  std::int64_t onHand = 0, onOrder = 0, committed = 0, reorder = 0, lastCost = 0;
  std::int64_t layerQuantity = 0;  // open quantity of its layers, in ten-thousandths
  double layerValue = 0;           // the same times the layers' unit costs
};

// A vendor row of an item (by its place among the items), its supplier text made with the vendor's
// name.
struct MasterVendor {
  std::uint32_t item = 0;
  int priority = 0;
  std::int64_t record = 0;
  std::string supplier, catalog, unit;
  core::Decimal price;
};

// The listing by hand: plain reads in file order of the columns it needs, merged in C++: the vendor
// names, the items (kept in id order), their cost layers summed per item, their vendors (placed in
// item, priority and record order; sorted only when the file did not give that order); then one
// detail row per item and one supplier row per vendor, drawn.
Result RunMasterFloor(sqlite3* handle, const std::vector<std::string>& limits) {
  Result r;
  const auto t0 = Clock::now();
  report::RunFolder folder;
  Frame frame;
  frame.title = "Inventory Item Master Listing";
  frame.limits = limits;
  for (const int x : {0, 2500}) {
    for (const int y : {30, 170, 310, 450}) frame.slots.push_back({x, y, 2450});
  }
  for (const int y : {30, 170, 310, 450}) frame.slots.push_back({5000, y, 1450});
  const auto right = report::Align::kRight;
  bench::HandPages pages(
      folder, 1500, 1500 + 8135,
      [&](bench::HandPages& p) {
        frame.Header(p);
        Headings(p, kMasterHeadings);
        p.Line(500, 1480, 8000, 1480, 10);
      },
      [&](bench::HandPages& p) { frame.Footer(p); });
  const core::Picture n4 = core::Picture::Parse("@n-15.4");
  const core::Picture n2 = core::Picture::Parse("@n-15.2");
  const core::Picture n3 = core::Picture::Parse("@n3");
  const core::Picture price4 = core::Picture::Parse("@n-19.4b");
  const std::unordered_map<std::int64_t, std::string> names = VendorNames(handle);
  bench::ItemsById<MasterItem> items;
  items.Read(handle,
             "SELECT ItemID, Description, Unit, GLAccount, OnHand, OnOrder, Committed, ReOrderLevel, LastCost"
             " FROM INMASTER",
             [](MasterItem& item, sqlite3_stmt* st) {
               item.id = bench::TextView(st, 0);
               item.description = bench::TextView(st, 1);
               item.unit = bench::TextView(st, 2);
               item.account = bench::TextView(st, 3);
               item.onHand = sqlite3_column_int64(st, 4);
               item.onOrder = sqlite3_column_int64(st, 5);
               item.committed = sqlite3_column_int64(st, 6);
               item.reorder = sqlite3_column_int64(st, 7);
               item.lastCost = sqlite3_column_int64(st, 8);
             });
  MasterItem* layerItem = nullptr;
  bench::EachRow(handle, "SELECT ItemID, Quantity - QuantityUsed, UnitCost FROM INPURCH",
                 [&](sqlite3_stmt* st) {
                   const std::string_view id = bench::TextView(st, 0);
                   if (layerItem == nullptr || layerItem->id != id) layerItem = items.Find(id);
                   if (layerItem == nullptr) return;
                   const std::int64_t open = sqlite3_column_int64(st, 1);
                   layerItem->layerQuantity += open;
                   layerItem->layerValue += static_cast<double>(open) * sqlite3_column_double(st, 2);
                 });
  std::vector<MasterVendor> vendors;
  const auto before = [](const MasterVendor& a, const MasterVendor& b) {
    if (a.item != b.item) return a.item < b.item;
    return a.priority != b.priority ? a.priority < b.priority : a.record < b.record;
  };
  bool ordered = true;
  bench::EachRow(handle,
                 "SELECT ItemID, VendorID, Catalog, Priority, PurchaseUnit, Price, RecordID FROM INVENDOR",
                 [&](sqlite3_stmt* st) {
                   const MasterItem* item = items.Find(bench::TextView(st, 0));
                   if (item == nullptr) return;
                   MasterVendor& v = vendors.emplace_back();
                   v.item = static_cast<std::uint32_t>(item - items.items().data());
                   const std::int64_t vendor = sqlite3_column_int64(st, 1);
                   const auto name = names.find(vendor);
                   v.supplier.append("(").append(std::to_string(vendor)).append(") ");
                   if (name != names.end()) v.supplier.append(name->second);
                   if (v.supplier.size() > 50) v.supplier.resize(50);
                   v.catalog = bench::TextView(st, 2);
                   v.priority = sqlite3_column_int(st, 3);
                   v.unit = bench::TextView(st, 4);
                   v.price = Wide(st, 5);
                   v.record = sqlite3_column_int64(st, 6);
                   ordered = ordered && (vendors.size() == 1 || !before(v, vendors[vendors.size() - 2]));
                 });
  if (!ordered) std::stable_sort(vendors.begin(), vendors.end(), before);
  std::size_t next = 0;
  for (std::size_t i = 0; i < items.items().size(); ++i) {
    const MasterItem& item = items.items()[i];
    const core::Decimal onHand = core::Decimal::FromParts(item.onHand, 4);
    core::Decimal average;
    if (item.layerQuantity != 0) {
      average = core::Decimal::FromDouble(item.layerValue / static_cast<double>(item.layerQuantity)).Round(4);
    }
    const int y = pages.Row(170);
    pages.Text(500, y, 1200, 167, item.id);
    pages.Text(1700, y, 1400, 167, item.description);
    pages.Wrap();
    pages.Text(3110, y, 400, 167, item.unit);
    pages.Text(3520, y, 530, 167, item.account);
    pages.Text(4060, y, 600, 167, Num(onHand, n4), right);
    pages.Text(4670, y, 600, 167, Num(core::Decimal::FromParts(item.onOrder, 4), n4), right);
    pages.Text(5280, y, 600, 167, Num(onHand - core::Decimal::FromParts(item.committed, 4), n4), right);
    pages.Text(5890, y, 680, 167, Num(core::Decimal::FromParts(item.reorder, 2), n2), right);
    pages.Text(6580, y, 700, 167, Num(core::Decimal::FromParts(item.lastCost, 4), n4), right);
    pages.Text(7290, y, 710, 167, Num(average, n4), right);
    ++r.lines;
    for (; next < vendors.size() && vendors[next].item == i; ++next) {
      const MasterVendor& v = vendors[next];
      const int vy = pages.Row(170);
      pages.Text(1700, vy, 450, 167, "Supplier:");
      pages.Text(2150, vy, 1800, 167, v.supplier);
      pages.Text(3950, vy, 400, 167, "Part #:");
      pages.Text(4350, vy, 900, 167, v.catalog);
      pages.Text(5250, vy, 450, 167, "Priority:");
      pages.Text(5700, vy, 200, 167, Num(core::Decimal(v.priority), n3), right);
      pages.Text(5950, vy, 300, 167, "Unit:");
      pages.Text(6250, vy, 450, 167, v.unit);
      pages.Text(6700, vy, 350, 167, "Price:");
      pages.Text(7050, vy, 950, 167, Num(v.price, price4), right);
      ++r.lines;
    }
  }
  const std::vector<std::filesystem::path> files = pages.Close();
  r.ms = Ms(t0, Clock::now());
  r.pages = static_cast<long long>(files.size());
  if (files.size() > 1) bench::DumpPageWhenAsked(files[1], "floor-master.txt");
  r.rss = RssMiB();
  return r;
}

// A bundle of the bill, or an item that is a bundle's component, as the bill's floor keeps it.
struct BillItem {
  std::string id, description, unit;
  core::Decimal defaultPrice;
  bool bundle = false;
};

// A component row: its bundle, its member, its quantity, and the order it was added in.
struct BillComponent {
  std::string bundle, member;
  double quantity = 0;
  std::int64_t record = 0;
};

// The bill by hand: plain reads merged in C++. The components (in bundle and record order); the
// items in file order, keeping the bundles and the components' members (sorted by id); the vendor
// names; for each item priced, its vendor rows read through the vendor file's item index and the
// preferred one picked (lowest priority number below 999, then the first added). Then the bundles in
// id order, each with its components, drawn.
Result RunBillFloor(sqlite3* handle, const std::vector<std::string>& limits) {
  Result r;
  const auto t0 = Clock::now();
  report::RunFolder folder;
  Frame frame;
  frame.title = "Component Bill of Materials";
  frame.limits = limits;
  for (const int x : {0, 3750}) {
    for (const int y : {30, 170, 310, 450, 590}) frame.slots.push_back({x, y, x == 0 ? 3700 : 2700});
  }
  const auto bold = report::kFontBold;
  const auto left = report::Align::kLeft;
  const auto right = report::Align::kRight;
  bench::HandPages pages(
      folder, 1500, 1500 + 8000,
      [&](bench::HandPages& p) {
        frame.Header(p);
        Headings(p, kBillHeadings);
        p.Line(500, 1480, 7500, 1480, 10);
      },
      [&](bench::HandPages& p) { frame.Footer(p); });
  const core::Picture q2 = core::Picture::Parse("@n-15.2b");
  const core::Picture p4 = core::Picture::Parse("@n-15.4b");
  const core::Picture e2 = core::Picture::Parse("@n-21.2b");
  const core::Picture t2 = core::Picture::Parse("@n-20.2");
  const core::Picture s2 = core::Picture::Parse("@n-21.2");
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  std::vector<BillComponent> components;
  bench::EachRow(
      handle, "SELECT ItemID, MemberItemID, Quantity, RecordID FROM INASMBLY", [&](sqlite3_stmt* st) {
        components.push_back({std::string(bench::TextView(st, 0)), std::string(bench::TextView(st, 1)),
                              sqlite3_column_double(st, 2), sqlite3_column_int64(st, 3)});
      });
  const auto componentBefore = [](const BillComponent& a, const BillComponent& b) {
    const int c = a.bundle.compare(b.bundle);
    return c != 0 ? c < 0 : a.record < b.record;
  };
  if (!std::is_sorted(components.begin(), components.end(), componentBefore))
    std::stable_sort(components.begin(), components.end(), componentBefore);
  std::unordered_set<std::string_view> members;
  for (const BillComponent& c : components) members.insert(c.member);
  bench::ItemsById<BillItem> items;
  bench::EachRow(handle, "SELECT ItemID, AssemblyType, Description, Unit, DefaultPurchasePrice FROM INMASTER",
                 [&](sqlite3_stmt* st) {
                   const std::string_view id = bench::TextView(st, 0);
                   const bool bundle = bench::TextView(st, 1) == "B";
                   if (!bundle && members.find(id) == members.end()) return;
                   items.items().push_back({std::string(id), std::string(bench::TextView(st, 2)),
                                            std::string(bench::TextView(st, 3)), Wide(st, 4), bundle});
                 });
  items.Sort();
  const std::unordered_map<std::int64_t, std::string> names = VendorNames(handle);
  sqlite3_stmt* vendorSt = bench::Prepare(
      handle,
      "SELECT VendorID, Price, PurchaseUnit, ConversionFactor, Priority, RecordID FROM INVENDOR"
      " WHERE ItemID = ?");
  // The item's price per its own unit and the supplier text: from its preferred vendor, else its
  // default purchase price and "None Selected".
  auto priceOf = [&](const std::string& id, const std::string& unit, const core::Decimal& fallback,
                     core::Decimal& price, std::string& supplier) {
    sqlite3_bind_text(vendorSt, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    std::int64_t vendor = 0, priority = 0, record = 0;
    bool any = false;
    while (sqlite3_step(vendorSt) == SQLITE_ROW) {
      const std::int64_t p = sqlite3_column_int64(vendorSt, 4);
      const std::int64_t rec = sqlite3_column_int64(vendorSt, 5);
      if (p >= 999 || (any && (p > priority || (p == priority && rec >= record)))) continue;
      any = true;
      priority = p;
      record = rec;
      vendor = sqlite3_column_int64(vendorSt, 0);
      price = Wide(vendorSt, 1);
      const double factor = sqlite3_column_double(vendorSt, 3);
      if (bench::TextView(vendorSt, 2) != unit && factor != 1.0 && factor > 0)
        price = price / core::Decimal::FromDouble(factor);
    }
    sqlite3_reset(vendorSt);
    if (vendor == 0) {
      price = fallback;
      supplier = "None Selected";
      return false;
    }
    const auto name = names.find(vendor);
    supplier.assign("(").append(std::to_string(vendor)).append(") ");
    if (name != names.end()) supplier.append(name->second);
    return true;
  };
  // A bundle's rows are drawn when the bundle ends: its header stays with its first row, its last
  // row with its subtotal (and the last subtotal with the grand total).
  struct BillRow {
    std::string description, item, supplier, unit;
    core::Decimal qty, price, extended;
  };
  std::vector<BillRow> group;
  std::string current, title;
  core::Decimal sub, qty, grand;
  long long groups = 0;
  auto close = [&](bool last) {
    int y = pages.Row(230, 170);
    pages.Text(500, y + 40, 6900, 167, title, left, bold);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const BillRow& row = group[i];
      y = pages.Row(170, i + 1 == group.size() ? 260 : 0);
      pages.Text(1021, y, 1220, 167, row.description);
      pages.Text(2300, y, 1190, 167, row.item);
      pages.Text(3500, y, 1090, 167, row.supplier);
      pages.Text(5290, y, 310, 167, row.unit);
      pages.Text(5600, y, 550, 167, Num(row.qty.Round(2), q2), right);
      pages.Text(6150, y, 650, 167, Num(row.price.Round(4), p4), right);
      pages.Text(6800, y, 700, 167, Num(row.extended.Round(2), e2), right);
      ++r.lines;
    }
    group.clear();
    y = pages.Row(260, last && groups > 1 ? 260 : 0);
    pages.Line(5600, y + 10, 7500, y + 10, 5);
    pages.Text(1021, y + 40, 4500, 167, title + " Total:", left, bold);
    pages.Text(5250, y + 40, 900, 167, Num(qty, t2), right);
    pages.Text(6800, y + 40, 700, 167, Num(sub, s2), right, bold);
    ++r.lines;
    sub = qty = core::Decimal(0);
  };
  const BillItem noItem;
  auto next = components.begin();
  for (const BillItem& b : items.items()) {
    if (!b.bundle) continue;
    if (groups++ > 0) close(false);
    current = b.id;
    title = "(" + current + ") " + b.description;
    core::Decimal price;
    std::string supplier;
    const bool vendor = priceOf(current, b.unit, b.defaultPrice, price, supplier);
    if (vendor || !b.defaultPrice.IsZero()) {
      group.push_back({vendor ? "Price from Highest Priority Vendor" : "Default Purchase Price", current,
                       std::move(supplier), b.unit, core::Decimal(1), price, price});
      sub += price;
      grand += price;
      qty += core::Decimal(1);
    }
    // The components of bundles not in the item file are passed over, as the bundles are met.
    while (next != components.end() && next->bundle < current) ++next;
    for (; next != components.end() && next->bundle == current; ++next) {
      const BillItem* found = items.Find(next->member);
      const BillItem& m = found != nullptr ? *found : noItem;
      if (m.bundle) {
        group.push_back({m.description, next->member, "(This is a Bundle Item)", "", {}, {}, {}});
        continue;
      }
      const core::Decimal exact = core::Decimal::FromDouble(next->quantity);
      core::Decimal memberPrice;
      std::string memberSupplier;
      priceOf(next->member, m.unit, m.defaultPrice, memberPrice, memberSupplier);
      const core::Decimal extended = (exact * memberPrice).Round(2);
      group.push_back(
          {m.description, next->member, std::move(memberSupplier), m.unit, exact, memberPrice, extended});
      sub += extended;
      grand += extended;
      qty += exact.Round(2);
    }
  }
  if (groups > 0) close(true);
  if (groups > 1) {
    const int y = pages.Row(260);
    pages.Line(5600, y + 10, 7500, y + 10, 10);
    pages.Text(3450, y + 40, 2000, 167, "Grand Total:", left, bold);
    pages.Text(6800, y + 40, 700, 167, Num(grand.Round(2), s2), right, bold);
    ++r.lines;
  }
  r.total = grand.ToDouble();
  sqlite3_finalize(vendorSt);
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  const std::vector<std::filesystem::path> files = pages.Close();
  r.ms = Ms(t0, Clock::now());
  r.pages = static_cast<long long>(files.size());
  if (files.size() > 1) bench::DumpPageWhenAsked(files[1], "floor-bill.txt");
  r.rss = RssMiB();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_listings_bench", 100000, 1000);
  const std::uint32_t items = args.first;
  const std::uint32_t bundles = args.second;
  const int rounds = args.rounds;
  bench::OpenKeptCompany(args, "listings.ready", [&] { Generate(items, bundles); });
  const std::uint32_t masterSet = AddSet([](plrdata::POLIMITSRecord& s) {
    s.Report = "IN Master";
    s.PartiallyReconciled = 1;
  });
  const std::uint32_t billSet = AddSet([](plrdata::POLIMITSRecord& s) {
    s.Report = in::reports::kBomFamilyKey;
    s.Sequence = "1";
    s.SortDetail = "B";
  });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  // The floors' connection is opened once, as the library's company is: the rounds time the report,
  // not the opening of the file and the mapping of its pages.
  sqlite3* floorHandle = bench::OpenReadOnly(db);
  struct Case {
    const char* name;
    std::function<Result()> library;
    std::function<Result()> floor;
    std::function<Result()> check;
  };
  const Case cases[] = {
      {"master listing",
       [&] {
         in::reports::MasterListingReport hooks;
         return RunLibrary(hooks, masterSet, false, 5);
       },
       [&] {
         in::reports::MasterListingReport hooks;
         return RunMasterFloor(floorHandle,
                               LimitLinesOf(hooks, masterSet, {"Supplier Information Included"}));
       },
       [&] {
         in::reports::MasterListingReport hooks;
         return CheckLibrary(hooks, masterSet, false, 5);
       }},
      {"component bill",
       [&] {
         in::reports::BillOfMaterialsReport hooks(false);
         return RunLibrary(hooks, billSet, true, 4);
       },
       [&] {
         in::reports::BillOfMaterialsReport hooks(false);
         return RunBillFloor(floorHandle,
                             LimitLinesOf(hooks, billSet,
                                          {"Bill of Materials Report", "Reporting on \"Bundle\" Items",
                                           "Includes All Items"}));
       },
       [&] {
         in::reports::BillOfMaterialsReport hooks(false);
         return CheckLibrary(hooks, billSet, true, 4);
       }},
  };
  const std::string only = argc > 5 ? argv[5] : "";
  for (const Case& c : cases) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    std::printf("%s: %u items, %u bundles\n", c.name, items, bundles);
    std::printf("%-6s %12s %12s %10s %10s %10s %14s %14s %9s %9s %9s\n", "round", "library ms", "floor ms",
                "ratio", "lib lines", "fl. lines", "lib total", "floor total", "lib pages", "fl. pages",
                "RSS MiB");
    const double median = bench::CompareRounds<Result>(
        rounds, c.library, c.floor, [](int round, const Result& lib, const Result& sql, double ratio) {
          std::printf("%-6d %12.1f %12.1f %9.2fx %10lld %10lld %14.2f %14.2f %9lld %9lld %9.1f\n", round,
                      lib.ms, sql.ms, ratio, lib.lines, sql.lines, lib.total, sql.total, lib.pages, sql.pages,
                      lib.rss);
        });
    const Result check = c.check();
    std::printf("median ratio %.2fx; check run keeping the export rows: %lld lines, total %.2f\n\n", median,
                check.lines, check.total);
  }
  sqlite3_close(floorHandle);
  data::Company::Close();
  return 0;
}
