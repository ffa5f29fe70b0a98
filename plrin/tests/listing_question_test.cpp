// The pick ticket listing keeps its one read of the company while its Cancel question waits, on both
// backends: another workstation (a process of its own) saves meanwhile, and on the embedded engine a
// plain engine client asks for a checkpoint that would restart the log. Answered No, the listing goes
// on and prints the state it read from the start, the other workstation's save left out; the log
// grows while the question waits. The next run shows the save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/db.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/report/output.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/busy_host.h"
#include "testing/memory_output.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/run_tool.h"
#include "testing/test_server.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

const char* const kAreYouSure = "Are you sure you want to CANCEL this Report?";

// A posted ticket `id` with one line of item P1 to job J1, saved in one transaction.
void SavePostedTicket(std::uint32_t id) {
  pd::INTICKETRecord t;
  data::FileManager tickets(pd::INTICKETSchema(), t);
  pd::INTKDETRecord d;
  data::FileManager lines(pd::INTKDETSchema(), d);
  data::Transaction save({tickets, lines});
  ASSERT_TRUE(save.Started()) << data::LastError().Message();
  t.TicketID = id;
  t.TicketNumber = "T" + std::to_string(id);
  t.Description = "Moves";
  t.Date = core::MakeDate(3, 2, 2025);
  t.FiscalPeriod = 3;
  t.Posted = 1;
  ASSERT_EQ(tickets.Insert(), data::Status::kOk);
  d.DetailID = id;
  d.TicketID = id;
  d.Source = "TIK";
  d.Type = "Job";
  d.ItemID = "P1";
  d.Quantity = Decimal(1);
  d.ExtQuantity = Decimal(1);
  d.NetSalesPrice = Decimal(2);
  d.JobID = "J1";
  ASSERT_EQ(lines.Insert(), data::Status::kOk);
  ASSERT_EQ(save.Commit(), data::Status::kOk);
}

// The other workstation: opens the company and saves ticket 151. Skipped unless the test below
// starts it.
TEST(ListingQuestionStation, SavesATicket) {
  const char* company = std::getenv("PLR_LISTING_COMPANY");
  if (company == nullptr) GTEST_SKIP() << "the other workstation of ListingQuestion";
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(company, {.create = false}), data::Status::kOk)
      << data::LastError().Message();
  pd::USERID = "SECOND";
  SavePostedTicket(151);
  data::Company::Close();
}

class ListingQuestion : public testlib::OnBackends<BatchesTest> {
 protected:
  void SetUp() override {
    BatchesTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.SetObserver(&renderer_);
    pd::GLO.PRINTPREVIEW = 1;
  }

  // A checkpoint of the embedded engine's log asked by a plain engine client (the sqlite3 program):
  // its answer "busy|frames in the log|frames folded into the file".
  std::vector<long> Checkpoint(const char* mode) const {
    const std::string answer = testlib::RunTool(
        {"sqlite3", (folder() / "company.db").string(), std::string("PRAGMA wal_checkpoint(") + mode + ");"});
    std::vector<long> out;
    std::size_t at = 0;
    while (at < answer.size() && out.size() < 3) {
      std::size_t used = 0;
      out.push_back(std::stol(answer.substr(at), &used));
      at += used + 1;
    }
    return out;
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
  testlib::BusyHost busy_{driver_};
  testlib::AskingPrompter asking_{driver_};
  ui::ScopedServices useBusy_{{nullptr, &asking_, &busy_}};
  testlib::MemoryOutput output_;
  report::ScopedReportOutput install_{output_};
};

TEST_P(ListingQuestion, AnsweredNoItGoesOnAtTheStateItReadWhileAnotherWorkstationSaves) {
  AddItem("P1");
  for (std::uint32_t id = 1; id <= 150; ++id) SavePostedTicket(id);
  {
    pd::POLIMITSRecord s;
    data::FileManager sets(pd::POLIMITSSchema(), s);
    ASSERT_EQ(sets.PrimeRecord(), data::Status::kOk);
    s.Report = reports::kTicketListKey;
    s.Orientation = "P";
    s.ReportTitle = "Tickets";
    s.UserID = "ADM";
    ASSERT_EQ(sets.Insert(), data::Status::kOk);
    pd::REPORTFILTER = std::to_string(s.LimitID);
  }
  reports::TicketListReport hooks;
  // The listing as it stands, without a question.
  driver_.In("ReportProgress").Timer();
  ASSERT_EQ(reports::PrintLimitReport(hooks, true), 1);
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::string whole = output_.previewed;
  ASSERT_NE(whole.find("T150"), std::string::npos);
  output_.previewed.clear();

  if (backend() == testlib::Backend::kPostgres) {
    // The other workstation reaches the server over the loopback address.
    const std::optional<std::string> tcp = testlib::LoopbackTestServer();
    ASSERT_TRUE(tcp.has_value());
    ASSERT_TRUE(testlib::WriteServerSettings(folder().string(), *tcp, schema()));
  }
  // On the third look of the busy progress window, a real click on its Cancel.
  bool clicked = false;
  busy_.look = [&, looks = 0](ui::Window& w) mutable {
    if (clicked || w.name() != "ReportProgress" || ++looks < 3) return;
    clicked = true;
    QTest::mouseClick(renderer_.ControlWidget(w, w.Id("?Cancel")), Qt::LeftButton);
  };
  bool asked = false, readOpen = false;
  int stationEnded = -1;
  std::vector<long> before, after;
  asking_.whileAsked = [&](const ui::MessageRequest& request) {
    if (request.text != kAreYouSure) return;
    asked = true;
    readOpen = data::db::ExistingThreadConnection()->InTransaction();
    if (backend() == testlib::Backend::kSqlite) before = Checkpoint("PASSIVE");
    const pid_t station = testlib::StartThisProgram("ListingQuestionStation.SavesATicket",
                                                    {{"PLR_LISTING_COMPANY", folder().string()}});
    ASSERT_GT(station, 0);
    stationEnded = testlib::WaitForProcess(station);
    // A checkpoint that would fold the whole log into the file and restart it: held back by the read.
    if (backend() == testlib::Backend::kSqlite) after = Checkpoint("TRUNCATE");
  };
  driver_.In("ReportProgress").Do(testlib::ActivateWindow(renderer_), "activate").Timer();
  driver_.Answer("&No");
  const int response = reports::PrintLimitReport(hooks, true);
  asking_.whileAsked = nullptr;
  busy_.look = nullptr;
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(clicked);
  ASSERT_TRUE(asked);
  ASSERT_TRUE(WIFEXITED(stationEnded) && WEXITSTATUS(stationEnded) == 0) << stationEnded;
  // The read was held across the question, and the listing printed the one state it read.
  EXPECT_TRUE(readOpen);
  EXPECT_EQ(response, 1);
  EXPECT_EQ(output_.previewed, whole);
  std::vector<std::string> questions;
  for (const auto& m : driver_.messages()) questions.push_back(m.request.text);
  EXPECT_EQ(questions, std::vector<std::string>{kAreYouSure});
  if (backend() == testlib::Backend::kSqlite) {
    // The save went into the log, which grew; the checkpoint could not fold all of it (busy).
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[1], before[1]);
    EXPECT_EQ(after[0], 1);
    EXPECT_LT(after[2], after[1]);
  }

  // The next run shows the other workstation's ticket.
  output_.previewed.clear();
  driver_.In("ReportProgress").Timer();
  EXPECT_EQ(reports::PrintLimitReport(hooks, true), 1);
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_NE(output_.previewed.find("T151"), std::string::npos);
}

PLR_INSTANTIATE_ON_BACKENDS(ListingQuestion);

}  // namespace
}  // namespace plr::in::testing
