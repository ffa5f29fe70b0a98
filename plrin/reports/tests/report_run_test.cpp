// Report runs through the frame to every output, and the previewer itself: preview (page dump), direct print,
// PDF (pdftotext), e-mail to a loopback SMTP listener, export rows; Cancel, nothing to print and a missing
// set answer 2. Windows are answered by the scripted driver.
#include <fstream>
#include <optional>

#include "platform/env/recording.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "platform/report/ui/preview_window.h"
#include "plrin/report_frame/system_output.h"
#include "plrin/reports/item_listing.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/globals.h"
#include "testing/golden.h"
#include "testing/memory_output.h"
#include "testing/run_tool.h"
#include "testing/smtp_listener.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;

using testlib::MemoryOutput;
using testlib::ReadFileText;
using testlib::RunTool;
using testlib::SmtpListener;

// Records the pages previewed (as dumps) and hands everything else to the library's output.
class Output : public SystemReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previewed = report::DumpPages(request.pages);
    return SystemReportOutput::Preview(request);
  }
  std::string previewed;
};

class ReportRunTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    StandardStock();
    set_ = AddSet("Monthly valuation");
    pd::REPORTFILTER = std::to_string(set_);
  }
  // The progress window runs the pass on its first tick.
  void Progress() { driver_.In("ReportProgress").Timer(); }
  int Valuate(bool previewing) {
    const int response = PrintValuation(previewing);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(pd::GLOBALRESPONSE, response);
    return response;
  }
  std::uint32_t set_ = 0;
  Output output_;
  report::ScopedReportOutput install_{output_};
};

TEST_F(ReportRunTest, PreviewShowsThePagesAndAnswersOne) {
  Progress();
  driver_.In("ReportPreview")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?PageText").text, "Page 1 of 1"); })
      .Press("?Close");
  EXPECT_EQ(Valuate(true), 1);
  const std::string& dump = output_.previewed;
  for (const char* text : {"Inventory Valuation Report", "Brookside Supply", "Item BOLT Total:",
                           "Grand Total:", "66.00", "32.00", "2.6667", "No Master Record Found",
                           "ZZZZZZZZZZZZZZZZZZZZZZZZ", "washer", "Inventory > Reports > Inventory Valuation",
                           "Report Title: Monthly valuation", "Items: All", "Inactive Items Excluded"}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text;
  }
  // The whole page, so a layout change shows as a reviewed difference (PLR_UPDATE_GOLDEN=1).
  EXPECT_TRUE(testlib::MatchesGolden(dump, testlib::SourceFile("plrin/reports/tests/golden/valuation.txt")));
  // The user's options are read, never written.
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
}

TEST_F(ReportRunTest, DirectPrintPrintsWithoutAPreviewer) {
  Progress();
  EXPECT_EQ(Valuate(false), 1);
  const auto printed = desktop_.printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].request.title, "Inventory Valuation Report");
  EXPECT_NE(printed[0].dump.find("Grand Total:"), std::string::npos);
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
}

// The environment's printer, when one is installed, takes the print instead of the desktop.
TEST_F(ReportRunTest, DirectPrintGoesToTheInstalledPrinter) {
  env::RecordingPrinter printer(dir_);
  env::Services services = env::Installed();
  services.printer = &printer;
  const env::ScopedServices installed(services);
  Progress();
  EXPECT_EQ(Valuate(false), 1);
  EXPECT_TRUE(desktop_.printed().empty());
  const auto printed = printer.printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].request.title, "Inventory Valuation Report");
  EXPECT_FALSE(printed[0].pages.empty());
  EXPECT_EQ(printed[0].request.printer, "");  // the user's choice
  // A job that names its printer (a design's saved printer) hands the name to the printer.
  SystemReportOutput system;
  EXPECT_TRUE(system.Print({printed[0].pages, "Items", 1, "Office Laser"}));
  ASSERT_EQ(printer.printed().size(), 2u);
  EXPECT_EQ(printer.printed()[1].request.printer, "Office Laser");
  // The report's copy count goes on the request, replacing the printer's own: the pages go once.
  EXPECT_TRUE(system.Print({printed[0].pages, "Items", 2, ""}));
  ASSERT_EQ(printer.printed().size(), 3u);
  EXPECT_EQ(printer.printed()[2].request.copies, 2);
  EXPECT_EQ(printer.printed()[2].pages.size(), printed[0].pages.size());
}

// The previewer stays open after Generate PDF File; declining to view the file says where it went.
TEST_F(ReportRunTest, PdfFromThePreviewer) {
  const std::string pdf = (dir_ / "valuation.pdf").string();
  Progress();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile(pdf).Answer("&No").Answer("&OK");
  driver_.In("ReportPreview")
      .Do([&](ui::Window&) { EXPECT_TRUE(std::filesystem::exists(pdf)); }, "still open, the PDF written")
      .Press("?Close");
  EXPECT_EQ(Valuate(true), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.title, "PDF");
  EXPECT_EQ(driver_.messages().back().request.text, "The PDF file was saved as|" + pdf);
  EXPECT_EQ(driver_.messages().back().request.icon, ui::MessageIcon::kInformation);
  const std::string text = RunTool({"pdftotext", "-layout", pdf, "-"});
  EXPECT_NE(text.find("Inventory Valuation Report"), std::string::npos) << text;
  EXPECT_NE(text.find("Grand Total:"), std::string::npos);
  EXPECT_TRUE(desktop_.opened().empty());
  // The report's PDF carries no document information: each of the five texts is empty or absent.
  const std::string info = "\n" + RunTool({"pdfinfo", pdf});
  ASSERT_NE(info.find("Pages:"), std::string::npos) << info;
  for (const std::string field : {"Title:", "Author:", "Subject:", "Creator:", "Keywords:"}) {
    const auto at = info.find("\n" + field);
    if (at == std::string::npos) continue;
    const auto end = info.find('\n', at + 1);
    const std::string value = info.substr(at + 1 + field.size(), end - at - 1 - field.size());
    EXPECT_EQ(value.find_first_not_of(' '), std::string::npos) << field << value;
  }
}

// "Generate PDF File" proposes the report's file name in the PDF folder; the dialog cancelled writes
// nothing.
TEST_F(ReportRunTest, ThePdfDialogProposesThePdfFolderAndCancelledWritesNothing) {
  const std::filesystem::path pdfFolder = dir_ / "PDF";
  std::filesystem::create_directories(pdfFolder);
  pd::PDFPATH = pdfFolder.string();
  Progress();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile(std::nullopt);
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(Valuate(true), 1);  // it was previewed
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.fileDialogs().size(), 1u);
  const ui::FileDialogRequest& asked = driver_.fileDialogs()[0];
  EXPECT_EQ(asked.title, "PDF File Name and Location");
  EXPECT_EQ(asked.folder, pdfFolder.string());
  EXPECT_EQ(asked.fileName, "Inventory Valuation Report.pdf");
  EXPECT_TRUE(driver_.messages().empty());
  EXPECT_TRUE(std::filesystem::is_empty(pdfFolder));
}

TEST_F(ReportRunTest, FailedPdfIsNotOpenedAndOneMessageSaysWhy) {
  Progress();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile((dir_ / "no-such-folder" / "x.pdf").string()).Answer("&Yes").Answer("&OK");
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(Valuate(true), 1);  // it was previewed
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.title, "PDF");
  EXPECT_NE(driver_.messages().back().request.text.find("The PDF file could not be written"),
            std::string::npos);
  EXPECT_TRUE(desktop_.opened().empty());
}

TEST_F(ReportRunTest, FailedDirectPrintAnswersTwo) {
  desktop_.SetPrintOutcome(siblings::PrintOutcome::kFailed);
  Progress();
  driver_.Answer("&OK");
  EXPECT_EQ(Valuate(false), 2);
  EXPECT_EQ(driver_.messages().back().request.title, "Print");
}

// A print that does not happen is told once: by the printer's choice when no printer is installed
// (the output answers a cancel and the report adds no box of its own), by the report when the
// printer failed. Printed from the previewer, the previewer stays open with its pages.
TEST_F(ReportRunTest, APrintThatDoesNotHappenIsToldOnceAndThePreviewerStays) {
  struct Case {
    const char* how;
    siblings::PrintOutcome outcome;
    bool previewing;
    std::size_t messages;
  };
  const Case cases[] = {
      {"no printer, from the previewer", siblings::PrintOutcome::kCancelled, true, 0},
      {"printer failed, from the previewer", siblings::PrintOutcome::kFailed, true, 1},
      {"no printer, directly", siblings::PrintOutcome::kCancelled, false, 0},
      {"printer failed, directly", siblings::PrintOutcome::kFailed, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    desktop_.SetPrintOutcome(c.outcome);
    const std::size_t asked = driver_.messages().size();
    const std::size_t tried = desktop_.printed().size();
    Progress();
    if (c.previewing) driver_.In("ReportPreview").Press("?Print");
    if (c.messages > 0) driver_.Answer("&OK");
    if (c.previewing) {
      // The same previewer, still open on its page.
      driver_.In("ReportPreview")
          .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?PageText").text, "Page 1 of 1"); }, "still open")
          .Press("?Close");
    }
    EXPECT_EQ(Valuate(c.previewing), c.previewing ? 1 : 2);
    EXPECT_EQ(desktop_.printed().size(), tried + 1);
    ASSERT_EQ(driver_.messages().size(), asked + c.messages);
    if (c.messages > 0) {
      EXPECT_EQ(driver_.messages().back().request.title, "Print");
      EXPECT_EQ(driver_.messages().back().request.text.rfind("The report could not be printed.", 0), 0u);
    }
  }
}

// "Email Report (pdf)" keeps the PDF in the PDF folder under the report's name and sends it, whole,
// to the listener: to the suite's recipient when the suite gives one (nothing is asked), else to
// the recipients, name and subject the user gives (the subject offered as the report's title).
TEST_F(ReportRunTest, EmailKeepsThePdfInThePdfFolderAndSendsItWhole) {
  struct Case {
    const char* how;
    const char* suiteTo;  // MM:TOADDRESS
    const char* suiteSubject;
    const char* typedTo;       // typed into the e-mailer's question (nullptr: not asked)
    const char* typedSubject;  // nullptr: the subject offered is kept
    std::vector<std::string> recipients;
    const char* subjectHeader;
  };
  const Case cases[] = {
      {"the suite's recipient",
       "boss@example.com",
       "Valuation",
       nullptr,
       nullptr,
       {"boss@example.com"},
       "Subject: Valuation\r\n"},
      {"asked, the title offered",
       "",
       "",
       "boss@example.com; clerk@example.com",
       nullptr,
       {"boss@example.com", "clerk@example.com"},
       "Subject: Inventory Valuation Report\r\n"},
      // "Évaluation – décembre" as one UTF-8 encoded word.
      {"asked, a subject typed",
       "",
       "",
       "boss@example.com",
       "\xC3\x89valuation \xE2\x80\x93 d\xC3\xA9\x63\x65mbre",
       {"boss@example.com"},
       "Subject: =?UTF-8?B?w4l2YWx1YXRpb24g4oCTIGTDqWNlbWJyZQ==?=\r\n"},
  };
  const std::filesystem::path pdfFolder = dir_ / "PDF";
  std::filesystem::create_directories(pdfFolder);
  pd::PDFPATH = pdfFolder.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(pdfFolder / "Inventory Valuation Report.pdf");
    SmtpListener smtp;
    std::ofstream(dir_ / "CPCSRPTS.INI")
        << "[Email]\nServer=127.0.0.1\nPort=" << smtp.port() << "\nSecurity=none\nFrom=reports@example.com\n";
    pd::MM.TOADDRESS = c.suiteTo;
    pd::MM.TONAME = "Boss";
    pd::MM.SUBJECT = c.suiteSubject;
    Progress();
    driver_.In("ReportPreview").Press("?Email");
    if (c.typedTo != nullptr) {
      driver_.In("ReportMailTo")
          .Do(
              [](ui::Window& w) {
                EXPECT_EQ(w.Screen(w.Id("?ToAddress")), "");
                EXPECT_EQ(w.Screen(w.Id("?ToName")), "Boss");
                EXPECT_EQ(w.Screen(w.Id("?Subject")), "Inventory Valuation Report");
              },
              "what is offered")
          .Type("?ToAddress", c.typedTo);
      if (c.typedSubject != nullptr) driver_.In("ReportMailTo").Type("?Subject", c.typedSubject);
      driver_.In("ReportMailTo").Press("?OK").ExpectClose(1);
    }
    EXPECT_EQ(Valuate(true), 1);
    smtp.Wait();
    std::vector<std::string> recipients;
    for (const std::string& command : smtp.commands) {
      if (command.rfind("RCPT TO:<", 0) == 0) recipients.push_back(command.substr(9, command.size() - 10));
    }
    EXPECT_EQ(recipients, c.recipients);
    const std::string& d = smtp.data;
    EXPECT_NE(d.find(c.subjectHeader), std::string::npos) << d;
    EXPECT_NE(d.find("Regards, Ada"), std::string::npos) << d;  // the user's signature as the text
    // The PDF stays in the PDF folder under the report's name, and arrived as it is there.
    const std::filesystem::path kept = pdfFolder / "Inventory Valuation Report.pdf";
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_NE(d.find("filename=\"Inventory Valuation Report.pdf\""), std::string::npos);
    const std::string attached = testlib::Base64Part(d, "Content-Type: application/pdf");
    EXPECT_EQ(attached.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(attached, ReadFileText(kept));
  }
}

// Two workstations of one user e-mail the valuation at once into one PDF folder, the first answering
// its e-mailer's question last: each sends its own PDF, and the copy kept in the PDF folder is the
// later run's. The second workstation is this program started again, with a company of its own.
TEST_F(ReportRunTest, TwoRunsEmailingAtOnceEachSendTheirOwnPdf) {
  const auto mailSettings = [&](int port) {
    std::ofstream(dir_ / "CPCSRPTS.INI")
        << "[Email]\nServer=127.0.0.1\nPort=" << port << "\nSecurity=none\nFrom=reports@example.com\n";
  };
  if (const char* folder = std::getenv("PLR_SECOND_PDF_FOLDER")) {
    // The second workstation: its own set, mailed to the suite's recipient without a question.
    pd::PDFPATH = folder;
    mailSettings(std::stoi(std::getenv("PLR_SECOND_SMTP_PORT")));
    pd::REPORTFILTER = std::to_string(AddSet("Second workstation"));
    pd::MM.TOADDRESS = "second@example.com";
    Progress();
    driver_.In("ReportPreview").Press("?Email");
    EXPECT_EQ(Valuate(true), 1);
    return;
  }
  const std::filesystem::path pdfFolder = dir_ / "PDF";
  std::filesystem::create_directories(pdfFolder);
  pd::PDFPATH = pdfFolder.string();
  pd::MM = {};
  std::optional<SmtpListener> first, second;
  int secondEnded = -1;
  Progress();
  driver_.In("ReportPreview").Press("?Email");
  driver_.In("ReportMailTo")
      .Do(
          [&](ui::Window&) {
            second.emplace();
            const pid_t other =
                testlib::StartThisProgram("ReportRunTest.TwoRunsEmailingAtOnceEachSendTheirOwnPdf",
                                          {{"PLR_SECOND_PDF_FOLDER", pdfFolder.string()},
                                           {"PLR_SECOND_SMTP_PORT", std::to_string(second->port())}});
            ASSERT_GT(other, 0);
            secondEnded = testlib::WaitForProcess(other);
            first.emplace();
            mailSettings(first->port());
          },
          "the second workstation e-mails meanwhile")
      .Type("?ToAddress", "first@example.com")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Valuate(true), 1);
  ASSERT_TRUE(first && second);
  first->Wait();
  second->Wait();
  ASSERT_TRUE(WIFEXITED(secondEnded) && WEXITSTATUS(secondEnded) == 0) << secondEnded;
  const auto text = [&](const std::string& pdf, const char* name) {
    const std::filesystem::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << pdf;
    return RunTool({"pdftotext", "-layout", file.string(), "-"});
  };
  const std::string mine = testlib::Base64Part(first->data, "Content-Type: application/pdf");
  const std::string theirs = testlib::Base64Part(second->data, "Content-Type: application/pdf");
  EXPECT_NE(text(mine, "mine.pdf").find("Report Title: Monthly valuation"), std::string::npos);
  EXPECT_NE(text(theirs, "theirs.pdf").find("Report Title: Second workstation"), std::string::npos);
  EXPECT_EQ(ReadFileText(pdfFolder / "Inventory Valuation Report.pdf"), theirs) << "the later run's copy";
}

// The e-mailer's question cancelled sends nothing and says nothing more; the previewer stays open.
// OK with no recipient is refused in the question itself.
TEST_F(ReportRunTest, EmailAskedAndCancelledSendsNothingAndThePreviewerStays) {
  env::RecordingMailSender sender;
  env::Services services = env::Installed();
  services.mail = &sender;
  const env::ScopedServices installed(services);
  Progress();
  driver_.In("ReportPreview").Press("?Email");
  driver_.In("ReportMailTo").Press("?OK").Answer("&OK");
  driver_.In("ReportMailTo").Press("?Cancel").ExpectClose(2);
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(Valuate(true), 1);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text, "The e-mail has no recipient.");
  EXPECT_TRUE(sender.sent().empty());
}

// The environment's mail sender, when one is installed, sends the report instead of the kits' mailer.
TEST_F(ReportRunTest, EmailGoesToTheInstalledMailSender) {
  env::RecordingMailSender sender;
  env::Services services = env::Installed();
  services.mail = &sender;
  const env::ScopedServices installed(services);
  pd::MM.TOADDRESS = "boss@example.com; clerk@example.com";
  pd::MM.TONAME = "Boss";
  pd::MM.SUBJECT = "Valuation";
  Progress();
  driver_.In("ReportPreview").Press("?Email");
  EXPECT_EQ(Valuate(true), 1);
  const auto sent = sender.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, (std::vector<std::string>{"boss@example.com", "clerk@example.com"}));
  EXPECT_EQ(sent[0].subject, "Valuation");
  ASSERT_EQ(sent[0].attachments.size(), 1u);
  EXPECT_EQ(sent[0].attachments[0].filename(), "Inventory Valuation Report.pdf");
}

// An e-mail that does not go leaves the previewer open, to try again or print instead; one that goes
// closes it.
TEST_F(ReportRunTest, AFailedEmailLeavesThePreviewerOpen) {
  env::RecordingMailSender sender;
  sender.SetFailure("the mail server refused the message");
  env::Services services = env::Installed();
  services.mail = &sender;
  const env::ScopedServices installed(services);
  pd::MM.TOADDRESS = "boss@example.com";
  Progress();
  driver_.In("ReportPreview").Press("?Email").Answer("&OK");
  driver_.In("ReportPreview")
      .Do([&](ui::Window&) { sender.SetFailure(std::nullopt); }, "the server takes mail again")
      .Press("?Email");
  EXPECT_EQ(Valuate(true), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "E-mail");
  EXPECT_NE(driver_.messages()[0].request.text.find("the mail server refused the message"),
            std::string::npos);
  EXPECT_EQ(sender.sent().size(), 1u);
}

TEST_F(ReportRunTest, ExportWritesRowsAndParameters) {
  const std::string file = (dir_ / "valuation.txt").string();
  Progress();
  driver_.In("ReportPreview").Press("?Export");
  driver_.AnswerFile(file);
  EXPECT_EQ(Valuate(true), 1);
  const std::string rows = ReadFileText(file);
  EXPECT_EQ(rows.rfind("Brookside Supply\nInventory Valuation Report\n\n\t\t\t\tUnit of\tQuantity", 0), 0u)
      << rows;
  EXPECT_NE(rows.find("BOLT\tWH\tA1\tHex bolt\tEA\t12.0000\t3.0000\t2.6667\t32.0000\n"), std::string::npos);
  EXPECT_NE(rows.find("\t\t\tGrand Total:\t\t\t\t\t66.0000\n"), std::string::npos);
  EXPECT_NE(
      rows.find("\nReport Parameters:\nInventory > Reports > Inventory Valuation\nReport Title: Monthly "
                "valuation\nItems: All\nLocations: All\nInactive Items Excluded\n"),
      std::string::npos);
}

TEST_F(ReportRunTest, CancelNothingToPrintAndMissingSetAnswerTwo) {
  // Cancel confirmed before the first tick.
  driver_.In("ReportProgress").Press("?Cancel").Answer("&Yes");
  EXPECT_EQ(Valuate(true), 2);
  EXPECT_TRUE(desktop_.printed().empty());
  // Cancel answered No goes on with the run.
  driver_.In("ReportProgress").Press("?Cancel").Answer("&No").Timer();
  EXPECT_EQ(Valuate(false), 1);

  // Limits that exclude every item.
  pd::REPORTFILTER = std::to_string(AddSet("Nothing", [](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "QQQ";
    s.POTo = "QQQ";
  }));
  Progress();
  driver_.Answer("&OK");
  EXPECT_EQ(Valuate(true), 2);
  EXPECT_EQ(driver_.messages().back().request.text, "Your Limits have excluded all 6 records!");
  EXPECT_EQ(driver_.messages().back().request.icon, ui::MessageIcon::kExclamation);

  // A set that is not there.
  pd::REPORTFILTER = "99999";
  driver_.Answer("&OK");
  EXPECT_EQ(Valuate(false), 2);
  EXPECT_EQ(driver_.messages().back().request.text, "Nothing to Print.");
  EXPECT_EQ(driver_.messages().back().request.icon, ui::MessageIcon::kExclamation);
}

// The stock reports tell "Nothing to Print..." with an exclamation mark and ask "View PDF?" as a
// question; the listings (as the movement reports and the bill of materials) inform and warn.
TEST_F(ReportRunTest, ListingsInformThatNothingPrintsAndWarnBeforeViewingThePdf) {
  auto iconOf = [&](const std::string& title) {
    for (auto m = driver_.messages().rbegin(); m != driver_.messages().rend(); ++m) {
      if (m->request.title == title) return m->request.icon;
    }
    ADD_FAILURE() << "no message " << title;
    return ui::MessageIcon::kNone;
  };
  // Valuation: the question.
  Progress();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile((dir_ / "valuation.pdf").string()).Answer("&No").Answer("&OK");
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(Valuate(true), 1);
  EXPECT_EQ(iconOf("View PDF?"), ui::MessageIcon::kQuestion);

  // The master listing: the warning, and information when nothing prints (previewed or not).
  auto master = [&](const std::function<void(pd::POLIMITSRecord&)>& fill) {
    pd::REPORTFILTER = std::to_string(AddSet("Items", [&](pd::POLIMITSRecord& s) {
      s.Report = "IN Master";
      if (fill) fill(s);
    }));
  };
  master({});
  Progress();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile((dir_ / "master.pdf").string()).Answer("&No").Answer("&OK");
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(PrintLimitReport<MasterListingReport>(true), 1);
  EXPECT_EQ(iconOf("View PDF?"), ui::MessageIcon::kExclamation);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "master.pdf"));
  master([](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "QQQ";
    s.POTo = "QQQ";
  });
  for (const bool previewing : {true, false}) {
    Progress();
    driver_.Answer("&OK");
    EXPECT_EQ(PrintLimitReport<MasterListingReport>(previewing), 2);
    EXPECT_EQ(driver_.messages().back().request.title, previewing ? "Nothing to Print..." : "NOTE...");
    EXPECT_EQ(driver_.messages().back().request.icon, ui::MessageIcon::kInformation);
  }
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ReportRunTest, ItemListingJoinsPricesAndIgnoresABadFilterAsItSays) {
  AddPrice("BOLT", 1, "1.25");
  AddPrice("BOLT", 2, "1.10");
  AddPrice("BOLT", 3, "0.95");
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(PrintItemListing("INM:ItemID = 'BOLT' OR INM:ItemID = 'NUT'", true), 0 + 1);
  std::size_t lines = 0;
  for (std::size_t at = output_.previewed.find("Hex bolt"); at != std::string::npos;
       at = output_.previewed.find("Hex bolt", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_NE(output_.previewed.find("Hex nut"), std::string::npos);
  // A filter the expression form refuses: "View Open Error" says it is ignored, and it is: every
  // item prints (the filter never reaches the database).
  output_.previewed.clear();
  const std::size_t before = driver_.messages().size();
  driver_.Answer("&OK");
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(PrintItemListing("INM:ItemID = 'BOLT' ; DROP TABLE", true), 1);
  ASSERT_GT(driver_.messages().size(), before);
  const auto& refused = driver_.messages()[before].request;
  EXPECT_EQ(refused.title, "View Open Error");
  EXPECT_EQ(refused.text.rfind("Error: (", 0), 0u) << refused.text;
  EXPECT_NE(refused.text.find(") attempting to open the current VIEW. Filter and Range Limits ignored."),
            std::string::npos)
      << refused.text;
  EXPECT_NE(output_.previewed.find("Hex bolt"), std::string::npos);
  EXPECT_NE(output_.previewed.find("Hex nut"), std::string::npos);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The item listing asks whether to preview in the words of the user's display strings (question,
// title and buttons); Cancel ends it with 2, the second button prints straight away.
TEST_F(ReportRunTest, TheItemListingAsksInTheDisplayStringsWords) {
  std::ofstream(dir_ / "CPCSRPTS.INI")
      << "[DISPLAY STRINGS 2.0]\nAskPrvwDialogText=See it on screen first?\n"
         "AskPrvwDialogTitle=Listing\nButtonYesNoCancel=&Screen|&Paper|&Stop\n";
  pd::REPORTFILTER = "INM:ItemID = 'BOLT'";
  driver_.Answer("&Stop");
  PrintINMaster();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  ASSERT_EQ(driver_.messages().size(), 1u);
  const auto& asked = driver_.messages().front().request;
  EXPECT_EQ(asked.text, "See it on screen first?");
  EXPECT_EQ(asked.title, "Listing");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"&Screen", "&Paper", "&Stop"}));
  EXPECT_EQ(asked.icon, ui::MessageIcon::kQuestion);
  driver_.Answer("&Paper");
  Progress();
  PrintINMaster();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  EXPECT_EQ(desktop_.printed().size(), 1u);
  EXPECT_TRUE(output_.previewed.empty());
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

using testlib::MemoryOutput;

// Two runs on two threads keep their own pages, rows and names.
TEST_F(ReportsTest, TwoRunsOnTwoThreadsDoNotMix) {
  StandardStock();
  const std::uint32_t all = AddSet("All items");
  const std::uint32_t bolts = AddSet("Bolts only", [](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "BOLT";
    s.POTo = "BOLT";
  });
  auto run = [](std::uint32_t set, MemoryOutput& out, std::vector<std::string>& rows) {
    report::ScopedReportOutput install(out);
    for (int i = 0; i < 3; ++i) {
      RunContext ctx;
      ctx.limitId = set;
      ctx.previewing = false;
      ctx.showProgress = false;
      ValuationReport hooks;
      RunLimitReport(hooks, ctx);
      rows = ctx.exportRows.Rows();
    }
  };
  MemoryOutput outA, outB;
  std::vector<std::string> rowsA, rowsB;
  std::thread a([&] { run(all, outA, rowsA); });
  std::thread b([&] { run(bolts, outB, rowsB); });
  a.join();
  b.join();
  EXPECT_NE(outA.printed.find("washer"), std::string::npos);
  EXPECT_EQ(outB.printed.find("washer"), std::string::npos);
  EXPECT_NE(outB.printed.find("Item BOLT Total:"), std::string::npos);
  EXPECT_GT(rowsA.size(), rowsB.size());
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

// A total too large for its decimals is an error the user sees, never a wrapped value.
TEST_F(ReportsTest, TotalOverflowStopsTheRunWithAMessage) {
  AddItem("HUGE", "Priceless", 1.0);
  AddLayer("HUGE", "99999999999", "0", 1e30);
  AddStock("HUGE", "WH", "A1", "99999999999");
  pd::REPORTFILTER = std::to_string(AddSet("Huge"));
  driver_.In("ReportProgress").Timer();
  driver_.Answer("&OK");
  EXPECT_EQ(PrintValuation(false), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_NE(driver_.messages().back().request.text.find("The report could not be made."), std::string::npos);
  EXPECT_TRUE(desktop_.printed().empty());
}

}  // namespace
}  // namespace plr::in::reports::testing

namespace plr::in::reports::testing {
namespace {

// The previewer's page navigation and zoom, and its answer.
TEST_F(ReportsTest, PreviewerNavigatesZoomsAndAnswers) {
  RunContext ctx;
  report::Report& r = ctx.OpenReport("ItemListing");
  for (int i = 0; i < 120; ++i) {
    r.SetValue("INM:ItemID", "ITEM" + std::to_string(i));
    r.Print("Detail");
  }
  r.Close();
  const auto pages = r.pages();
  ASSERT_GE(pages.size(), 3u);
  const std::string count = std::to_string(pages.size());
  driver_.In("ReportPreview")
      .Do([&](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?PageText").text, "Page 1 of " + count);
        EXPECT_FALSE(w.IsEnabled(w.Id("?Previous")));
        EXPECT_TRUE(std::filesystem::exists(w.Ctl("?Page").icon));
        // The page opens as wide as its view, less the room of a vertical scroll bar: 538 dialog
        // units at 53.3 to the inch (the estimate without a display) make 118% of a letter page.
        EXPECT_EQ(w.Ctl("?ZoomText").text, "118%");
        EXPECT_NEAR(w.Ctl("?Page").imageWidth, 538, 5);
        // The view stays where the window declares it, however large the page.
        EXPECT_EQ(w.Ctl("?Page").at.width, 552);
        EXPECT_EQ(w.Ctl("?Page").at.height, 354);
      })
      // The view fills a wider window, and the page follows the view's width until a zoom is chosen.
      .Do([](ui::Window& w) { w.UserResize(760, 480); }, "widen the window")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Page").at.width, 752);
        EXPECT_EQ(w.Ctl("?Page").at.height, 454);
        EXPECT_NEAR(w.Ctl("?Page").imageWidth, 738, 5);
      })
      .Do([](ui::Window& w) { w.UserResize(560, 380); }, "narrow it again")
      // The arrow keys move the view down the page; the page keys still turn the pages, and
      // another page is shown from its top.
      .Key("DownKey")
      .Key("DownKey")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Page").scrollY, 40);
        EXPECT_EQ(w.Ctl("?PageText").text.rfind("Page 1 of", 0), 0u);
      })
      .Key("PgDnKey")
      .Do([&](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?PageText").text, "Page 2 of " + count);
        EXPECT_EQ(w.Ctl("?Page").scrollY, 0);
      })
      .Key("PgUpKey")
      .Press("?Next")
      .Do([&](ui::Window& w) { EXPECT_EQ(w.Ctl("?PageText").text, "Page 2 of " + count); })
      .Press("?Last")
      .Do([&](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?PageText").text, "Page " + count + " of " + count);
        EXPECT_FALSE(w.IsEnabled(w.Id("?Next")));
      })
      .Press("?ZoomIn")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?ZoomText").text, "125%");
        // No button lies on the page, however large it is drawn: they are all in the bar above it.
        const auto& page = w.Ctl("?Page").at;
        for (const auto& c : w.controls()) {
          if (c.kind != ui::ControlKind::kButton) continue;
          EXPECT_LE(c.at.y + c.at.height, page.y) << c.equate;
          EXPECT_LE(c.at.x + c.at.width, w.at.width) << c.equate;
        }
      })
      .Do([](ui::Window& w) { w.UserResize(760, 480); }, "widen the window")
      .Do([](ui::Window& w) {
        // A zoom the user chose stays; the view still fills the window.
        EXPECT_EQ(w.Ctl("?ZoomText").text, "125%");
        EXPECT_EQ(w.Ctl("?Page").at.width, 752);
      })
      .Press("?Print")
      .ExpectClose(1);
  report::PreviewRequest request;
  request.pages = pages;
  const report::PreviewChoice choice = report::PRINTPREVIEW(request);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(choice.print);
  EXPECT_FALSE(choice.pdf);
  EXPECT_EQ(choice.zoom, 125);
}

}  // namespace
}  // namespace plr::in::reports::testing
