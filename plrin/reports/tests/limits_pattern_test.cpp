// The saved-limits pattern over every report family, through the scripted driver: the browse sorts
// by each column and fits its columns; the form moves on with Enter, presses OK with F10, opens each
// lookup from its button and from F2 and shows the name of the id typed; the mouse on every browse
// and form as real clicks on the Qt renderer's widgets; and the pattern's report frame: a limit set
// that cannot be read, display strings from the settings file, Duplicate copying list rows, the
// master listing's vendor list.
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/fault_plan.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/memory_output.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using PrintedOutput = testlib::MemoryOutput;

// A lookup of a form: the entry, the window its lookup opens, an id on file and the name shown
// beside the entry for it ("" when the form shows none).
struct Lookup {
  const char* entry;
  const char* window;
  const char* value;
  const char* name;
};

struct Family {
  const char* name;
  const ReportFamily& (*family)();
  void (*browse)();
  const char* form;
  // Opens the ranges whose entries the lookups name.
  std::function<void(ui::ScriptDriver&)> open;
  std::vector<Lookup> lookups;
};

const Lookup kItemFrom{"?POL:POFrom", "BrowseINMaster", "BOLT", "Hex bolt"};
const Lookup kItemTo{"?POL:POTo", "BrowseINMaster", "BOLT", "Hex bolt"};
const Lookup kLocationFrom{"?POL:CostCodeFrom", "BrowseINLoc", "WH", "Main warehouse"};
const Lookup kLocationTo{"?POL:CostCodeTo", "BrowseINLoc", "WH", "Main warehouse"};
const Lookup kJobFrom{"?POL:JobFrom", "BrowseJCHeader", "J100", "Hospital Wing"};
const Lookup kVendorFrom{"?POL:VendorFrom", "BrowseAPVendor", "7", "Acme Supply"};
const Lookup kVendorTo{"?POL:VendorTo", "BrowseAPVendor", "7", "Acme Supply"};

Lookup Unnamed(Lookup l) {
  l.name = "";
  return l;
}

void Checks(ui::ScriptDriver& d, std::initializer_list<const char*> checks) {
  for (const char* c : checks) d.Press(c);
}

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"valuation",
       &ValuationFamily,
       &BrowseINValuationLimits,
       "UpdateINValuationLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?POL:SelectedPONumbers", "?POL:SelectedCostCodes"});
       },
       {kItemFrom, kItemTo, kLocationFrom, kLocationTo}},
      {"stock status",
       &StockStatusFamily,
       &BrowseINStockStatLimits,
       "UpdateINStockStatLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?POL:SelectedPONumbers", "?POL:SelectedCostCodes"});
       },
       {kItemFrom, kItemTo, kLocationFrom, kLocationTo}},
      {"reorder",
       &ReorderFamily,
       &BrowseINReorderLimits,
       "UpdateINReorderLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"serial",
       &SerialFamily,
       &BrowseINSerialLimits,
       "UpdateINSerialLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?POL:SelectedPONumbers", "?ReportType:J", "?POL:SelectedJobs"});
       },
       {kItemFrom, kItemTo, kJobFrom}},
      {"ranking",
       &RankingFamily,
       &BrowseINRankingLimits,
       "UpdateINRankingLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"count worksheet",
       &CountFamily,
       &BrowseINCountLimits,
       "UpdateINCountLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?POL:SelectedPONumbers", "?POL:SelectedCostCodes"});
       },
       {Unnamed(kItemFrom), Unnamed(kLocationFrom)}},
      {"history",
       &HistoryFamily,
       &BrowseINHistoryLimits,
       "UpdateINHistoryLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?Items:1"}); },
       {kItemFrom, kItemTo}},
      {"profitability",
       &ProfitFamily,
       &BrowseINProfitLimits,
       "UpdateINProfitLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"ticket list", &TicketListFamily, &BrowseINTicketListLimits, "UpdateINTicketListLimits", {}, {}},
      {"location listing",
       &LocationListingFamily,
       &BrowseINLocListLimits,
       "UpdateINLocListLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedCostCodes"}); },
       {kLocationFrom, kLocationTo}},
      {"master listing",
       &MasterListingFamily,
       &BrowseINMasterListLimits,
       "UpdateINMasterListLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?POL:SelectedPONumbers", "?Vendors:1"});
       },
       {Unnamed(kItemFrom), Unnamed(kItemTo), kVendorFrom, kVendorTo}},
      {"sales price list",
       &SalesListFamily,
       &BrowseINSalesListLimits,
       "UpdateINSalesListLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"price list",
       &PriceListFamily,
       &BrowseINPriceListLimits,
       "UpdateINPriceListLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"purchase list",
       &PurchaseListFamily,
       &BrowseINPurchaseListLimits,
       "UpdateINPurchaseListLimits",
       [](ui::ScriptDriver& d) { Checks(d, {"?POL:SelectedPONumbers"}); },
       {kItemFrom, kItemTo}},
      {"bill of materials",
       &BomFamily,
       &BrowseBOMLimits,
       "UpdateBOMLimits",
       [](ui::ScriptDriver& d) {
         Checks(d, {"?Items:1", "?Type:3"});
       },
       {kItemFrom, kItemTo, kJobFrom}},
  };
  return families;
}

class LimitsPatternTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    pd::GLO.CONFIRMCANCEL = 0;
    pd::GLOBALREPORTLIMIT = 0;
    AddItem("BOLT", "Hex bolt", 1.0);
    {
      pd::INLOCRecord loc;
      data::FileManager f(pd::INLOCSchema(), loc);
      loc.LocationID = "WH";
      loc.Description = "Main warehouse";
      ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    }
    {
      pd::JCHEADERRecord job;
      data::FileManager f(pd::JCHEADERSchema(), job);
      job.JobID = "J100";
      job.JobName = "Hospital Wing";
      ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    }
    {
      pd::APVENDORRecord vendor;
      data::FileManager f(pd::APVENDORSchema(), vendor);
      vendor.VendorID = 7;
      vendor.VendorName = "Acme Supply";
      ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    }
  }

  std::uint32_t AddFamilySet(const Family& f, const std::string& title, const std::string& owner,
                             core::Date date) {
    return AddSet(
        title,
        [&](pd::POLIMITSRecord& set) {
          set.Report = f.family().key;
          set.ModifyDate = date;
        },
        owner);
  }

  void Run(const Family& f) {
    pd::GLOBALREQUEST = 0;
    f.browse();
    EXPECT_TRUE(driver_.Finished()) << f.name << ": " << driver_.Remaining();
  }
};

// Every family's browse sorts by each of its columns (a second click reverses) and fits a column to
// its widest cell; a right click on Print starts no run by itself.
TEST_F(LimitsPatternTest, EveryBrowseSortsByEachColumnAndFitsItsColumns) {
  ui::EstimatingTextMeasurer estimate;
  ui::SetTextMeasurer(&estimate);
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    AddFamilySet(f, "Alpha", "ZED", core::MakeDate(3, 1, 2025));
    AddFamilySet(f, "Beta", "ADM", core::MakeDate(1, 1, 2025));
    AddFamilySet(f, "Gamma", "BOB", core::MakeDate(2, 1, 2025));
    using Rows = std::vector<std::string>;
    driver_.In("SavedLimitsBrowse")
        .HeaderClick("?Browse:1", 2)
        .Do(
            [](ui::Window& w) {
              EXPECT_EQ(Titles(w), (Rows{"Beta", "Gamma", "Alpha"}));
            },
            "by user")
        .HeaderClick("?Browse:1", 3)
        .Do(
            [](ui::Window& w) {
              EXPECT_EQ(Titles(w), (Rows{"Beta", "Gamma", "Alpha"}));
            },
            "by date")
        .HeaderClick("?Browse:1", 3)
        .Do(
            [](ui::Window& w) {
              EXPECT_EQ(Titles(w), (Rows{"Alpha", "Gamma", "Beta"}));
            },
            "by date down")
        .HeaderClick("?Browse:1", 1)
        .Do(
            [](ui::Window& w) {
              EXPECT_EQ(Titles(w), (Rows{"Alpha", "Beta", "Gamma"}));
            },
            "by title")
        .HeaderClick("?Browse:1", 1)
        .Do(
            [](ui::Window& w) {
              EXPECT_EQ(Titles(w), (Rows{"Gamma", "Beta", "Alpha"}));
            },
            "by title down")
        .DividerDoubleClick("?Browse:1", 2)
        .Do([](ui::Window& w) {
          // "User ID" (7 characters of 4 units) is wider than any owner here.
          EXPECT_EQ(w.Ctl("?Browse:1").format.columns[1].width, 7 * 4 + 2 + 4);
        });
    // The print menu's Cancel runs nothing (the valuation family prints at once instead).
    if (f.family().printMenu == PrintMenuStyle::kMenu) driver_.RightClick("?Print").ChoosePopup(0);
    driver_.Press("?Close").ExpectClose(1);
    Run(f);
    data::FileManager sets(pd::POLIMITSSchema(), pd::POL);
    sets.SetFileOrder();
    std::vector<std::int64_t> rows;
    while (sets.TryNext() == data::Status::kOk) rows.push_back(sets.CurrentRowId());
    for (const std::int64_t row : rows) {
      ASSERT_EQ(sets.Reget(row), data::Status::kOk);
      ASSERT_EQ(sets.TryDelete(), data::Status::kOk);
    }
  }
  ui::SetTextMeasurer(nullptr);
}

// Every family's form: Enter moves on from the title, each lookup opens from its button (beside its
// entry) and from F2, the name of the id typed appears beside the entry, and F10 presses OK.
TEST_F(LimitsPatternTest, EveryFormMovesOnLooksUpNamesAndTakesF10) {
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    driver_.In("SavedLimitsBrowse").Press("?Insert");
    driver_.In(f.form)
        .Do([](ui::Window& w) {
          EXPECT_EQ(w.Ctl(w.focus()).equate, "?POL:ReportTitle") << "the form starts on its title";
        })
        .Type("?POL:ReportTitle", std::string("Set of ") + f.name)
        .KeyOn("?POL:ReportTitle", "EnterKey")
        .Do([](ui::Window& w) {
          EXPECT_NE(w.Ctl(w.focus()).equate, "?POL:ReportTitle") << "Enter moves on";
        });
    if (f.open) f.open(driver_);
    for (const Lookup& l : f.lookups) {
      const std::string bare = std::string(l.entry).substr(1);
      driver_.In(f.form)
          .Do([l, bare](ui::Window& w) {
            const int button = w.Find("?Lookup:" + bare);
            ASSERT_NE(button, 0) << l.entry << " has a lookup button";
            const ui::Control& entry = w.Ctl(l.entry);
            const ui::Control& b = w.Ctl(button);
            EXPECT_EQ(b.at.y, entry.at.y) << l.entry << ": the button is beside its entry";
            EXPECT_GE(b.at.x, entry.at.x + entry.at.width) << l.entry;
            EXPECT_TRUE(w.IsEnabled(button)) << l.entry;
          })
          .Press("?Lookup:" + bare);
      driver_.In(l.window).Press("?Close").ExpectClose(2);
      driver_.In(f.form).KeyOn(l.entry, "F2Key");
      driver_.In(l.window).Press("?Close").ExpectClose(2);
      driver_.In(f.form).Type(l.entry, l.value);
      if (*l.name != '\0') {
        driver_.In(f.form).Do([l, bare](ui::Window& w) {
          const int name = w.Find("?Name:" + bare);
          ASSERT_NE(name, 0) << l.entry << " shows a name";
          EXPECT_EQ(core::Clip(w.Ctl(name).screen), l.name) << l.entry;
        });
      }
    }
    driver_.In(f.form).Key("F10Key").ExpectClose(1);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    Run(f);
    pd::POLIMITSRecord set;
    data::FileManager sets(pd::POLIMITSSchema(), set);
    set.Report = f.family().key;
    bool found = false;
    sets.SetFileOrder();
    while (sets.TryNext() == data::Status::kOk)
      found |= core::Clip(set.ReportTitle.str()) == std::string("Set of ") + f.name;
    EXPECT_TRUE(found) << "F10 wrote the set";
  }
}

// A limit set that cannot be read (other than "not found") shows the file error and answers 2; it
// is never told as limits that excluded every record.
TEST_F(LimitsPatternTest, AReadErrorOfTheLimitSetShowsTheFileError) {
  const std::uint32_t id = AddSet("Year end");
  PrintedOutput out;
  report::ScopedReportOutput install(out);
  pd::REPORTFILTER = std::to_string(id);
  data::ScopedFaultPlan plan;
  data::FaultPlan::FailNextFetch("POLIMITS", data::Status::kDriverError, "disk I/O error");
  driver_.Answer("&OK");
  pd::GLO.PRINTPREVIEW = 1;
  PrintINValuation();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Record Retrieval Error");
  EXPECT_NE(driver_.messages()[0].request.text.find("disk I/O error"), std::string::npos);
  EXPECT_NE(driver_.messages()[0].request.text.find("POLimits"), std::string::npos);
  EXPECT_TRUE(out.previewed.empty());
}

// The progress window and the "nothing to print" notice take their texts from the previewer's
// settings file; without one they are the built-in texts.
TEST_F(LimitsPatternTest, DisplayStringsComeFromTheSettingsFile) {
  PrintedOutput out;
  report::ScopedReportOutput install(out);
  pd::INIPATH = dir_.string();
  pd::GLO.PRINTPREVIEW = 0;
  pd::REPORTFILTER = "999";  // no such set: nothing to print
  driver_.Answer(1);
  PrintINValuation();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "NOTE...");
  EXPECT_EQ(driver_.messages()[0].request.text, "Nothing to Print.");
  {
    std::ofstream ini(dir_ / "CPCSRPTS.INI");
    ini << "[DISPLAY STRINGS 2.0]\nNothingToPrntTitle=Empty\nNothingToPrntText=No pages at "
           "all.\nButtonOk=&Fine\n";
  }
  driver_.Answer("&Fine");
  PrintINValuation();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[1].request.title, "Empty");
  EXPECT_EQ(driver_.messages()[1].request.text, "No pages at all.");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::INIPATH = "";
}

// Duplicate copies the set's list rows where the family keeps them with its copies (the master listing
// and the bill of materials), so that such a copy prints what its original prints; in every other
// family the copy keeps the set's switches and starts with empty lists. The original keeps its rows.
TEST_F(LimitsPatternTest, DuplicateCopiesListRowsOnlyInTheFamiliesThatKeepThem) {
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    const std::string name = f.name;
    const bool copies = name == "master listing" || name == "bill of materials";
    const std::uint32_t id = AddSet(
        "Listed",
        [&](pd::POLIMITSRecord& set) {
          set.Report = f.family().key;
          set.SelectedPONumbers = 2;
        },
        "ADM");
    AddListRow(id, "BOLT");
    driver_.In("SavedLimitsBrowse")
        .SelectRow("?Browse:1", 1)
        .Press("?Duplicate")
        .Press("?Close")
        .ExpectClose(1);
    Run(f);
    pd::POLIMITSRecord copy;
    pd::POLIMITSRecord set;
    data::FileManager sets(pd::POLIMITSSchema(), set);
    sets.SetFileOrder();
    while (sets.TryNext() == data::Status::kOk) {
      if (core::Clip(set.ReportTitle.str()) == "Copy of Listed" && set.Report == f.family().key) copy = set;
    }
    ASSERT_NE(copy.LimitID, 0u);
    EXPECT_EQ(copy.SelectedPONumbers, 2) << "the copy keeps the set's switches";
    const auto rows = ReadListRows(copy.LimitID, "ItemID");
    ASSERT_EQ(rows.size(), copies ? 1u : 0u);
    if (copies) EXPECT_EQ(core::Clip(rows[0].StringValue.str()), "BOLT");
    EXPECT_EQ(ReadListRows(id, "ItemID").size(), 1u) << "the original keeps its rows";
  }
}

// A set stored with id 0 (as an older program stored it) printed from the stock families' browses:
// the ranking browse prints it with the id 0 and it keeps that id; the other three give it a new id
// first and print it under that.
TEST_F(LimitsPatternTest, OnlyTheRankingBrowsePrintsASetStoredWithIdZeroAsItIs) {
  PrintedOutput output;
  report::ScopedReportOutput install(output);
  pd::GLO.PRINTPREVIEW = 0;
  driver_.Ticking("ReportProgress");
  for (const Family& f : Families()) {
    const std::string name = f.name;
    if (name != "stock status" && name != "serial" && name != "ranking" && name != "reorder") continue;
    SCOPED_TRACE(f.name);
    const bool keeps = name == "ranking";
    {
      pd::POLIMITSRecord set;
      data::FileManager sets(pd::POLIMITSSchema(), set);
      ASSERT_EQ(sets.PrimeRecord(), data::Status::kOk);
      set.Report = f.family().key;
      set.ReportTitle = "Stored without id";
      set.UserID = "ADM";
      set.Orientation = "P";
      ASSERT_EQ(sets.Insert(), data::Status::kOk) << data::LastError().Message();
      set.LimitID = 0;
      ASSERT_EQ(sets.Update(), data::Status::kOk) << data::LastError().Message();
    }
    std::string filter;
    driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Print");
    // Over an item without stock only the ranking prints a page; the others say so.
    if (!keeps) driver_.Answer("&OK");
    driver_.In("SavedLimitsBrowse")
        .Do([&](ui::Window&) { filter = core::Clip(pd::REPORTFILTER.str()); }, "the set printed")
        .Press("?Close")
        .ExpectClose(1);
    Run(f);
    std::uint32_t id = 0;
    pd::POLIMITSRecord set;
    data::FileManager sets(pd::POLIMITSSchema(), set);
    sets.SetFileOrder();
    int found = 0;
    while (sets.TryNext() == data::Status::kOk) {
      if (core::Clip(set.ReportTitle.str()) == "Stored without id" && set.Report == f.family().key) {
        id = set.LimitID;
        ++found;
      }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(id == 0, keeps);
    EXPECT_EQ(filter, std::to_string(id)) << "printed with the id it has";
    if (keeps) EXPECT_NE(output.printed.find("Report Title: Stored without id"), std::string::npos);
    // Removed again: the next family's set is the one stored with id 0.
    ASSERT_TRUE(DeleteLimitSet(id, "ADM"));
  }
}

// The master listing's vendor list: "List" opens "Edit List" (and closes the range); the rows the
// editor takes are written with the set on OK, shown again when the set is changed, and a cancelled
// form writes none.
TEST_F(LimitsPatternTest, MasterListingVendorListIsEditedAndWrittenWithTheSet) {
  const auto vendorRows = [](std::uint32_t id) {
    std::vector<std::uint32_t> out;
    for (const auto& row : ReadListRows(id, "VendorID")) out.push_back(row.NumericValue);
    return out;
  };
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINMasterListLimits")
      .Type("?POL:ReportTitle", "Acme items")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?EditList:Vendors"))); })
      .Press("?Vendors:2")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.IsEnabled(w.Id("?EditList:Vendors")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:VendorFrom")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?Lookup:POL:VendorFrom")));
      })
      .Press("?EditList:Vendors");
  driver_.In("UpdateLimList").Type("?Value", "7").Press("?Add").Press("?OK").ExpectClose(1);
  driver_.In("UpdateINMasterListLimits").Press("?OK").ExpectClose(1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINMasterListLimits").Press("?EditList:Vendors");
  driver_.In("UpdateLimList")
      .Do([](ui::Window& w) {
        const ui::Control& list = w.Ctl("?List");
        ASSERT_EQ(list.list->RowCount(), 1);
        EXPECT_EQ(core::Clip(list.list->Row(0).cells.at(0).text), "7");
      })
      .Type("?Value", "9")
      .Press("?Add")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINMasterListLimits").Press("?Cancel").ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  BrowseINMasterListLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::POLIMITSRecord set;
  data::FileManager sets(pd::POLIMITSSchema(), set);
  ASSERT_EQ(sets.SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(sets.TryNext(), data::Status::kOk);
  EXPECT_EQ(set.SelectedVendors, 2);
  EXPECT_EQ(vendorRows(set.LimitID), (std::vector<std::uint32_t>{7})) << "the cancelled change wrote nothing";
}

// The history key recalls the value saved last in every control that edits a field: a check box,
// an option, a spin box and a number entry as well as an entry.
TEST_F(LimitsPatternTest, TheHistoryKeyRecallsChecksOptionsSpinsAndNumbers) {
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINSalesListLimits")
      .Type("?POL:ReportTitle", "Levels")
      .Press("?POL:SelectedRef")
      .Type("?POL:RefTo", "4")
      .Press("?Orientation:L")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINSalesListLimits")
      .KeyOn("?POL:SelectedRef", "CtrlQuote")
      .KeyOn("?POL:Orientation", "CtrlQuote")
      .Press("?POL:SelectedRef")
      .Press("?POL:SelectedRef")
      .KeyOn("?POL:RefTo", "CtrlQuote")
      .Do([](ui::Window& w) {
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:SelectedRef"))), "1");
        EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?POL:Orientation")))), "L");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:RefTo"))), "4");
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  BrowseINSalesListLimits();
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINMasterListLimits")
      .Type("?POL:ReportTitle", "Photos")
      .Type("?ImageSize", "1.5")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINMasterListLimits")
      .KeyOn("?ImageSize", "CtrlQuote")
      .Do([](ui::Window& w) { EXPECT_EQ(core::Clip(w.Ctl("?ImageSize").screen), "1.50\""); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  BrowseINMasterListLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The two price list forms: the category prompts dim and light up with "Select Categories", with
// the combos; "Load Defaults" stands above "Orientation" on the sales level form and below it on the
// complete price list's.
TEST_F(LimitsPatternTest, ThePriceListFormsDimTheCategoryPromptsAndPlaceLoadDefaults) {
  struct Case {
    void (*browse)();
    const char* form;
    bool defaultsAbove;
  };
  const Case cases[] = {{&BrowseINSalesListLimits, "UpdateINSalesListLimits", true},
                        {&BrowseINPriceListLimits, "UpdateINPriceListLimits", false}};
  const auto enabled = [](bool on) {
    return [on](ui::Window& w) {
      for (const char* c : {"?Prompt:POL:CatFrom", "?Prompt:POL:CatTo", "?POL:CatFrom", "?POL:CatTo"})
        EXPECT_EQ(w.IsEnabled(w.Id(c)), on) << c;
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    driver_.In("SavedLimitsBrowse").Press("?Insert");
    driver_.In(c.form)
        .Do(enabled(false))
        .Press("?POL:SelectedCat")
        .Do(enabled(true))
        .Press("?POL:SelectedCat")
        .Do(enabled(false))
        .Do([&c](ui::Window& w) {
          const ui::Rect defaults = w.Ctl("?LoadDefaults").at;
          const ui::Rect orientation = w.Ctl("?POL:Orientation").at;
          if (c.defaultsAbove) {
            EXPECT_LE(defaults.y + defaults.height, orientation.y);
          } else {
            EXPECT_LE(orientation.y + orientation.height, defaults.y);
          }
        })
        .Press("?Cancel")
        .ExpectClose(2);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    pd::GLOBALREQUEST = 0;
    c.browse();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The bill of materials form words its item scope of supply and first sorting for assemblies while
// "Report on Assemblies" is chosen; the job's lookup and name show only for the job scope of supply.
TEST_F(LimitsPatternTest, BillOfMaterialsFormFollowsBundlesOrAssemblies) {
  const auto texts = [](const char* type, const char* sort) {
    return [type, sort](ui::Window& w) {
      EXPECT_EQ(w.Ctl("?Type:2").text, type);
      EXPECT_EQ(w.Ctl("?Sort:B").text, sort);
    };
  };
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateBOMLimits")
      .Do(texts("Item Scope of Supply (shows associated bundles)", "by Bundle Item"))
      .Do([](ui::Window& w) {
        for (const char* e : {"?POL:JobFrom", "?Lookup:POL:JobFrom", "?Name:POL:JobFrom"})
          EXPECT_TRUE(w.Ctl(e).hidden) << e;
      })
      .Press("?Kind:1")
      .Do(texts("Item Scope of Supply (shows associated assemblies)", "by Assembly Item"))
      .Press("?Type:3")
      .Do([](ui::Window& w) {
        for (const char* e : {"?POL:JobFrom", "?Lookup:POL:JobFrom", "?Name:POL:JobFrom"})
          EXPECT_FALSE(w.Ctl(e).hidden) << e;
      })
      .Press("?Kind:0")
      .Do(texts("Item Scope of Supply (shows associated bundles)", "by Bundle Item"))
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  BrowseBOMLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

// A click of the mouse on a control's widget, given to its window as the window system gives it (a
// right button press there asks for the widget's context menu).
std::function<void(ui::Window&)> ClickOn(ui::qt::QtRenderer& renderer, const char* equate,
                                         Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
  return [&renderer, equate, button, modifiers](ui::Window& w) {
    QWidget* widget = renderer.ControlWidget(w, w.Id(equate));
    ASSERT_NE(widget, nullptr) << equate;
    QWidget* top = renderer.WindowWidget(w);
    QTest::mouseClick(top->windowHandle(), button, modifiers, widget->mapTo(top, widget->rect().center()));
  };
}

// The driver's windows shown by the Qt renderer for real clicks, with the reports' output kept; the
// driver is back on its own when it goes.
struct RealWindows {
  explicit RealWindows(ui::ScriptDriver& d) : driver(d) {
    driver.SetObserver(&renderer);
    driver.Ticking("ReportProgress");
  }
  ~RealWindows() { driver.SetObserver(nullptr); }
  RealWindows(const RealWindows&) = delete;
  RealWindows& operator=(const RealWindows&) = delete;
  ui::ScriptDriver& driver;
  testlib::QtApplicationScope qt;
  ui::qt::QtRenderer renderer;
  PrintedOutput output;
  report::ScopedReportOutput install{output};
};

// A row of a list as the mouse finds it (1-based).
QPoint RowPoint(QAbstractItemView& view, int row) {
  return view.visualRect(view.model()->index(row - 1, 0)).center();
}

// The mouse on every family's windows, as real clicks on the Qt renderer's widgets: the right button
// on Print prints the valuation at once and offers the print menu elsewhere (its Cancel runs
// nothing), and Ctrl with the left button on the form's title opens the text case menu. The bill of
// materials' category picker picks a category by a double-click on its list, and by Enter there.
TEST_F(LimitsPatternTest, TheMouseOnEveryBrowseAndFormReachesItsWindow) {
  for (const char* category : {"KITS", "PIPE"}) {
    pd::DROPLISTRecord row;
    data::FileManager f(pd::DROPLISTSchema(), row);
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    row.FieldName = "INM Category";
    row.StringVal = category;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  RealWindows shown(driver_);
  ui::qt::QtRenderer& renderer = shown.renderer;
  const auto activate = testlib::ActivateWindow(renderer);
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    AddFamilySet(f, "Alpha", "ADM", core::MakeDate(3, 1, 2025));
    const bool menu = f.family().printMenu == PrintMenuStyle::kMenu;
    const bool bom = std::string(f.form) == "UpdateBOMLimits";
    const std::size_t popups = driver_.popups().size();
    const std::size_t messages = driver_.messages().size();
    driver_.In("SavedLimitsBrowse")
        .Do(activate, "activate")
        .SelectRow("?Browse:1", 1)
        .Do(ClickOn(renderer, "?Print", Qt::RightButton), "right button on Print");
    // The valuation runs at once: over a company without stock it says that there is nothing to print.
    if (menu) {
      driver_.ChoosePopup("Cancel");
    } else {
      driver_.Answer(1);
    }
    driver_.In("SavedLimitsBrowse").Press("?Insert");
    driver_.In(f.form)
        .Do(activate, "activate")
        .Do(ClickOn(renderer, "?POL:ReportTitle", Qt::LeftButton, Qt::ControlModifier),
            "Ctrl+click on the title")
        .ChoosePopup(0);
    if (bom) {
      driver_.Press("?AddCategory");
      driver_.In("SelectCategories")
          .Do(activate, "activate")
          .Do(
              [&renderer](ui::Window& w) {
                auto* view = qobject_cast<QAbstractItemView*>(renderer.ControlWidget(w, w.Id("?Browse:1")));
                ASSERT_NE(view, nullptr);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, RowPoint(*view, 1));
              },
              "double-click on KITS")
          .ExpectClose(1);
      driver_.In(f.form).Press("?AddCategory");
      driver_.In("SelectCategories")
          .Do(activate, "activate")
          .Do(
              [&renderer](ui::Window& w) {
                auto* view = qobject_cast<QAbstractItemView*>(renderer.ControlWidget(w, w.Id("?Browse:1")));
                ASSERT_NE(view, nullptr);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(*view, 2));
                QTest::keyClick(view, Qt::Key_Return);
              },
              "click on PIPE, Enter")
          .ExpectClose(1);
      driver_.In(f.form).Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Categories").list->RowCount(), 2); },
                            "both categories picked");
    }
    driver_.In(f.form).Press("?Cancel").ExpectClose(2);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    Run(f);
    ASSERT_EQ(driver_.popups().size(), popups + (menu ? 2 : 1));
    if (menu) {
      EXPECT_EQ(driver_.popups()[popups].menu.NumberOf("Print Report Directly to Default Printer"), 2);
      EXPECT_EQ(driver_.messages().size(), messages) << "Cancel ran the report";
    } else {
      ASSERT_EQ(driver_.messages().size(), messages + 1) << "the valuation did not run";
      EXPECT_EQ(driver_.messages().back().request.title, "Nothing to Print...");
    }
    EXPECT_NE(driver_.popups().back().menu.items.at(0).text.find("small text"), std::string::npos);
  }
}

// The right button on Print reaches the direct print: "Print Report Directly to Default Printer"
// chosen from the menu the click opened prints the master listing without a preview, once, and
// the user's preview option is on again afterwards.
TEST_F(LimitsPatternTest, TheRightButtonOnPrintReachesTheDirectPrint) {
  RealWindows shown(driver_);
  ui::qt::QtRenderer& renderer = shown.renderer;
  PrintedOutput& output = shown.output;
  pd::GLO.PRINTPREVIEW = 1;
  const Family& f = *std::find_if(Families().begin(), Families().end(),
                                  [](const Family& x) { return std::string(x.name) == "master listing"; });
  AddFamilySet(f, "Alpha", "ADM", core::MakeDate(3, 1, 2025));
  driver_.In("SavedLimitsBrowse")
      .Do(testlib::ActivateWindow(renderer), "activate")
      .SelectRow("?Browse:1", 1)
      .Do(ClickOn(renderer, "?Print", Qt::RightButton), "right button on Print")
      .ChoosePopup("Print Report Directly to Default Printer");
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window&) { EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1); }, "the preview option on again")
      .Press("?Close")
      .ExpectClose(1);
  Run(f);
  EXPECT_EQ(output.previewed, "");
  EXPECT_NE(output.printed.find("BOLT"), std::string::npos) << output.printed;
  EXPECT_EQ(output.pages, 1);
}

// The count worksheet's refusals, "Report Cannot Be Deleted" and "No Report Format Selected",
// inform, and its Load Defaults question warns; the other families' refusals warn (the valuation's
// Load Defaults asks). Real clicks on the Qt renderer's widgets.
TEST_F(LimitsPatternTest, TheCountWorksheetRefusesWithTheInformationIcon) {
  RealWindows shown(driver_);
  ui::qt::QtRenderer& renderer = shown.renderer;
  AddUser("BOB");
  struct Case {
    const char* family;
    ui::MessageIcon refusal;
    ui::MessageIcon loadDefaults;
  };
  const Case cases[] = {
      {"count worksheet", ui::MessageIcon::kInformation, ui::MessageIcon::kExclamation},
      {"valuation", ui::MessageIcon::kExclamation, ui::MessageIcon::kQuestion},
      {"ranking", ui::MessageIcon::kExclamation, ui::MessageIcon::kQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const Family& f = *std::find_if(Families().begin(), Families().end(),
                                    [&](const Family& x) { return std::string(x.name) == c.family; });
    const std::size_t asked = driver_.messages().size();
    // An empty list: Print is refused.
    driver_.In("SavedLimitsBrowse")
        .Do(testlib::ActivateWindow(renderer), "activate")
        .Do(ClickOn(renderer, "?Print", Qt::LeftButton), "click Print")
        .Answer("&OK");
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    Run(f);
    // Another user's locked set: Delete is refused; the own set's form asks before Load Defaults.
    const std::uint32_t locked = AddSet(
        "Locked by Bob", [&](pd::POLIMITSRecord& set) { set.Report = f.family().key; }, "BOB", 1);
    const std::uint32_t own = AddSet(
        "Own", [&](pd::POLIMITSRecord& set) { set.Report = f.family().key; }, "ADM");
    driver_.In("SavedLimitsBrowse")
        .Do(testlib::ActivateWindow(renderer), "activate")
        .SelectRow("?Browse:1", 1)
        .Do(ClickOn(renderer, "?Delete", Qt::LeftButton), "click Delete")
        .Answer("&OK");
    driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 2).Press("?Change");
    driver_.In(f.form)
        .Do(testlib::ActivateWindow(renderer), "activate")
        .Do(ClickOn(renderer, "?LoadDefaults", Qt::LeftButton), "click Load Defaults")
        .Answer("&No");
    driver_.In(f.form).Press("?Cancel").ExpectClose(2);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    Run(f);
    const auto& m = driver_.messages();
    ASSERT_EQ(m.size(), asked + 3);
    EXPECT_EQ(m[asked].request.title, "No Report Format Selected");
    EXPECT_EQ(m[asked].request.icon, c.refusal);
    EXPECT_EQ(m[asked + 1].request.title, "Report Cannot Be Deleted");
    EXPECT_EQ(m[asked + 1].request.icon, c.refusal);
    EXPECT_EQ(m[asked + 2].request.title, "Confirm Loading Default Limits");
    EXPECT_EQ(m[asked + 2].request.icon, c.loadDefaults);
    ASSERT_TRUE(DeleteLimitSet(locked, "BOB"));
    ASSERT_TRUE(DeleteLimitSet(own, "ADM"));
  }
}

}  // namespace
}  // namespace plr::in::reports::testing
