// Cancel while a long report's body runs, with real clicks and keys on the progress window the Qt
// renderer shows: the click on Cancel, Esc and the close box are delivered while the body reads and
// prints, the questions are asked then, and the answer is acted on: the pages made so far previewed
// (and written as a PDF from the previewer), nothing previewed or printed, or the whole report. The
// inventory history, whose pages are drawn on threads of their own, stops while they are drawn.
// A stopped run leaves nothing in the temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/env/recording.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/pdf/generator.h"
#include "plrin/report_frame/system_output.h"
#include "plrin/reports/history_store.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/busy_host.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/run_tool.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

using testlib::BusyHost;

// Records the pages previewed and hands everything else (the previewer window, the PDF) to the
// library's output.
class Output : public SystemReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previewed = report::DumpPages(request.pages);
    pages = static_cast<int>(request.pages.size());
    return SystemReportOutput::Preview(request);
  }
  std::string previewed;
  int pages = 0;
};

// The pages of a dump of pages.
int PagesIn(const std::string& dump) {
  int pages = dump.rfind("page ", 0) == 0 ? 1 : 0;
  for (std::size_t at = dump.find("\npage "); at != std::string::npos; at = dump.find("\npage ", at + 1))
    ++pages;
  return pages;
}

// How the user asks to cancel.
enum class How { kClick, kEsc, kCloseBox };
// What the run gives.
enum class Gives { kPagesSoFar, kWholeReport, kNothing };

const char* const kAreYouSure = "Are you sure you want to CANCEL this Report?";
const char* const kSoFar = "Report Cancellation Requested!||Preview Report generated so far?";

class ReportCancel : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.SetObserver(&renderer_);
    // The run's temporary files go to a folder of the test's, looked at after each run.
    if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
    temp_ = dir_ / "tmp";
    std::filesystem::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", oldTemp_.c_str(), 1);
    }
    ReportsTest::TearDown();
  }

  // From the `at`-th look of the busy progress window on (counting only the looks once its
  // thermometer is full when `full`), cancels once as `how` says, with real Qt input on the window.
  void CancelAt(int at, bool full, How how) {
    busy_.look = [this, at, full, how, looks = 0, done = false](Window& w) mutable {
      if (done || w.name() != "ReportProgress") return;
      if (full && w.Ctl("?Progress").selected < 100) return;
      if (++looks < at) return;
      done = true;
      cancelled_ = true;
      QWidget* top = renderer_.WindowWidget(w);
      ASSERT_NE(top, nullptr);
      switch (how) {
        case How::kClick:
          QTest::mouseClick(renderer_.ControlWidget(w, w.Id("?Cancel")), Qt::LeftButton);
          break;
        case How::kEsc: {
          QWidget* focused = QApplication::focusWidget();
          ASSERT_NE(focused, nullptr);
          ASSERT_EQ(focused->window(), top);
          QTest::keyClick(focused, Qt::Key_Escape);
          break;
        }
        case How::kCloseBox:
          top->close();
          break;
      }
    };
  }
  // The progress window shown and made active, then its first tick runs the report's body.
  void Run() { driver_.In("ReportProgress").Do(testlib::ActivateWindow(renderer_), "activate").Timer(); }
  // The questions asked since `from`.
  std::vector<std::string> Asked(std::size_t from) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < driver_.messages().size(); ++i)
      out.push_back(driver_.messages()[i].request.text);
    return out;
  }
  // The icons of the Cancel questions asked since `from` (one each).
  std::vector<ui::MessageIcon> CancelIcons(std::size_t from) const {
    std::vector<ui::MessageIcon> out;
    for (std::size_t i = from; i < driver_.messages().size(); ++i) {
      const ui::MessageRequest& m = driver_.messages()[i].request;
      if (m.title == "Question" && (m.text == kAreYouSure || m.text == kSoFar)) out.push_back(m.icon);
    }
    return out;
  }
  std::vector<std::string> LeftInTemp() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(temp_))
      out.push_back(e.path().filename().string());
    return out;
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
  BusyHost busy_{driver_};
  ui::ScopedServices useBusy_{{nullptr, nullptr, &busy_}};
  Output output_;
  report::ScopedReportOutput install_{output_};
  std::filesystem::path temp_;
  std::string oldTemp_;
  bool cancelled_ = false;
};

struct Case {
  const char* name;
  bool previewing;
  How how;
  std::vector<const char*> answers;
  Gives gives;
};

// The valuation of 150 items: its items are read, then its lines printed; Cancel comes while the
// lines print, some pages made.
TEST_F(ReportCancel, TheValuationAnswersCancelWhileItsLinesPrint) {
  for (int i = 1; i <= 150; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "P%04d", i);
    AddItem(id, std::string("Part ") + id, 2.0);
    AddStock(id, "WH", "A1", "3");
  }
  pd::REPORTFILTER = std::to_string(AddSet("Long valuation"));
  ValuationReport hooks;
  const Printed whole =
      RunToMemory(hooks, static_cast<std::uint32_t>(std::stoul(pd::REPORTFILTER.str())), true);
  const int wholePages = PagesIn(whole.dump);
  ASSERT_NE(whole.dump.find("P0150"), std::string::npos);

  const Case cases[] = {
      {"a click, Yes, Yes: the pages so far", true, How::kClick, {"&Yes", "&Yes"}, Gives::kPagesSoFar},
      {"Esc, Yes, No: nothing", true, How::kEsc, {"&Yes", "&No"}, Gives::kNothing},
      {"the close box, Yes, Ignore: the whole report",
       true,
       How::kCloseBox,
       {"&Yes", "&Ignore"},
       Gives::kWholeReport},
      {"a click, No: the whole report", true, How::kClick, {"&No"}, Gives::kWholeReport},
      {"printing, Esc, Yes: nothing printed", false, How::kEsc, {"&Yes"}, Gives::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    output_.previewed.clear();
    output_.pages = 0;
    cancelled_ = false;
    const std::size_t asked = driver_.messages().size();
    const std::size_t printed = desktop_.printed().size();
    // The second look once the items are read: the lines of some pages printed.
    CancelAt(2, true, c.how);
    Run();
    for (const char* a : c.answers) driver_.Answer(a);
    const std::string pdf = (dir_ / "so far.pdf").string();
    if (c.gives == Gives::kPagesSoFar) {
      // The pages so far go on to a PDF from the previewer.
      driver_.In("ReportPreview").Press("?Pdf");
      driver_.AnswerFile(pdf).Answer("&No").Answer("&OK");
    }
    if (c.previewing && c.gives != Gives::kNothing) driver_.In("ReportPreview").Press("?Close");
    const int response = PrintValuation(c.previewing);
    ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_TRUE(cancelled_);
    std::vector<std::string> questions{kAreYouSure};
    if (c.answers.size() > 1) questions.emplace_back(kSoFar);
    if (c.gives == Gives::kPagesSoFar) {
      questions.insert(questions.end(), {"Do you wish to view the PDF file when it is created?",
                                         "The PDF file was saved as|" + pdf});
    }
    EXPECT_EQ(Asked(asked), questions);
    // A stock report asks its Cancel questions with the question icon.
    EXPECT_EQ(CancelIcons(asked),
              std::vector<ui::MessageIcon>(c.answers.size() > 1 ? 2 : 1, ui::MessageIcon::kQuestion));
    EXPECT_EQ(desktop_.printed().size(), printed);
    switch (c.gives) {
      case Gives::kPagesSoFar: {
        EXPECT_EQ(response, 1);
        EXPECT_GT(output_.pages, 1);
        EXPECT_LT(output_.pages, wholePages);
        // The first lines and their page headings, none of the last lines nor the grand total.
        EXPECT_EQ(output_.previewed.rfind(whole.dump.substr(0, whole.dump.find("P0020")), 0), 0u);
        EXPECT_EQ(output_.previewed.find("P0150"), std::string::npos);
        EXPECT_EQ(output_.previewed.find("Grand Total"), std::string::npos);
        const std::string info = testlib::RunTool({"pdfinfo", pdf});
        const std::size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(std::stoi(info.substr(at + 6)), output_.pages) << info;
        break;
      }
      case Gives::kWholeReport:
        EXPECT_EQ(response, 1);
        EXPECT_EQ(output_.previewed, whole.dump);
        break;
      case Gives::kNothing:
        EXPECT_EQ(response, 2);
        EXPECT_EQ(output_.pages, 0);
        break;
    }
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  }
}

// The history listing's pages drawn on threads of their own: Cancel while its rows are read stops
// it with nothing made; while its pages are drawn, it previews the pages so far or, printing
// directly, stops with nothing printed.
TEST_F(ReportCancel, TheHistoryStopsWhileItsRowsAreReadAndWhileItsPagesAreDrawn) {
  // One drawing thread, one line a batch: each batch handed in is a look, and from the fifth the
  // first batch is on a page.
  history_detail::SetPrintThreads(1);
  history_detail::SetPrintBatch(1);
  struct Restore {
    ~Restore() {
      history_detail::SetPrintThreads(0);
      history_detail::SetPrintBatch(256);
    }
  } restore;
  {
    pd::INLOCRecord l;
    data::FileManager f(pd::INLOCSchema(), l);
    l.LocationID = "WH";
    l.Description = "Warehouse";
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  {
    pd::INTICKETRecord t;
    data::FileManager f(pd::INTICKETSchema(), t);
    t.TicketID = 1;
    t.TicketNumber = "ADJ1";
    t.Description = "Count";
    t.Date = core::MakeDate(3, 2, 2025);
    t.FiscalPeriod = 3;
    t.Posted = 1;
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  pd::INTKDETRecord d;
  data::FileManager lines(pd::INTKDETSchema(), d);
  for (int item = 1; item <= 10; ++item) {
    char id[8];
    std::snprintf(id, sizeof id, "H%03d", item);
    AddItem(id, std::string("Hose ") + id, 2.0);
    for (int n = 1; n <= 30; ++n) {
      d = {};
      d.DetailID = static_cast<std::uint32_t>(item * 100 + n);
      d.TicketID = 1;
      d.Source = "INV";
      d.Type = "Add";
      d.ItemID = id;
      d.Quantity = Decimal(n);
      d.ExtQuantity = Decimal(n);
      d.UnitCost = 2.0;
      d.NetSalesPrice = Decimal(n) * Decimal(2);
      d.LocationTo = "WH";
      d.BinTo = "a1";
      ASSERT_EQ(lines.Insert(), data::Status::kOk);
    }
  }
  pd::REPORTFILTER = std::to_string(AddSet("Long history", [](pd::POLIMITSRecord& s) {
    s.Report = kHistoryKey;
    s.JobFrom = kHistoryLayoutMarker;
    s.SortDetail = "1";  // adjustments
  }));
  HistoryReport hooks;
  const Printed whole =
      RunToMemory(hooks, static_cast<std::uint32_t>(std::stoul(pd::REPORTFILTER.str())), true);
  const int wholePages = PagesIn(whole.dump);
  ASSERT_NE(whole.dump.find("H010"), std::string::npos);

  struct HistoryCase {
    const char* name;
    bool previewing;
    int at;     // the look that cancels
    bool full;  // counting the looks once the rows are read
    How how;
    std::vector<const char*> answers;
    Gives gives;
  };
  const HistoryCase cases[] = {
      {"rows read, a click, Yes: nothing", true, 2, false, How::kClick, {"&Yes"}, Gives::kNothing},
      {"pages drawn, a click, Yes, Yes: the pages so far",
       true,
       8,
       true,
       How::kClick,
       {"&Yes", "&Yes"},
       Gives::kPagesSoFar},
      {"pages drawn, printing, Esc, Yes: nothing printed",
       false,
       8,
       true,
       How::kEsc,
       {"&Yes"},
       Gives::kNothing},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    output_.previewed.clear();
    output_.pages = 0;
    cancelled_ = false;
    const std::size_t asked = driver_.messages().size();
    const std::size_t printed = desktop_.printed().size();
    CancelAt(c.at, c.full, c.how);
    Run();
    for (const char* a : c.answers) driver_.Answer(a);
    if (c.gives == Gives::kPagesSoFar) driver_.In("ReportPreview").Press("?Close");
    const int response = PrintLimitReport(hooks, c.previewing);
    ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_TRUE(cancelled_);
    std::vector<std::string> questions{kAreYouSure};
    if (c.answers.size() > 1) questions.emplace_back(kSoFar);
    EXPECT_EQ(Asked(asked), questions);
    // The movement reports ask them with the warning icon.
    EXPECT_EQ(CancelIcons(asked),
              std::vector<ui::MessageIcon>(c.answers.size() > 1 ? 2 : 1, ui::MessageIcon::kExclamation));
    EXPECT_EQ(desktop_.printed().size(), printed);
    if (c.gives == Gives::kPagesSoFar) {
      EXPECT_EQ(response, 1);
      EXPECT_GE(output_.pages, 1);
      EXPECT_LT(output_.pages, wholePages);
      EXPECT_NE(output_.previewed.find("H001"), std::string::npos);
      EXPECT_EQ(output_.previewed.find("H010"), std::string::npos);
    } else {
      EXPECT_EQ(response, 2);
      EXPECT_EQ(output_.pages, 0);
    }
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  }
}

// The PDF the user cancels while it is written, by a click on Cancel in its status window and Yes,
// says nothing more: not for "Generate PDF File" and not for "Email Report (pdf)"; nothing is
// written, e-mailed or left behind, and the previewer stays open.
TEST_F(ReportCancel, APdfCancelledWhileItIsWrittenSaysNothing) {
  pd::REPORTFILTER = std::to_string(AddSet("Valuation"));
  StandardStock();
  env::RecordingMailSender sender;
  env::Services services = env::Installed();
  services.mail = &sender;
  const env::ScopedServices installed(services);
  pd::MM.TOADDRESS = "boss@example.com";
  const std::filesystem::path pdf = dir_ / "chosen.pdf";
  // The status window, once its time to be shown has come, made active and its Cancel clicked.
  const auto cancelPdf = [&] {
    driver_.In(pdf::PdfReportGenerator::kStatusWindow)
        .Do(
            [&](Window& w) {
              if (const auto at = renderer_.ShownAt(w)) std::this_thread::sleep_until(*at);
              renderer_.Changed(w);
            },
            "shown")
        .Do(testlib::ActivateWindow(renderer_), "activate")
        .Do(
            [&](Window& w) {
              QWidget* cancel = renderer_.ControlWidget(w, w.Id("?Cancel"));
              ASSERT_NE(cancel, nullptr);
              QTest::mouseClick(cancel, Qt::LeftButton);
            },
            "click Cancel")
        .Answer("&Yes");
  };
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile(pdf.string()).Answer("&No");
  cancelPdf();
  driver_.In("ReportPreview").Press("?Email");
  cancelPdf();
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(PrintValuation(true), 1);  // it was previewed
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::string cancelQuestion = "Do you wish to Cancel the PDF Generation?";
  EXPECT_EQ(Asked(0), (std::vector<std::string>{"Do you wish to view the PDF file when it is created?",
                                                cancelQuestion, cancelQuestion}));
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Inventory Valuation Report.pdf"));
  EXPECT_TRUE(sender.sent().empty());
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  pd::MM = {};
}

}  // namespace
}  // namespace plr::in::reports::testing
