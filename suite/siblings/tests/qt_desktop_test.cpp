// Printing through the Qt desktop. Notes: with the preview option on, the pages show in the report
// previewer, whose only output is Print; without a default printer the printer is asked only when
// the user prints. On a print server of the test's own (cupsd with cups-pdf queues): a direct print
// goes to the default queue without a question, the job carries the report's copy count whatever
// the queue's own, the pages are sent once, a queue that refuses jobs is a failure with its words,
// and the progress window's Cancel stops the print before anything reaches the queue.
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/env/print_system.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "platform/ui/qt/qt_renderer.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/qt/qt_desktop.h"
#include "suite/siblings/tests/fixture.h"
#include "testing/print_server.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/run_tool.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;
using plrdata::NOTE;

// No print system answers: there is no default printer (a print server of the machine's is left alone).
class NoPrintServer {
 public:
  NoPrintServer() {
    if (const char* was = getenv("CUPS_SERVER")) previous_ = was;
    setenv("CUPS_SERVER", "/nonexistent/plr-no-print-server.sock", 1);
  }
  ~NoPrintServer() {
    if (previous_) {
      setenv("CUPS_SERVER", previous_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
  }

 private:
  std::optional<std::string> previous_;
};

class QtDesktopPrintTest : public SiblingsTest {
 protected:
  void SetUp() override {
    SiblingsTest::SetUp();
    SetDesktop(&qtDesktop_);
    Access.NOTES.Clear();
    NOTE.Filename = "INMaster";
    NOTE.EntityID = "BOLT-10";
    NOTE.Date = core::MakeDate(3, 10, 2025);
    NOTE.Heading = "Supplier";
    NOTE.Note = "Order from Acme.";
    ASSERT_EQ(Access.NOTES.Insert(), data::Status::kOk);
    plrdata::JOBFIELD = "INMaster";
    plrdata::REPORTFILTER = "BOLT-10";
  }

  NoPrintServer noServer_;
  testlib::QtApplicationScope qt_;
  qt::QtDesktop qtDesktop_;
};

TEST_F(QtDesktopPrintTest, NotesPreviewInTheReportPreviewerWithPrintAsTheOnlyOutput) {
  plrdata::GLO.PRINTPREVIEW = 1;
  auto previewer = [](ui::Window& w) {
    EXPECT_EQ(w.title, "Notes for INMaster BOLT-10");
    EXPECT_EQ(w.Ctl(w.Id("?PageText")).text, "Page 1 of 1");
    EXPECT_FALSE(w.Ctl(w.Id("?Page")).icon.empty());  // the page is drawn
    for (const char* extra : {"?Email", "?Pdf", "?Export"}) EXPECT_FALSE(w.IsVisible(w.Id(extra))) << extra;
    EXPECT_TRUE(w.IsVisible(w.Id("?Print")));
  };
  // Closing the previewer prints nothing and asks for no printer; the notes window stays open.
  driver_.In("LimitPrintNotes").Press("?Print");
  driver_.In("ReportPreview").Do(previewer).Press("?Close").ExpectClose(2);
  // Print in the previewer asks for the printer; choosing none cancels the print.
  driver_.In("LimitPrintNotes").Press("?Print");
  driver_.In("ReportPreview").Press("?Print").ExpectClose(1);
  driver_.AnswerPrinter(std::nullopt);
  driver_.In("LimitPrintNotes").Press("?Cancel").ExpectClose(2);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 2);

  // Without the preview option and without a default printer, the printer is asked at once.
  plrdata::GLO.PRINTPREVIEW = 0;
  driver_.In("LimitPrintNotes").Press("?Print");
  driver_.AnswerPrinter(std::nullopt);
  driver_.In("LimitPrintNotes").Press("?Cancel").ExpectClose(2);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 2);
  int previews = 0;
  for (const std::string& name : driver_.opened()) previews += name == "ReportPreview" ? 1 : 0;
  EXPECT_EQ(previews, 2);
}

// A report of `count` pages: the first landscape (11 x 8.5 inches), the others portrait letter, each
// with its page number.
std::vector<std::filesystem::path> WritePages(const std::filesystem::path& folder, int count) {
  std::vector<std::filesystem::path> pages;
  for (int n = 1; n <= count; ++n) {
    report::PagePicture page;
    if (n == 1) {
      page.header.width = 11000;
      page.header.height = 8500;
      page.header.landscape = true;
    }
    page.header.pageNumber = n;
    report::TextRun text;
    text.at = {500, 500, 4000, 200};
    text.fontName = "Arial";
    text.fontSize = 10;
    text.text = "Stock Status page " + std::to_string(n);
    page.elements.emplace_back(text);
    pages.push_back(folder / ("page" + std::to_string(n) + ".plp"));
    report::WritePageFile(pages.back(), page);
  }
  return pages;
}

std::string PdfInfo(const std::filesystem::path& file) {
  return testlib::RunTool({"pdfinfo", "-f", "1", "-l", "2", file.string()});
}

class QtDesktopQueueTest : public SiblingsTest {
 protected:
  void SetUp() override {
    SiblingsTest::SetUp();
    if (const std::string why = testlib::PrintServer::Missing(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    server_ = testlib::PrintServer::Start(&error);
    ASSERT_NE(server_, nullptr) << error;
    SetDesktop(&qtDesktop_);
    std::filesystem::create_directories(dir_ / "pages");
    pages_ = WritePages(dir_ / "pages", 3);
  }
  void TearDown() override {
    server_.reset();
    SiblingsTest::TearDown();
  }

  env::PrintOutcome Print(int copies, std::string* error = nullptr, const std::string& printer = {}) {
    std::string why;
    const env::PrintOutcome o = qtDesktop_.PrintPages(pages_, {"Stock Status", false, printer, copies}, &why);
    if (error != nullptr) *error = why;
    return o;
  }
  // The progress window of the printing, its timer stepping the work.
  void ExpectProgress() {
    driver_.In("ReportProgress")
        .Do([](ui::Window& w) {
          EXPECT_EQ(w.title, "Printing");
          EXPECT_EQ(w.Ctl(w.Id("?UserText")).text, "Stock Status");
        })
        .Timer();
  }

  testlib::QtApplicationScope qt_;
  qt::QtDesktop qtDesktop_;
  std::unique_ptr<testlib::PrintServer> server_;
  std::vector<std::filesystem::path> pages_;
};

// With a default queue a direct print asks nothing. The queue's own default count is 2: the job
// carries the report's count instead (1 or 2), and the pages go once, landscape kept.
TEST_F(QtDesktopQueueTest, DirectPrintGoesToTheDefaultQueueWithTheReportsCopyCount) {
  ASSERT_TRUE(server_->AddQueue("office", 2));
  ASSERT_TRUE(server_->AddQueue("back"));
  ASSERT_TRUE(server_->SetDefault("office"));
  for (const int copies : {1, 2}) {
    SCOPED_TRACE(copies);
    ExpectProgress();
    std::string error;
    ASSERT_EQ(Print(copies, &error), env::PrintOutcome::kPrinted) << error;
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    const std::vector<int> jobs = server_->Jobs();
    ASSERT_FALSE(jobs.empty());
    const int job = jobs.back();
    ASSERT_TRUE(server_->WaitDone(job));
    const env::PrintJobStatus status = env::QueryPrintJob(job);
    EXPECT_EQ(status.state, env::PrintJobState::kCompleted) << status.reasons;
    EXPECT_EQ(status.copies, copies);
    const std::string info = PdfInfo(server_->Document(job));
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  792 x 612 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  612 x 792 pts"), std::string::npos) << info;
  }
  EXPECT_EQ(server_->Jobs().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(server_->folder() / "out" / "office"));
  EXPECT_FALSE(std::filesystem::exists(server_->folder() / "out" / "back"));
  EXPECT_TRUE(driver_.messages().empty());
}

// Without a default queue the user chooses the printer; choosing none prints nothing.
TEST_F(QtDesktopQueueTest, WithoutADefaultQueueTheUserChooses) {
  ASSERT_TRUE(server_->AddQueue("office"));
  ASSERT_TRUE(server_->AddQueue("back"));
  driver_.AnswerPrinter(std::nullopt);
  EXPECT_EQ(Print(1), env::PrintOutcome::kCancelled);
  EXPECT_TRUE(server_->Jobs().empty());
  driver_.AnswerPrinter("back");
  ExpectProgress();
  std::string error;
  ASSERT_EQ(Print(1, &error), env::PrintOutcome::kPrinted) << error;
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(server_->Jobs().size(), 1u);
  ASSERT_TRUE(server_->WaitDone(server_->Jobs()[0]));
  EXPECT_TRUE(std::filesystem::exists(server_->folder() / "out" / "back"));
  // A printer named by the request prints there without a question, whatever characters its name
  // holds that the print system allows.
  ExpectProgress();
  ASSERT_EQ(Print(1, &error, "office"), env::PrintOutcome::kPrinted) << error;
  EXPECT_EQ(server_->Jobs().size(), 2u);
  ASSERT_TRUE(server_->AddQueue("front%20desk+2"));
  ExpectProgress();
  ASSERT_EQ(Print(1, &error, "front%20desk+2"), env::PrintOutcome::kPrinted) << error;
  ASSERT_EQ(server_->Jobs().size(), 3u);
  ASSERT_TRUE(server_->WaitDone(server_->Jobs()[2]));
  EXPECT_TRUE(std::filesystem::exists(server_->folder() / "out" / "front%20desk+2"));
}

// A queue that refuses jobs (cupsreject) is a failure naming the printer and its reason, told before
// any page is written; one that starts refusing while the pages are written refuses the job, and
// that is a failure too. No job is left in the print system.
TEST_F(QtDesktopQueueTest, ARefusedPrintIsAFailureWithThePrintSystemsWords) {
  ASSERT_TRUE(server_->AddQueue("office"));
  ASSERT_TRUE(server_->SetDefault("office"));
  ASSERT_TRUE(server_->Reject("office", "Out of paper"));
  std::string error;
  EXPECT_EQ(Print(1, &error), env::PrintOutcome::kFailed);
  EXPECT_EQ(error, "The printer office is not accepting print jobs.|Out of paper");

  ASSERT_TRUE(server_->AddQueue("back"));
  ASSERT_TRUE(server_->SetDefault("back"));
  driver_.In("ReportProgress")
      .Do([this](ui::Window&) { ASSERT_TRUE(server_->Reject("back", "Jammed")); })
      .Timer();
  EXPECT_EQ(Print(2, &error), env::PrintOutcome::kFailed);
  EXPECT_EQ(error.rfind("The printer back did not take the report:|", 0), 0u) << error;
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(server_->Jobs().empty());
}

// The progress window's Cancel button on screen, clicked while the pages are written (the thermometer
// past its start), as the window system hands the click over. Yes stops the print before anything
// reaches the queue; No lets it go on to the queue.
TEST_F(QtDesktopQueueTest, CancelClickedWhilePrintingStopsThePrint) {
  ASSERT_TRUE(server_->AddQueue("office"));
  ASSERT_TRUE(server_->SetDefault("office"));
  pages_ = WritePages(dir_ / "pages", 400);
  ui::qt::QtRenderer renderer;
  driver_.SetObserver(&renderer);
  testlib::BusyHost busy(driver_);
  const ui::ScopedServices use({nullptr, nullptr, &busy});
  struct Case {
    const char* answer;
    env::PrintOutcome outcome;
    std::size_t jobs;
  };
  for (const Case& c :
       {Case{"&Yes", env::PrintOutcome::kCancelled, 0}, Case{"&No", env::PrintOutcome::kPrinted, 1}}) {
    SCOPED_TRACE(c.answer);
    const std::size_t asked = driver_.messages().size();
    int at = -1;
    busy.look = [&renderer, &at](ui::Window& w) {
      const int percent = w.Ctl(w.Id("?Progress")).selected;
      if (at >= 0 || percent < 20) return;
      at = percent;
      QTest::mouseClick(renderer.ControlWidget(w, w.Id("?Cancel")), Qt::LeftButton);
    };
    driver_.In("ReportProgress").Timer();
    driver_.Answer(c.answer);
    std::string error;
    EXPECT_EQ(Print(1, &error), c.outcome) << error;
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_GE(at, 20);
    EXPECT_LT(at, 100);
    ASSERT_EQ(driver_.messages().size(), asked + 1);
    EXPECT_EQ(driver_.messages()[asked].request.text, "Do you wish to Cancel the Printing?");
    EXPECT_EQ(driver_.messages()[asked].request.title, "Cancel Printing?");
    EXPECT_EQ(server_->Jobs().size(), c.jobs);
  }
}

// A print system that takes the connection and then says nothing (its server stopped where it
// stands) holds no one. Silent from the start: the print fails saying so, before a page is written
// and without asking for a printer. Silent once the pages are written: the wait ends after the
// patience and the print fails saying the report may still print; and while it waits, the progress
// window's Cancel button, clicked on screen, is answered and stops the print.
TEST_F(QtDesktopQueueTest, ASilentPrintSystemIsAFailureAndCancelStillAnswers) {
  ASSERT_TRUE(server_->AddQueue("office"));
  ASSERT_TRUE(server_->SetDefault("office"));
  struct Patience {
    std::chrono::milliseconds was = env::PrintSystemPatience();
    ~Patience() { env::SetPrintSystemPatience(was); }
  } restore;
  env::SetPrintSystemPatience(std::chrono::milliseconds(1000));

  // The list the printer question offers is asked with the same bound.
  std::string silent;
  env::PrintQueueList queues = env::ListPrintQueues(&silent);
  EXPECT_EQ(queues.names, std::vector<std::string>{"office"});
  EXPECT_EQ(queues.defaultName, "office");
  EXPECT_TRUE(silent.empty()) << silent;

  server_->Pause();
  std::string error;
  EXPECT_EQ(Print(1, &error), env::PrintOutcome::kFailed);
  EXPECT_EQ(error, "The print system did not answer within 1 second.");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  queues = env::ListPrintQueues(&silent);
  EXPECT_TRUE(queues.names.empty());
  EXPECT_EQ(silent, "The print system did not answer within 1 second.");
  server_->Resume();

  driver_.In("ReportProgress").Do([this](ui::Window&) { server_->Pause(); }).Timer();
  EXPECT_EQ(Print(1, &error), env::PrintOutcome::kFailed);
  EXPECT_EQ(error,
            "The printer office did not take the report:|The print system did not answer within 1 second. "
            "The report may still print once it answers.");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  server_->Resume();

  // Waiting as long as it does by default, the user cancels: the window looks at the user while the
  // print system is silent, at 100 % once the last page is written and again while the job waits.
  env::SetPrintSystemPatience(restore.was);
  ui::qt::QtRenderer renderer;
  driver_.SetObserver(&renderer);
  testlib::BusyHost busy(driver_);
  const ui::ScopedServices use({nullptr, nullptr, &busy});
  int looksAtTheEnd = 0;
  busy.look = [this, &renderer, &looksAtTheEnd](ui::Window& w) {
    if (looksAtTheEnd == 0) server_->Pause();
    if (w.Ctl(w.Id("?Progress")).selected == 100 && ++looksAtTheEnd == 3)
      QTest::mouseClick(renderer.ControlWidget(w, w.Id("?Cancel")), Qt::LeftButton);
  };
  driver_.In("ReportProgress").Timer();
  driver_.Answer("&Yes");
  const std::size_t asked = driver_.messages().size();
  error.clear();
  EXPECT_EQ(Print(1, &error), env::PrintOutcome::kCancelled) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_GE(looksAtTheEnd, 3);
  ASSERT_EQ(driver_.messages().size(), asked + 1);
  EXPECT_EQ(driver_.messages()[asked].request.text, "Do you wish to Cancel the Printing?");
  server_->Resume();
}

}  // namespace
}  // namespace plr::siblings::testing
