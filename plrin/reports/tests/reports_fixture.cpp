/*
 * Gives each report test a fresh company in its own temporary folder and takes it away again
 * afterwards. SetUp opens the company, then puts the clock, the suite's global variables and the
 * recording desktop into a known state; TearDown closes the company before it deletes the folder.
 * The row helpers each bind a file manager to a local record, fill the record and insert it, so
 * they work only while the company is open. RunToMemory sends one limit report to an in-memory
 * output and copies what came out into a plain struct for the tests to compare.
 */
#include "plrin/reports/tests/reports_fixture.h"

#include "plrin/pdf/generator.h"

#include <unistd.h>

#include <QGuiApplication>

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/memory_output.h"

namespace plr::in::reports::testing {

namespace pd = plr::plrdata;
using core::Decimal;

namespace {
void EnsureApp() {
  // Qt allows one application object per process, so the first test creates it and later tests
  // find it here. It is not deleted, as it has to outlive every test.
  if (QGuiApplication::instance()) return;
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these must
  // be static and not locals of this call.
  static int argc = 1;
  static char name[] = "reports_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}
}  // namespace

void ReportsTest::SetUp() {
  EnsureApp();
  // The PDF writer's status window works on its timer; tests let it run.
  driver_.Ticking(pdf::PdfReportGenerator::kStatusWindow);
  // The process id separates test programs running at the same time and the counter separates
  // tests within one, as in plr_reports_4711_1 and then plr_reports_4711_2.
  static int counter = 0;
  dir_ = std::filesystem::temp_directory_path() /
         ("plr_reports_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  std::filesystem::create_directories(dir_);
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(dir_), data::Status::kOk) << data::LastError().Message();
  // The clock stands at 14 March 2025, 10:30, so that output depending on the current date or time
  // is the same on each run.
  core::SetFixedNow(core::Now{core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
  pd::USERID = "ADM";
  pd::COMPANYNAME = "Brookside Supply";
  pd::INIPATH = dir_.string();
  pd::PDFPATH = dir_.string();
  // The globals outlive a test, so the whole structure is reset before preview is switched on;
  // otherwise settings from an earlier test would carry over.
  pd::GLO = {};
  pd::GLO.PRINTPREVIEW = 1;
  pd::GLOBALREQUEST = 0;
  pd::GLOBALRESPONSE = 0;
  pd::REPORTSHADINGCOLOR = -1;
  siblings::SetDesktop(&desktop_);
  AddUser("ADM", "Regards, Ada");
}

void ReportsTest::TearDown() {
  // The installed desktop is a member of this fixture, so the global pointer has to be cleared
  // before the object goes away.
  siblings::SetDesktop(nullptr);
  data::Company::Close();
  core::SetFixedNow(std::nullopt);
  pd::INIPATH.Clear();
  pd::PDFPATH.Clear();
  // With an error code, remove_all reports a failed delete instead of throwing, so a leftover
  // folder doesn't fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ReportsTest::AddUser(const std::string& id, const std::string& signature) {
  pd::USERFILERecord user;
  data::FileManager users(pd::USERFILESchema(), user);
  user.UserID = id;
  user.FirstName = id;
  user.EmailSignature = signature;
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries on.
  ASSERT_EQ(users.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::AddItem(const std::string& id, const std::string& description, double averageCost,
                          const std::string& account, const std::string& category, bool active) {
  pd::INMASTERRecord item;
  data::FileManager f(pd::INMASTERSchema(), item);
  item.ItemID = id;
  item.Description = description;
  item.Unit = "EA";
  item.AverageCost = averageCost;
  item.GLAccount = account;
  item.Category = category;
  item.Active = active ? 1 : 0;
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::AddLayer(const std::string& item, const std::string& quantity, const std::string& used,
                           double unitCost, const std::string& packingSlip, std::uint32_t poDetail,
                           const std::string& location, const std::string& area) {
  pd::INPURCHRecord layer;
  data::FileManager f(pd::INPURCHSchema(), layer);
  // Priming comes before the fields are set, so the values assigned below are the ones stored.
  ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
  layer.ItemID = item;
  layer.Quantity = Decimal::FromString(quantity);
  layer.QuantityUsed = Decimal::FromString(used);
  layer.UnitCost = unitCost;
  layer.PackingSlipQty = Decimal::FromString(packingSlip);
  layer.PODetailID = poDetail;
  layer.LocationID = location;
  layer.BinID = area;
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::AddStock(const std::string& item, const std::string& location, const std::string& area,
                           const std::string& quantity) {
  pd::INITEMRecord row;
  data::FileManager f(pd::INITEMSchema(), row);
  ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
  row.ItemID = item;
  row.LocationID = location;
  row.BinID = area;
  row.Quantity = Decimal::FromString(quantity);
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::AddAccount(const std::string& account, const std::string& description) {
  pd::GLMASTERRecord row;
  data::FileManager f(pd::GLMASTERSchema(), row);
  row.Account = account;
  row.Description = description;
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::AddPrice(const std::string& item, int level, const std::string& price) {
  pd::INPRICERecord row;
  data::FileManager f(pd::INPRICESchema(), row);
  ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
  row.ItemID = item;
  row.Level = static_cast<std::uint8_t>(level);
  row.Price = Decimal::FromString(price);
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

Printed RunToMemory(LimitReport& hooks, std::uint32_t set, bool previewing) {
  testlib::MemoryOutput out;
  // The memory output is in force until this object goes out of scope, so it must be created
  // before the report runs.
  report::ScopedReportOutput install(out);
  RunContext ctx;
  ctx.limitId = set;
  ctx.previewing = previewing;
  ctx.showProgress = false;
  Printed p;
  p.response = RunLimitReport(hooks, ctx);
  p.rows = ctx.exportRows.Rows();
  p.limits = ctx.limitLines;
  p.title = ctx.title;
  p.dump = previewing ? out.previewed : out.printed;
  p.pages = out.pages;
  return p;
}

std::uint32_t ReportsTest::AddSet(const std::string& title,
                                  const std::function<void(pd::POLIMITSRecord&)>& fill,
                                  const std::string& owner, std::uint8_t locked) {
  pd::POLIMITSRecord set;
  data::FileManager f(pd::POLIMITSSchema(), set);
  // EXPECT is used here because ASSERT can only return from a function without a result, and this
  // one returns the set's id.
  EXPECT_EQ(f.PrimeRecord(), data::Status::kOk);
  set.Report = "IN Value";
  set.ReportTitle = title;
  set.UserID = owner;
  set.Locked = locked;
  set.Orientation = "P";
  // The caller's function runs after the defaults, so it can replace any of them, the report
  // family in set.Report included.
  if (fill) fill(set);
  EXPECT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  // The id is read from the record after the insert; callers use it to run the set or read it
  // back.
  return set.LimitID;
}

void ReportsTest::AddListRow(std::uint32_t set, const std::string& itemId) {
  AddListRow(set, "ItemID", itemId);
}

void ReportsTest::AddListRow(std::uint32_t set, const std::string& type, const std::string& value,
                             std::uint32_t number) {
  pd::LIMLISTRecord row;
  data::FileManager f(pd::LIMLISTSchema(), row);
  ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
  row.LimitFile = "POLimits";
  row.LimitID = set;
  row.LimitType = type;
  row.StringValue = value;
  row.NumericValue = number;
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ReportsTest::StandardStock() {
  AddAccount("1200", "Inventory - Pipe");
  AddAccount("1300", "Inventory - Valves");
  // Two layers: 10 at 2.00 (none used) and 10 at 4.00 (5 used): (20 + 20) / 15 = 2.6667 over time.
  AddItem("BOLT", "Hex bolt", 3.0, "1200");
  AddLayer("BOLT", "10", "0", 2.0);
  AddLayer("BOLT", "10", "5", 4.0);
  AddStock("BOLT", "WH", "A1", "12");
  AddStock("BOLT", "YARD", "B1", "3");
  AddStock("BOLT", "WH", "A2", "0");  // not listed
  // Every layer used: 0 over time.
  AddItem("NUT", "Hex nut", 0.5, "1300");
  AddLayer("NUT", "4", "4", 1.0);
  AddStock("NUT", "WH", "A1", "-2");  // negative quantities are listed
  // No inventory account.
  AddItem("PIPE", "Copper pipe", 10.0, "");
  AddLayer("PIPE", "2", "0", 8.0);
  AddStock("PIPE", "WH", "A1", "2");
  // Inactive.
  AddItem("VALVE", "Gate valve", 20.0, "1300", "VALVES", false);
  AddLayer("VALVE", "1", "0", 25.0);
  AddStock("VALVE", "WH", "A1", "1");
  // Ids that sort above twenty 'Z's, lower case, longer than the old sentinel.
  AddItem("ZZZZZZZZZZZZZZZZZZZZZZZZ", "Long id", 1.0, "1300");
  AddLayer("ZZZZZZZZZZZZZZZZZZZZZZZZ", "5", "0", 1.0);
  AddStock("ZZZZZZZZZZZZZZZZZZZZZZZZ", "WH", "A1", "5");
  AddItem("washer", "Lower-case washer", 0.1, "1300");
  AddLayer("washer", "100", "0", 0.1);
  AddStock("washer", "WH", "A1", "50");
  // Stock of an item that is not in the item file.
  AddStock("GHOST", "WH", "A1", "7");
}

}  // namespace plr::in::reports::testing
