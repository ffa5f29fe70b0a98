// Every report of the library printed on the small demo company: no text of a page is drawn over
// another, none leaves the page, and its columns fit their data: no text is cut to its box or shown
// as overflow marks (a value too wide is drawn narrower, then wrapped), and every
// stored description and name a page shows (of items, locations, areas and tickets; of vendors and
// customers) shows whole, alone or within a composed text, but where a report cuts it to a length of
// its own. A text's ink is where the renderer puts it: its measured width (narrowed when drawn
// condensed) aligned in its box and cut to the box, one line height per line. On a company whose
// printed fields are filled to their length, no stored value is cut at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/env/temporary.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/pdf_file.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/report/text_width.h"
#include "platform/ui/script_driver.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/tickets/file_set.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/item_listing.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "plrin/tickets/batch_list.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/desktop.h"
#include "testing/memory_output.h"
#include "tools/demo/demo.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;

struct Ink {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
};

// Where a text run's letters are drawn.
Ink InkOf(const report::TextRun& t) {
  std::vector<std::string> lines;
  std::istringstream in(t.text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int width = 0;
  for (const std::string& line : lines) {
    width = std::max(width, report::TextWidth(line, t.fontName, t.fontSize, t.fontStyle));
  }
  width = std::min(width * t.stretch / 100, t.at.width);
  Ink ink;
  ink.text = t.text;
  switch (t.align) {
    case report::Align::kLeft:
      ink.left = t.at.x;
      break;
    case report::Align::kRight:
    case report::Align::kDecimal:
      ink.left = t.at.x + t.at.width - width;
      break;
    case report::Align::kCenter:
      ink.left = t.at.x + (t.at.width - width) / 2.0;
      break;
  }
  ink.right = ink.left + width;
  ink.top = t.at.y;
  // The letters fill about the height of the font: a line less its gap below.
  const int lineHeight = report::LineHeight(t.fontName, t.fontSize, t.fontStyle);
  ink.bottom = ink.top + static_cast<double>(lineHeight) * (static_cast<double>(lines.size()) - 1) +
               t.fontSize * 1000.0 / 72.0;
  return ink;
}

std::string Where(const Ink& i) {
  std::ostringstream s;
  s << "\"" << i.text << "\" at " << i.left << "," << i.top << "-" << i.right << "," << i.bottom;
  return s.str();
}

// The least room between two texts side by side on a line, in thousandths of an inch (about a
// point): less, and the reader sees one word ("TOOLCRIBCordless").
constexpr double kGap = 14;

// The faults of one page, one line each.
std::vector<std::string> PageFaults(const report::PagePicture& page) {
  std::vector<Ink> inks;
  for (const auto& element : page.elements) {
    const auto* t = std::get_if<report::TextRun>(&element);
    if (t == nullptr || t->text.find_first_not_of(" \n") == std::string::npos) continue;
    inks.push_back(InkOf(*t));
  }
  std::vector<std::string> faults;
  for (const Ink& a : inks) {
    if (a.left < 0 || a.right > page.header.width || a.bottom > page.header.height) {
      faults.push_back("off the page: " + Where(a));
    }
  }
  // No text is cut to its box: a value too wide is drawn narrower, then wrapped onto more lines.
  for (const auto& element : page.elements) {
    const auto* t = std::get_if<report::TextRun>(&element);
    if (t != nullptr && t->cut) faults.push_back("cut: " + Where(InkOf(*t)));
  }
  // A text lies on a shaded box wholly or not at all (the valuation's "Average Cost" once sat half on
  // its header's shading).
  for (const auto& element : page.elements) {
    const auto* b = std::get_if<report::BoxElement>(&element);
    if (b == nullptr || b->fill == core::kNoColour) continue;
    const double left = b->at.x, top = b->at.y, right = left + b->at.width, bottom = top + b->at.height;
    for (const Ink& a : inks) {
      const bool meets = a.left < right && left < a.right && a.top < bottom && top < a.bottom;
      const bool inside = a.left >= left && a.right <= right && a.top >= top && a.bottom <= bottom;
      if (meets && !inside) faults.push_back("half on a shaded box: " + Where(a));
    }
  }
  std::sort(inks.begin(), inks.end(), [](const Ink& a, const Ink& b) { return a.top < b.top; });
  for (std::size_t i = 0; i < inks.size(); ++i) {
    for (std::size_t j = i + 1; j < inks.size() && inks[j].top < inks[i].bottom; ++j) {
      const Ink& a = inks[i];
      const Ink& b = inks[j];
      if (a.left < b.right && b.left < a.right) {
        faults.push_back(Where(a) + " over " + Where(b));
      } else if (a.left < b.right + kGap && b.left < a.right + kGap) {
        faults.push_back(Where(a) + " runs into " + Where(b));
      }
    }
  }
  return faults;
}

// A stored description or name, which every page that shows it shows whole.
struct Named {
  std::string text;
  std::string kind;  // "item description", "vendor name", ...
};

// A report that prints a kind of text cut to a length of its own: the inventory history's item
// heading and the inventory listing hold 30 characters of an item's description, the location listing
// 30 of a location's; the serial reports' item heading and transaction texts are cut to 40 and 70
// characters, the master listing's supplier "(id) name" to 50.
struct CutByDesign {
  const char* report;  // the start of the report's name
  const char* kind;    // null: every kind
};
constexpr CutByDesign kCutByDesign[] = {
    {"history", "item description"},
    {"inventory listing", "item description"},
    {"location listing", "location description"},
    {"serial numbers", nullptr},
    {"master listing", "vendor name"},
};

// How many descriptions and names a report printed, how many of them whole, and how many cut to a
// length of the report's own.
struct NamedCount {
  int printed = 0;
  int whole = 0;
  int cutByDesign = 0;
};

// Checks every page previewed; the rest is the test library's output into memory.
class CheckingOutput : public testlib::MemoryOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    // PLR_REPORT_PICTURES=<folder> keeps each report's first page as a picture and its PDF there.
    if (const char* folder = std::getenv("PLR_REPORT_PICTURES");
        folder != nullptr && !request.pages.empty()) {
      std::string name = report;
      std::replace(name.begin(), name.end(), ' ', '_');
      const std::filesystem::path out(folder);
      std::filesystem::create_directories(out);
      report::RenderPageImage(report::ReadPageFile(request.pages.front()), 110)
          .save(QString::fromStdString((out / (name + ".png")).string()));
      // The PDF as the library's own writer makes it (its text is what a reader finds).
      report::PdfFile pdf(out / (name + ".pdf"));
      for (const auto& file : request.pages) {
        const report::PagePicture page = report::ReadPageFile(file);
        const double inch = 72.0 / page.header.unitsPerInch;
        const double width = page.header.width * inch, height = page.header.height * inch;
        pdf.BeginPage(width, height);
        pdf.Draw(page, 0, 0, width, height);
        pdf.EndPage();
      }
      pdf.Finish();
    }
    titles[report] = request.title;
    for (const auto& file : request.pages) {
      const report::PagePicture page = report::ReadPageFile(file);
      ++checked;
      ++pagesOf[report];
      const std::string where = report + " page " + std::to_string(page.header.pageNumber) + ": ";
      for (const std::string& f : PageFaults(page)) faults.push_back(where + f);
      for (const std::string& f : ValueFaults(page)) faults.push_back(where + f);
      for (const std::string& f : NamedFaults(page)) faults.push_back(where + f);
    }
    return {};
  }

  // The descriptions and names stored, each of which a page shows whole wherever it shows it.
  void SetNamed(std::vector<Named> texts) {
    named_ = std::move(texts);
    byStart_.clear();
    for (std::size_t i = 0; i < named_.size(); ++i) {
      if (named_[i].text.size() >= kStart) byStart_[named_[i].text.substr(0, kStart)].push_back(i);
    }
  }
  std::map<std::string, NamedCount> namedOf;  // per report

  // The stored values filled to their fields' length: each that a page shows must show whole.
  std::vector<std::string> values;
  std::map<std::string, std::set<std::string>> wholeOf;  // the values each report showed whole
  std::map<std::string, int> pagesOf;                    // the pages each report previewed
  std::map<std::string, std::set<std::string>> textsOf;  // the texts each report printed

  std::string report;
  std::map<std::string, std::string> titles;  // the title each report previewed under
  int checked = 0;                            // pages previewed and checked
  std::vector<std::string> faults;

 private:
  // The first characters of a stored description or name that mark where a text shows it.
  static constexpr std::size_t kStart = 12;

  // Wherever a text shows the start of a stored description or name (its lines joined), the text
  // goes on with all of it: one cut to its box, to a picture, or within a composed text ("Component
  // of KIT-DEVICE-0") is a fault, but where the report prints that kind cut by design.
  std::vector<std::string> NamedFaults(const report::PagePicture& page) {
    std::vector<std::string> out;
    if (byStart_.empty()) return out;
    NamedCount& count = namedOf[report];
    for (const auto& element : page.elements) {
      const auto* t = std::get_if<report::TextRun>(&element);
      if (t == nullptr || t->text.size() < kStart) continue;
      std::string text = t->text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      for (std::size_t at = 0; at + kStart <= text.size();) {
        const auto found = byStart_.find(text.substr(at, kStart));
        if (found == byStart_.end()) {
          ++at;
          continue;
        }
        // The longest stored text shown whole from here; a longer one the text ends inside of.
        const std::string_view rest = std::string_view(text).substr(at);
        const Named* whole = nullptr;
        const Named* endsInside = nullptr;
        std::size_t shared = kStart;
        for (const std::size_t i : found->second) {
          const Named& n = named_[i];
          if (rest.substr(0, n.text.size()) == n.text) {
            if (whole == nullptr || n.text.size() > whole->text.size()) whole = &n;
          } else {
            std::size_t same = 0;
            while (same < rest.size() && same < n.text.size() && rest[same] == n.text[same]) ++same;
            if (same == rest.size()) endsInside = &n;
            if (same > shared) shared = same;
          }
        }
        // A text ending inside a longer stored text shows it cut unless what it shows whole is all it
        // holds from here ("Main Warehouse" of "Main Warehouse" and "Main Warehouse East").
        const bool cut = whole == nullptr || (endsInside != nullptr && whole->text.size() < rest.size());
        ++count.printed;
        if (!cut) {
          ++count.whole;
          at += whole->text.size();
          continue;
        }
        const Named& shown = endsInside != nullptr ? *endsInside : named_[found->second.front()];
        const bool byDesign =
            std::any_of(std::begin(kCutByDesign), std::end(kCutByDesign), [&](const CutByDesign& c) {
              return report.rfind(c.report, 0) == 0 && (c.kind == nullptr || shown.kind == c.kind);
            });
        if (byDesign) ++count.cutByDesign;
        if (!byDesign) out.push_back(shown.kind + " cut: \"" + text + "\" of \"" + shown.text + "\"");
        at += std::max(shared, whole != nullptr ? whole->text.size() : kStart);
      }
    }
    return out;
  }

  std::vector<Named> named_;
  std::map<std::string, std::vector<std::size_t>> byStart_;  // stored texts by their first characters

  // A text that is the start of a stored value but not all of it is a value cut; a page number is
  // the page's number in digits.
  std::vector<std::string> ValueFaults(const report::PagePicture& page) {
    std::vector<std::string> out;
    for (const auto& element : page.elements) {
      const auto* t = std::get_if<report::TextRun>(&element);
      if (t == nullptr) continue;
      std::string text = t->text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!values.empty()) textsOf[report].insert(text);
      if (text.rfind("Page", 0) == 0 && text.find_first_of("0123456789#") != std::string::npos) {
        std::string number = text.substr(4);
        if (!number.empty() && number.front() == ':') number.erase(0, 1);
        number.erase(0, number.find_first_not_of(' '));
        if (number != std::to_string(page.header.pageNumber)) {
          out.push_back("page number \"" + text + "\" on page " + std::to_string(page.header.pageNumber));
        }
      }
      if (text.size() < 4) continue;
      // The last word of a composed text ("Component of KIT-DEVICE-0"), without an opening bracket.
      const std::size_t blank = text.find_last_of(' ');
      std::string last = blank == std::string::npos ? text : text.substr(blank + 1);
      if (!last.empty() && last.front() == '(') last.erase(0, 1);
      for (const std::string& v : values) {
        if (text.find(v) != std::string::npos) {
          wholeOf[report].insert(v);
        } else if ((text.size() < v.size() && v.rfind(text, 0) == 0) ||
                   (last.size() >= 6 && last.size() < v.size() && v.rfind(last, 0) == 0)) {
          out.push_back("value cut: \"" + text + "\" of \"" + v + "\"");
        }
      }
    }
    return out;
  }
};

// The descriptions and names the company stores: of its items, locations, areas and tickets (both
// ticket file sets), and its vendors' and customers' names.
std::vector<Named> StoredNames() {
  struct Source {
    const data::FileSchema& schema;
    const char* field;
    const char* kind;
  };
  const Source sources[] = {
      {pd::INMASTERSchema(), "Description", "item description"},
      {pd::INLOCSchema(), "Description", "location description"},
      {pd::INBINSchema(), "Description", "area description"},
      {pd::INTICKETSchema(), "Description", "ticket description"},
      {pd::INTICKBSchema(), "Description", "ticket description"},
      {pd::APVENDORSchema(), "VendorName", "vendor name"},
      {pd::ARCUSTSchema(), "CustomerName", "customer name"},
  };
  std::vector<Named> out;
  std::set<std::string> seen;
  for (const Source& source : sources) {
    const auto field = std::find_if(source.schema.fields.begin(), source.schema.fields.end(),
                                    [&](const data::FieldDef& f) { return f.name == source.field; });
    EXPECT_NE(field, source.schema.fields.end()) << source.schema.name << ":" << source.field;
    if (field == source.schema.fields.end()) continue;
    const std::shared_ptr<void> record = source.schema.makeRecord();
    data::FileManager file(source.schema, record.get());
    if (file.SetFileOrder() != data::Status::kOk) continue;
    while (file.Next() == data::Status::kOk) {
      const std::string text = core::Clip(std::string(field->getText(record.get())));
      if (!text.empty() && seen.insert(text).second) out.push_back({text, source.kind});
    }
  }
  return out;
}

// The percentages the progress window shows, as the scripted driver sees the window change.
class ProgressSeen : public ui::WindowObserver {
 public:
  void Changed(ui::Window& w) override {
    if (w.name() != "ReportProgress") return;
    const int percent = w.Ctl("?Progress").selected;
    if (shown.empty() || shown.back() != percent) shown.push_back(percent);
  }
  std::vector<int> shown;
};

class ReportOverlapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = NewCompany("plr_overlap_", {}); }
  // The application the pages are measured and drawn under, and a demo company made in a new folder.
  static env::TemporaryFolder* NewCompany(const char* prefix, demo::DemoOptions options) {
    static int argc = 1;
    static char name[] = "report_overlap_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
    auto* folder = new env::TemporaryFolder(prefix);
    // PLR_REPORT_COMPANY=<folder> prints on a copy of that company (a demo made by plr_demo) instead
    // of the small demo made here; the filled company is always made here.
    const char* company = std::getenv("PLR_REPORT_COMPANY");
    if (company != nullptr && options.size == demo::DemoSize::kSmall) {
      std::filesystem::copy(company, folder->path(), std::filesystem::copy_options::recursive);
      return folder;
    }
    options.replace = true;
    demo::GenerateCompany(folder->path(), options);
    return folder;
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }

  void SetUp() override {
    pd::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(Folder()), data::Status::kOk) << data::LastError().Message();
    pd::USERID = "ADM";
    pd::COMPANYNAME = "Brookside Electrical Contractors, Inc.";
    pd::INIPATH = settings_.path().string();
    pd::PDFPATH = settings_.path().string();
    pd::GLO = {};
    pd::GLO.PRINTPREVIEW = 1;
    pd::REPORTSHADINGCOLOR = 0xE8E0D0;
    std::vector<Named> named = StoredNames();
    // With PLR_REPORT_PICTURES the stored texts go beside the pictures too (names.txt: kind TAB
    // text), so that the kept PDFs' text can be searched for them.
    if (const char* folder = std::getenv("PLR_REPORT_PICTURES"); folder != nullptr) {
      std::filesystem::create_directories(folder);
      std::ofstream names(std::filesystem::path(folder) / "names.txt");
      for (const Named& n : named) names << n.kind << '\t' << n.text << '\n';
    }
    output_.SetNamed(std::move(named));
    driver_.Ticking("ReportProgress");
    driver_.SetObserver(&progress_);
    siblings::SetDesktop(&desktop_);
  }
  void TearDown() override {
    siblings::SetDesktop(nullptr);
    data::Company::Close();
    pd::INIPATH.Clear();
    pd::PDFPATH.Clear();
  }

  // A set of the family with its defaults, changed by `fill`.
  std::uint32_t AddSet(const ReportFamily& family,
                       const std::function<void(pd::POLIMITSRecord&)>& fill = {}) {
    pd::POLIMITSRecord set;
    data::FileManager f(pd::POLIMITSSchema(), set);
    EXPECT_EQ(f.PrimeRecord(), data::Status::kOk);
    set.Report = family.key;
    set.ReportTitle = "Overlap " + family.key;
    set.UserID = "ADM";
    set.Orientation = "P";
    if (family.defaults) family.defaults(set);
    if (fill) fill(set);
    EXPECT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    // As a browse leaves it: the set in the buffer (a family may pick its report by it).
    pd::POL = set;
    return set.LimitID;
  }

  // Runs the family's report on a set; its progress window shows the body's work advance: at least
  // one percentage between 0 and 100 while the body reads, never going back.
  void RunFamily(const std::string& what, const ReportFamily& family,
                 const std::function<void(pd::POLIMITSRecord&)>& fill = {}) {
    pd::REPORTFILTER = std::to_string(AddSet(family, fill));
    progress_.shown.clear();
    Run(what, [&] { family.report(true); });
    const std::vector<int>& shown = progress_.shown;
    std::string seen;
    for (const int p : shown) seen += " " + std::to_string(p);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << what << ":" << seen;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 100; }))
        << what << ":" << seen;
  }

  // A job whose budget names every bundle and a plain item, for the job scope of the bill of
  // materials; its budget lines are added once a company.
  std::string JobWithBudget() {
    static std::set<std::string> budgeted;  // the companies whose job has them
    pd::JCHEADERRecord header;
    data::FileManager jobs(pd::JCHEADERSchema(), header);
    EXPECT_EQ(jobs.SetFileOrder(), data::Status::kOk);
    EXPECT_EQ(jobs.Next(), data::Status::kOk);
    const std::string job = header.JobID.str();
    if (!budgeted.insert(Folder().string()).second) return job;
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item);
    pd::JCCOSTRecord line;
    data::FileManager lines(pd::JCCOSTSchema(), line);
    int code = 0;
    items.SetFileOrder();
    while (items.Next() == data::Status::kOk) {
      if (item.AssemblyType.str() != "B" && code > 0) continue;
      line = {};
      const std::string cc = "BOM-" + std::to_string(++code);
      line.RecordID = job + "/" + cc;
      line.JobID = job;
      line.CostCode = cc;
      line.Description = "Materials of " + item.ItemID.str();
      line.ItemID = item.ItemID;
      line.BudgetQuantity = core::Decimal(code == 1 ? 150 : 2);
      line.CurrentBudget = core::Decimal(5000);
      EXPECT_EQ(lines.Insert(), data::Status::kOk) << data::LastError().Message();
    }
    return job;
  }

  // Every family with a limit set, in portrait and in landscape.
  void RunEveryFamilyBothWays() {
    using Fill = std::function<void(pd::POLIMITSRecord&)>;
    const std::string job = JobWithBudget();
    struct Case {
      const char* name;
      ReportFamily family;
      Fill fill;
      bool asksTitle = false;
    };
    const std::vector<Case> cases = {
        {"valuation", ValuationFamily(), {}},
        {"valuation by account", ValuationFamily(), [](pd::POLIMITSRecord& s) { s.PartiallyReconciled = 1; }},
        {"stock status", StockStatusFamily(), {}},
        {"reorder", ReorderFamily(), {}},
        {"serial numbers", SerialFamily(), {}},
        {"serial numbers by job", SerialFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "J"; }},
        {"ranking", RankingFamily(), {}},
        {"count worksheet", CountFamily(), {}},
        {"history", HistoryFamily(), [](pd::POLIMITSRecord& s) { s.BarColor = 1; }},  // committed too
        {"profitability", ProfitFamily(), {}},
        {"profitability by customer", ProfitFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "C"; }},
        {"pick ticket listing", TicketListFamily(), {}},
        {"master listing", MasterListingFamily(), [](pd::POLIMITSRecord& s) { s.PartiallyReconciled = 1; }},
        {"master listing by vendor", MasterListingFamily(),
         [](pd::POLIMITSRecord& s) { s.SelectedEquipment = 2; }},
        {"location listing", LocationListingFamily(), [](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 1; }},
        {"price by sales level", SalesListFamily(), {}},
        {"complete price list", PriceListFamily(), {}},
        {"purchase information", PurchaseListFamily(), {}},
        {"bill of materials", BomFamily(), {}, true},
        {"bill of materials by component", BomFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "C"; },
         true},
        {"bill of materials by vendor", BomFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "I"; }, true},
        {"bill of materials item scope", BomFamily(),
         [](pd::POLIMITSRecord& s) {
           s.Sequence = "2";
           s.SelectedPONumbers = 1;  // the kits
           s.POFrom = "KIT";
           s.POTo = "KIT-ZZZ";
           s.FullyReconciled = 1;
         },
         true},
        {"bill of materials job scope", BomFamily(),
         [job](pd::POLIMITSRecord& s) {
           s.Sequence = "3";
           s.JobFrom = job;
           s.FullyReconciled = 1;
         },
         true},
    };
    for (const Case& c : cases) {
      for (const char* orientation : {"P", "L"}) {
        if (c.asksTitle) driver_.In("GetUserReportTitle").Press("?OK");
        RunFamily(std::string(c.name) + " " + orientation, c.family, [&](pd::POLIMITSRecord& s) {
          if (c.fill) c.fill(s);
          s.Orientation = orientation;
        });
      }
    }
  }

  // The reports that print without a limit set: the inventory listing, the proof listings of the
  // unposted tickets and of the adjustments, and the pick ticket of the first unposted ticket.
  void RunWithoutLimitSets() {
    Run("inventory listing", [] { PrintItemListing("", true); });
    std::vector<std::int32_t> batches;  // batch ids as the tagged list holds them
    std::uint32_t ticket = 0;
    {
      pd::INTICKETRecord t;
      data::FileManager tickets(pd::INTICKETSchema(), t);
      tickets.SetFileOrder();
      while (tickets.Next() == data::Status::kOk) {
        if (t.Posted != 0) continue;
        if (ticket == 0) ticket = t.TicketID;
        const std::int32_t batch = t.BatchID;
        if (std::find(batches.begin(), batches.end(), batch) == batches.end()) batches.push_back(batch);
      }
    }
    ASSERT_NE(ticket, 0u) << "the company has no unposted ticket";
    Run("ticket proof", [&] { PrintTicketProof(domain::FirstTicketSet(), batches, true); });
    Run("pick ticket", [&] { RunPickTicket(domain::FirstTicketSet(), ticket, true); });
    Run("adjustment proof", [] { PrintAdjustmentProof(domain::FirstTicketSet(), true); });
  }

  // The descriptions and names each report printed, and how many of them whole.
  std::string NamedTable() const {
    std::ostringstream table;
    table << "descriptions and names printed / whole (cut to the report's own length):\n";
    for (const auto& [report, count] : output_.namedOf) {
      table << "  " << report << ": " << count.printed << " / " << count.whole;
      if (count.cutByDesign > 0) table << " (" << count.cutByDesign << ")";
      table << "\n";
    }
    return table.str();
  }

  void Run(const std::string& what, const std::function<void()>& run) {
    output_.report = what;
    const int before = output_.checked;
    run();
    EXPECT_TRUE(driver_.Finished()) << what << ": " << driver_.Remaining();
    EXPECT_GT(output_.checked, before) << what << " printed nothing";
  }

  virtual std::filesystem::path Folder() const { return company_->path(); }

  static env::TemporaryFolder* company_;
  env::TemporaryFolder settings_{"plr_overlap_ini_"};
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{nullptr, &driver_, &driver_}};
  ProgressSeen progress_;
  siblings::RecordingDesktop desktop_;
  CheckingOutput output_;
  report::ScopedReportOutput install_{output_};
};

env::TemporaryFolder* ReportOverlapTest::company_ = nullptr;

TEST_F(ReportOverlapTest, NoTextOfAnyReportIsDrawnOverAnother) {
  RunFamily("valuation", ValuationFamily());
  RunFamily("valuation landscape", ValuationFamily(), [](pd::POLIMITSRecord& s) { s.Orientation = "L"; });
  RunFamily("valuation at the average on hand", ValuationFamily(),
            [](pd::POLIMITSRecord& s) { s.ReportFormat = 1; });
  RunFamily("stock status", StockStatusFamily());
  RunFamily("reorder", ReorderFamily());
  RunFamily("serial numbers", SerialFamily());
  RunFamily("serial numbers by job", SerialFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "J"; });
  EXPECT_EQ(output_.titles["serial numbers"], "Inventory Serial Number Tracking Report");
  EXPECT_EQ(output_.titles["serial numbers by job"], "Serialized Items by Job");
  RunFamily("ranking", RankingFamily());
  RunFamily("count worksheet", CountFamily());
  RunFamily("history", HistoryFamily());
  RunFamily("profitability", ProfitFamily());
  RunFamily("profitability by customer", ProfitFamily(), [](pd::POLIMITSRecord& s) { s.SortDetail = "C"; });
  RunFamily("pick ticket listing", TicketListFamily());
  RunFamily("master listing", MasterListingFamily());
  RunFamily("master listing with suppliers", MasterListingFamily(),
            [](pd::POLIMITSRecord& s) { s.PartiallyReconciled = 1; });
  RunFamily("master listing by vendor", MasterListingFamily(),
            [](pd::POLIMITSRecord& s) { s.SelectedEquipment = 2; });
  RunFamily("location listing", LocationListingFamily());
  RunFamily("price by sales level", SalesListFamily());
  RunFamily("complete price list", PriceListFamily());
  RunFamily("purchase information", PurchaseListFamily());
  driver_.In("GetUserReportTitle").Press("?OK");
  RunFamily("bill of materials", BomFamily());
  driver_.In("GetUserReportTitle").Press("?OK");
  RunFamily("bill of materials item scope", BomFamily(), [](pd::POLIMITSRecord& s) {
    s.Sequence = "2";
    s.SelectedPONumbers = 1;  // the kits
    s.POFrom = "KIT";
    s.POTo = "KIT-ZZZ";
    s.FullyReconciled = 1;
  });
  const std::string job = JobWithBudget();
  driver_.In("GetUserReportTitle").Press("?OK");
  RunFamily("bill of materials job scope", BomFamily(), [&](pd::POLIMITSRecord& s) {
    s.Sequence = "3";
    s.JobFrom = job;
    s.FullyReconciled = 1;
  });
  RunWithoutLimitSets();

  std::string all;
  for (const std::string& f : output_.faults) all += f + "\n";
  EXPECT_TRUE(output_.faults.empty()) << output_.faults.size() << " faults:\n" << all;
}

// A company whose printed fields are filled to their length: item ids of 25 characters differing
// only at their end, serial numbers of 40, areas of 10; descriptions of items, locations and areas
// of 60, of tickets of 50, vendors' and customers' names of 50, each differing from the others of its
// field only in the number at its end. Every value is renamed
// wherever a field of its kind holds it, so the company reads as before.
class FilledValues {
 public:
  // Renames in every file of the company; answers the ids, serial numbers, areas and ticket numbers now
  // stored (a description prints to its picture's length, and a multi-word text may be cut to its box).
  static std::vector<std::string> Fill() {
    FilledValues f;
    f.Gather();
    f.Rename();
    f.AddLongestTexts();
    std::vector<std::string> all;
    for (const auto* names : {&f.items_, &f.serials_, &f.areas_, &f.tickets_}) {
      for (const auto& [from, to] : *names) all.push_back(to);
    }
    return all;
  }

 private:
  // Runs `each` on every row of every file once (an alias shares its file's rows).
  static void EachRow(const std::function<void(const data::FileSchema&, void*, data::FileManager&)>& each) {
    std::set<std::string> done;
    for (const data::FileSchema* schema : pd::AllSchemas()) {
      if (!done.insert(schema->table).second) continue;
      const std::shared_ptr<void> record = schema->makeRecord();
      data::FileManager file(*schema, record.get());
      std::vector<std::int64_t> rows;
      if (file.SetFileOrder() != data::Status::kOk) continue;
      while (file.Next() == data::Status::kOk) rows.push_back(file.CurrentRowId());
      for (const std::int64_t row : rows) {
        ASSERT_EQ(file.Reget(row), data::Status::kOk) << schema->name;
        each(*schema, record.get(), file);
      }
    }
  }

  static std::string Field(const data::FieldDef& f, const void* record) {
    return core::Clip(std::string(f.getText(record)));
  }

  void Gather() {
    EachRow([&](const data::FileSchema& schema, void* record, data::FileManager&) {
      for (const data::FieldDef& f : schema.fields) {
        if (!f.IsText()) continue;
        const std::string v = Field(f, record);
        if (v.empty()) continue;
        if (schema.name == "INMASTER" && f.name == "ItemID") items_.emplace(v, "");
        if (f.size == 40 && f.name.find("Serial") != std::string::npos) serials_.emplace(v, "");
        if (schema.name == "INBIN" && f.name == "BinID") areas_.emplace(v, "");
        if (f.name == "TicketNumber") tickets_.emplace(v, "");
      }
    });
    // New names in the old order: the old name filled out, ending in a mark of its own.
    // Filled with capitals and digits, as ids and serial numbers are written.
    // A prefix keeps a renamed number from starting like another document's number left as it was.
    auto rename = [](std::map<std::string, std::string>& names, std::size_t length,
                     const std::string& prefix = "") {
      std::string fill;
      while (fill.size() < length) fill += "-0123456789ABCDEF";
      int n = 0;
      std::set<std::string> made;
      for (auto& [from, to] : names) {
        std::string mark = "-";
        mark += static_cast<char>('A' + n / 26 % 26);
        mark += static_cast<char>('A' + n % 26);
        if (length > 20) mark += std::to_string(n / 676);
        ++n;
        to = (prefix + from + fill).substr(0, length - mark.size()) + mark;
        EXPECT_TRUE(made.insert(to).second) << to;
      }
    };
    rename(items_, 25);
    rename(serials_, 40);
    rename(areas_, 10);
    rename(tickets_, 10, "T");
  }

  void Rename() {
    EachRow([&](const data::FileSchema& schema, void* record, data::FileManager& file) {
      bool changed = false;
      for (const data::FieldDef& f : schema.fields) {
        if (!f.IsText()) continue;
        const std::string v = Field(f, record);
        if (v.empty()) continue;
        const std::map<std::string, std::string>* names = nullptr;
        if (f.size >= 25 && items_.count(v) != 0) names = &items_;
        if (f.size >= 40 && serials_.count(v) != 0 && f.name.find("Serial") != std::string::npos) {
          names = &serials_;
        }
        if (f.size >= 10 && areas_.count(v) != 0 &&
            (f.name.find("Bin") != std::string::npos || f.name.find("Area") != std::string::npos)) {
          names = &areas_;
        }
        if (f.name == "TicketNumber" && tickets_.count(v) != 0) names = &tickets_;
        if (names != nullptr) {
          f.setText(record, names->at(v));
          changed = true;
        } else if (const char* lead = FilledLead(schema.name, f.name); lead != nullptr) {
          f.setText(record, FilledText(lead, static_cast<std::size_t>(f.size), ++filledOf_[lead]));
          changed = true;
        } else if (f.size == 60 && f.name == "Description") {
          std::string filled = (v + " with more words to the very end of its field").substr(0, 60);
          if (filled.back() == ' ') filled.back() = 'M';
          f.setText(record, filled);
          changed = true;
        }
      }
      if (changed) {
        EXPECT_EQ(file.Update(), data::Status::kOk) << schema.name << ": " << data::LastError().Message();
      }
    });
  }

  // The first word of the texts a description or name field is filled with, or none for another field.
  static const char* FilledLead(const std::string& file, const std::string& field) {
    static const std::map<std::pair<std::string, std::string>, const char*> kLeads = {
        {{"INMASTER", "Description"}, "Item"},    {{"INLOC", "Description"}, "Location"},
        {{"INBIN", "Description"}, "Area"},       {{"INTICKET", "Description"}, "Ticket"},
        {{"INTICKB", "Description"}, "Ticket"},   {{"APVENDOR", "VendorName"}, "Vendor"},
        {{"ARCUST", "CustomerName"}, "Customer"},
    };
    const auto found = kLeads.find({file, field});
    return found == kLeads.end() ? nullptr : found->second;
  }
  // A text of `size` characters, words to the end, differing from the others of its field only in the
  // number at its end: a text cut anywhere reads as another's.
  static std::string FilledText(const std::string& lead, std::size_t size, int number) {
    std::string words = lead;
    while (words.size() < size) words += " text written out in words to the very end of its field";
    std::string mark = std::to_string(number);
    mark = " " + std::string(4 - std::min<std::size_t>(4, mark.size()), '0') + mark;
    std::string text = words.substr(0, size - mark.size());
    if (text.back() == ' ') text.back() = 'x';
    return text + mark;
  }

  // Rows that print the longest texts of their columns: an unposted cash sale (the history's type
  // "Unposted Cash Register") and an assembly on a posted ticket (the pick ticket listing's
  // "Components").
  void AddLongestTexts() {
    const std::string item = items_.begin()->second;
    const std::string area = areas_.begin()->second;
    pd::CSHEADBRecord sale;
    data::FileManager sales(pd::CSHEADBSchema(), sale);
    sale.RecordID = 990001;
    sale.CustomerName = "Walk-in customer";
    sale.SaleNo = "CS-1";
    sale.Date = core::Today();
    ASSERT_EQ(sales.Insert(), data::Status::kOk) << data::LastError().Message();
    pd::CSDETBRecord line;
    data::FileManager lines(pd::CSDETBSchema(), line);
    line.HeaderID = sale.RecordID;
    line.ItemID = item;
    line.Quantity = 2;
    line.InventoryLine = 1;
    line.Location = "MAIN";
    line.Bin = area;
    ASSERT_EQ(lines.Insert(), data::Status::kOk) << data::LastError().Message();

    pd::INTICKETRecord ticket;
    data::FileManager tickets(pd::INTICKETSchema(), ticket);
    ASSERT_EQ(tickets.SetFileOrder(), data::Status::kOk);
    while (tickets.Next() == data::Status::kOk && ticket.Posted == 0) {
    }
    ASSERT_NE(ticket.Posted, 0) << "no posted ticket";
    ticket.Type = "A";
    ASSERT_EQ(tickets.Update(), data::Status::kOk) << data::LastError().Message();
    pd::INASHDRecord assembly;
    data::FileManager assemblies(pd::INASHDSchema(), assembly);
    ASSERT_EQ(assemblies.PrimeRecord(), data::Status::kOk);
    assembly.TicketID = ticket.TicketID;
    assembly.ItemID = item;
    assembly.Quantity = core::Decimal(3);
    assembly.Location = "MAIN";
    assembly.Bin = area;
    ASSERT_EQ(assemblies.Insert(), data::Status::kOk) << data::LastError().Message();
  }

  std::map<std::string, std::string> items_, serials_, areas_, tickets_;  // old name -> new
  std::map<std::string, int> filledOf_;                                   // texts filled, by their first word
};

class FilledReportTest : public ReportOverlapTest {
 protected:
  static void SetUpTestSuite() {
    demo::DemoOptions options;
    options.size = demo::DemoSize::kCustom;
    options.items = 60;
    options.ticketLines = 1200;
    filled_ = NewCompany("plr_filled_", options);
    pd::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(filled_->path()), data::Status::kOk) << data::LastError().Message();
    values_ = FilledValues::Fill();
    data::Company::Close();
  }
  static void TearDownTestSuite() {
    delete filled_;
    filled_ = nullptr;
  }
  void SetUp() override {
    ReportOverlapTest::SetUp();
    output_.values = values_;
  }
  std::filesystem::path Folder() const override { return filled_->path(); }

  static env::TemporaryFolder* filled_;
  static std::vector<std::string> values_;
};

env::TemporaryFolder* FilledReportTest::filled_ = nullptr;
std::vector<std::string> FilledReportTest::values_;

// Every family in portrait and in landscape on the filled company: no text over another, every
// stored value it shows whole (drawn narrower where its column is narrow), every page number whole.
TEST_F(FilledReportTest, EveryValueShowsWholeInBothOrientations) {
  RunEveryFamilyBothWays();
  // The table of what was looked at, for the record.
  std::ostringstream table;
  for (const auto& [report, pages] : output_.pagesOf) {
    table << report << ": " << pages << " pages, " << output_.wholeOf[report].size() << " values whole\n";
    EXPECT_FALSE(output_.wholeOf[report].empty()) << report << " showed no stored value";
  }
  std::cout << table.str() << NamedTable();
  // The longest texts of their columns print whole.
  for (const auto& [report, text] :
       {std::pair{"history P", "Unposted Cash Register"}, std::pair{"history L", "Unposted Cash Register"},
        std::pair{"pick ticket listing P", "Components"}, std::pair{"pick ticket listing L", "Components"}}) {
    EXPECT_EQ(output_.textsOf[report].count(text), 1u) << report << ": " << text;
  }
  // Each report that lists items, tickets, vendors or customers by their texts printed some.
  for (const auto& [report, count] : output_.namedOf) {
    if (report.rfind("serial numbers", 0) == 0) continue;  // its item heading is cut by design
    EXPECT_GT(count.whole, 0) << report << " printed no description or name whole";
  }
  std::string all;
  for (const std::string& f : output_.faults) all += f + "\n";
  EXPECT_TRUE(output_.faults.empty()) << output_.faults.size() << " faults:\n" << all;
}

// The reports without a limit set on the filled company: every stored value and text whole.
TEST_F(FilledReportTest, ReportsWithoutLimitSetsShowEveryValueWhole) {
  RunWithoutLimitSets();
  std::cout << NamedTable();
  for (const char* report : {"inventory listing", "ticket proof", "pick ticket", "adjustment proof"}) {
    EXPECT_FALSE(output_.wholeOf[report].empty()) << report << " showed no stored value";
  }
  std::string all;
  for (const std::string& f : output_.faults) all += f + "\n";
  EXPECT_TRUE(output_.faults.empty()) << output_.faults.size() << " faults:\n" << all;
}

// The small demo company's own descriptions and names, every family in both orientations.
TEST_F(ReportOverlapTest, EveryStoredDescriptionAndNamePrintsWhole) {
  RunEveryFamilyBothWays();
  std::cout << NamedTable();
  std::string all;
  for (const std::string& f : output_.faults) all += f + "\n";
  EXPECT_TRUE(output_.faults.empty()) << output_.faults.size() << " faults:\n" << all;
}

}  // namespace
}  // namespace plr::in::reports
