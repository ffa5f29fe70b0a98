/*
 * Drives the item list end to end over a small company built in a temporary folder for each test.
 * A test stores a design file, queues the answers a user would give, and calls PrintItemListFM, or
 * works an ItemListReport directly, then checks the response, the messages and what reached the
 * outputs. Output catches previews, print jobs and mails in memory, while the scripted driver
 * stands in for windows and prompts. The run is controlled through shared globals (FRB, MM,
 * GLOBALRESPONSE, the record buffers), so the fixture resets many of them before a test, and
 * scripts must be queued before the call they serve.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cctype>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/report/runtime/design_file.h"
#include "platform/report/runtime/designer_model.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/designer/print_item_list_fm.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/busy_host.h"
#include "testing/golden.h"
#include "testing/other_system_user.h"
#include "testing/run_tool.h"

namespace plr::in::designer {
namespace {

namespace pd = plr::plrdata;
namespace rt = plr::report::runtime;
using core::Decimal;

// Takes the place of the real outputs: it records what the run hands over and answers from fields
// that the test sets beforehand. PDF writing, export and opening just report success and leave
// nothing behind.
class Output : public report::ReportOutput {
 public:
  std::vector<report::PreviewRequest> previews;
  std::vector<report::PrintJob> prints;
  // Text of the previewed pages, appended run after run and not cleared, so a test with two runs
  // searches the pages of both.
  std::string dump;
  // What the user picks on closing the previewer. It must be set before the run; a fresh value
  // asks for no print, PDF or e-mail in these tests.
  report::PreviewChoice choice;
  // The request is recorded and dumped first, then the user's actions run, and the closing choice
  // is returned last, so those actions happen while the previewer still counts as open.
  report::PreviewChoice Preview(const report::PreviewRequest& r) override {
    previews.push_back(r);
    dump += report::DumpPages(r.pages);
    if (whilePreviewing) whilePreviewing(r);
    return choice;
  }
  // What the user does in the previewer (its buttons' actions), before closing it with `choice`.
  std::function<void(const report::PreviewRequest&)> whilePreviewing;
  // The answer given to a mail job. A failed result with an empty text stands for an e-mail the
  // user cancelled, one with a text for a sending error.
  report::OutputResult mailResult = report::OutputResult::Ok();
  report::OutputResult Print(const report::PrintJob& j) override {
    prints.push_back(j);
    return report::OutputResult::Ok();
  }
  report::OutputResult WritePdf(const core::PageList&, const std::filesystem::path&,
                                const std::string&) override {
    return report::OutputResult::Ok();
  }
  std::vector<report::MailJob> mails;
  // Noted at the moment of sending, because the run deletes its own PDF afterwards and a later
  // look at the path would find nothing.
  std::vector<bool> attachmentThere;
  std::vector<std::string> attached;  // the attachments as they were when sent
  // The job is recorded before mailResult is returned, so a mail that fails is still counted in
  // mails.
  report::OutputResult Email(const report::MailJob& m) override {
    mails.push_back(m);
    attachmentThere.push_back(std::filesystem::exists(m.pdf));
    attached.push_back(testlib::ReadFileText(m.pdf));
    return mailResult;
  }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const std::filesystem::path&) override { return report::OutputResult::Ok(); }
};

// Gives a test its own company folder, five items, one vendor price and a scripted user. Tests
// share one process, so the globals that steer a run are put back here and not left as the
// previous test had them.
class ItemListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One application object serves the whole process and is not deleted. Its argc and argv are
    // static because Qt keeps referring to them for as long as the application lives.
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "designer_tests";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
    static int counter = 0;
    // The process number keeps parallel runs apart and the counter keeps tests of one process
    // apart: the third test of process 4711 works in plr_designer_4711_3.
    dir_ = std::filesystem::temp_directory_path() /
           ("plr_designer_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
    pd::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(dir_), data::Status::kOk) << data::LastError().Message();
    // ADM is also the UserID that the e-mail test inserts, which is how its signature is found for
    // the mail body.
    pd::USERID = "ADM";
    pd::COMPANYNAME = "Brookside Supply";
    pd::PDFPATH = dir_.string();
    pd::GLO = {};
    pd::GLOBALRESPONSE = 0;
    rt::FRB.REPORTEDITACTION = 0;
    rt::FRB.REPORTSEARCHPATH = dir_.string();
    // With no name set, a run meets the "no design is named" refusal; SaveDesign fills the name
    // for the tests that print.
    rt::FRB.REPORTFILENAME.clear();
    rt::FRB.USESAVEDDEVMODE = 0;
    rt::FRB.DESKTOPTHREAD = 0;
    // The items go in out of order on purpose, so an expected order in the output cannot come from
    // the order of insertion.
    AddItem("PIPE-2", "Pipe 2 in", "PIPE", "3", "12.00");
    AddItem("BOLT-10", "Bolt 10 mm", "HARDWARE", "100", "0.25");
    AddItem("PIPE-1", "Pipe 1 in", "PIPE", "5", "10.00");
    AddItem("NUT-10", "Nut 10 mm", "HARDWARE", "200", "0.10");
    // The one inactive item. Its 7 on hand passes the "under 150" filter of ValueDesign, so that
    // filter does not keep it out.
    AddItem("OLD-1", "Old part", "HARDWARE", "7", "1.00", false);
    // Just PIPE-1 has a vendor price. The other items have no vendor row, and the designer test
    // expects NUT-10 and BOLT-10 to print all the same.
    AddVendor("PIPE-1", 12, 1, "9.50");
  }
  // The company is closed before its folder is removed. The error_code form of remove_all keeps a
  // failed removal from throwing out of the teardown.
  void TearDown() override {
    data::Company::Close();
    pd::PDFPATH.Clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void AddItem(const std::string& id, const std::string& description, const std::string& category,
               const std::string& onHand, const std::string& lastCost, bool active = true) {
    // The file manager works on this local record, not on the global INM buffer, so filling the
    // company does not disturb the buffers a report reads. The fields are set after the manager is
    // bound and are written by Insert. A failed ASSERT leaves this helper, not the calling test.
    pd::INMASTERRecord item;
    data::FileManager f(pd::INMASTERSchema(), item);
    item.ItemID = id;
    item.Description = description;
    item.Category = category;
    item.OnHand = Decimal::FromString(onHand);
    item.LastCost = Decimal::FromString(lastCost);
    item.Active = active ? 1 : 0;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  void AddVendor(const std::string& item, std::uint32_t vendor, std::uint8_t priority,
                 const std::string& price) {
    pd::INVENDORRecord v;
    data::FileManager f(pd::INVENDORSchema(), v);
    v.ItemID = item;
    v.VendorID = vendor;
    v.Priority = priority;
    v.Price = Decimal::FromString(price);
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  // Items by category with the value of each category, on hand under 150, item id descending.
  rt::Design ValueDesign() {
    rt::Design d;
    d.reportType = "PrintItemListFM";
    d.name = "Stock Value by Category";
    d.filter = "INM:OnHand < 150";
    d.order = "+INM:Category,-INM:ItemID";
    d.groups.push_back({"Category", "INM:Category"});
    // Makes an object 170 high at the top of its band. The second character of the picture decides
    // the alignment: "@n-12.2" is set right, "@s30" and an empty picture keep the default. The
    // length test guards the look at pic[1].
    auto obj = [](rt::ObjectKind kind, int x, int w, const std::string& text, const std::string& pic = {}) {
      rt::DesignObject o;
      o.kind = kind;
      o.at = {x, 0, w, 170};
      o.text = text;
      o.picture = pic;
      if (pic.size() > 1 && pic[1] == 'n') o.align = report::Align::kRight;
      return o;
    };
    rt::DesignObject value =
        obj(rt::ObjectKind::kExpression, 5000, 1200, "INM:OnHand * INM:LastCost", "@n-12.2");
    // Copied from value before the sum is switched on, so the detail column stays a plain product
    // while footer and summary add it up in the same place and width. For PIPE that is 3 x 12.00 =
    // 36.00 and 5 x 10.00 = 50.00, together 86.00.
    rt::DesignObject total = value;
    total.total = rt::TotalKind::kSum;
    // The order matters to other tests: the detail band is bands[2] and its item id objects[0],
    // and the bad design test changes that object and expects this path in the message. A band
    // that belongs to a group gives the group's index, 0, and the others give -1.
    d.bands = {
        {rt::BandType::kPageHeader,
         -1,
         300,
         false,
         {obj(rt::ObjectKind::kField, 0, 3000, "CompanyName", "@s50")}},
        {rt::BandType::kGroupHeader,
         0,
         200,
         false,
         {obj(rt::ObjectKind::kField, 0, 2000, "INM:Category", "@s30")}},
        {rt::BandType::kDetail,
         -1,
         200,
         false,
         {obj(rt::ObjectKind::kField, 200, 1200, "INM:ItemID", "@s25"),
          obj(rt::ObjectKind::kField, 1500, 2000, "INM:Description", "@s60"),
          obj(rt::ObjectKind::kField, 3500, 1200, "INM:OnHand", "@n-12.2"), value,
          obj(rt::ObjectKind::kField, 6300, 1000, "INV:Price", "@n-10.2b")}},
        {rt::BandType::kGroupFooter,
         0,
         250,
         false,
         {obj(rt::ObjectKind::kExpression, 200, 2500, "'Total ' & CLIP(INM:Category)"), total}},
        {rt::BandType::kSummary, -1, 250, false, {obj(rt::ObjectKind::kText, 200, 2000, "Total"), total}},
    };
    return d;
  }
  // Writes the design into the test's folder and makes it the one the next run uses;
  // REPORTSEARCHPATH already points to that folder.
  void SaveDesign(const rt::Design& d, const std::string& name) {
    rt::SaveDesignFile(dir_ / name, d);
    rt::FRB.REPORTFILENAME = name;
  }

  std::filesystem::path dir_;
  // Declared before use_, which takes its address: members are built in this order and destroyed
  // in reverse, so the driver outlives the services that point to it.
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{nullptr, &driver_, &driver_}};
};

TEST_F(ItemListTest, DictionaryNamesEveryFieldAndBindsIt) {
  const auto entries = rt::ParseDictionary(ReportDictionary());
  int fields = 0;
  ItemListReport r;
  r.BindDictionary();
  for (const auto& e : entries) {
    // Entries of other kinds are skipped, so the count below covers field entries and nothing
    // else.
    if (e.kind != 5) continue;
    ++fields;
    // Find gives the place of the binding, and a negative result means the name is in the
    // dictionary but BindDictionary gave it no buffer.
    EXPECT_GE(r.bindings.Find(e.name), 0) << e.name;
    // Captions split names at word boundaries: no word starts inside another ("GLA ccount").
    for (std::size_t at = 0; (at = e.caption.find(' ', at)) != std::string::npos; ++at) {
      // A space at the very end has no letter after it to check.
      if (at + 1 < e.caption.size()) {
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(e.caption[at + 1]))) << e.caption;
      }
    }
  }
  EXPECT_EQ(fields, 50);  // 41 item fields, 8 vendor fields, the company name
  EXPECT_EQ(entries.front().caption, "@ProcessedFiles");
  EXPECT_EQ(entries.front().name, "PrintItemListFM");
  // These checks go by position, so an entry added or moved ahead of them in the dictionary shifts
  // the indexes.
  EXPECT_EQ(entries[16].caption, "ABC Ranking");  // a run of capitals stays one word
  EXPECT_EQ(entries[21].caption, "GL Account");
  EXPECT_EQ(entries.back().name, "CompanyName");
}

TEST_F(ItemListTest, ReportFileNameJoinsPathAndName) {
  // An empty name gives an empty result and not the bare path, so a folder is not mistaken for a
  // design file.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/data/reports", "items.prd", "/data/reports/items.prd"},
      {"/data/reports/", "items.prd", "/data/reports/items.prd"},
      {"", "items.prd", "items.prd"},
      {"/data/reports", "", ""},
  };
  for (const auto& [path, name, want] : cases)
    EXPECT_EQ(ReportFileName(path, name), want) << path << " " << name;
}

TEST_F(ItemListTest, RunsADesignWithGroupTotalsFilterAndOrder) {
  Output out;
  report::ScopedReportOutput useOut(out);
  out.choice.print = true;
  rt::Design d = ValueDesign();
  d.copies = 2;
  d.printer.printer = "Office Laser";  // the design's saved printer prints it
  SaveDesign(d, "value.prd");
  // The script is queued first because PrintItemListFM returns when the whole run is over. One
  // timer tick in the progress window is enough to carry this small listing through.
  driver_.In("ReportProgress").Timer();
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1) << driver_.Remaining();
  ASSERT_EQ(out.previews.size(), 1u);
  ASSERT_EQ(out.prints.size(), 1u);
  EXPECT_EQ(out.prints[0].copies, 2);
  EXPECT_EQ(out.prints[0].printer, "Office Laser");
  // The stored text covers filter, order, groups and totals at once: NUT-10 with 200 on hand falls
  // to the filter, and PIPE-2 comes before PIPE-1 because item ids run downwards within a
  // category.
  EXPECT_TRUE(
      testlib::MatchesGolden(out.dump, std::string(PLR_DESIGNER_TEST_DIR) + "/golden/value_by_category.txt"));
  // The record buffers are left as the last row left them, the company name unchanged.
  EXPECT_EQ(core::Clip(pd::COMPANYNAME.str()), "Brookside Supply");
}

TEST_F(ItemListTest, PdfAndEmailFromThePreview) {
  {
    pd::USERFILERecord u;
    data::FileManager users(pd::USERFILESchema(), u);
    u.UserID = "ADM";
    u.EmailSignature = "Regards, Ada";
    ASSERT_EQ(users.Insert(), data::Status::kOk);
  }
  // Addressee and subject reach the mail job through this global, which outlives the test and is
  // therefore emptied at the end.
  pd::MM.TOADDRESS = "buyer@example.com";
  pd::MM.SUBJECT = "Items";
  Output out;
  report::ScopedReportOutput useOut(out);
  SaveDesign(ValueDesign(), "value.prd");
  // PDF: the file name asked, viewing declined, the file written with the report's title.
  out.choice = {};
  out.choice.pdf = true;
  const std::string pdfFile = (dir_ / "listing.pdf").string();
  driver_.In("ReportProgress").Timer();
  // The script follows the order of the run: file name, the question about viewing, and then the
  // status window that writes the file.
  driver_.AnswerFile(pdfFile).Answer("&No");
  driver_.In(pdf::PdfReportGenerator::kStatusWindow).Timer().Timer().ExpectClose(ui::response::kCompleted);
  driver_.Answer("&OK");  // where the PDF was saved
  PrintItemListFM();
  // Finished tells that no scripted step was left over, so a prompt that did not appear fails the
  // test as well.
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  EXPECT_TRUE(std::filesystem::exists(pdfFile));
  EXPECT_EQ(driver_.messages().back().request.text, "The PDF file was saved as|" + pdfFile);
  EXPECT_TRUE(out.mails.empty());
  // E-mail: a PDF of the run's own, sent with the user's signature, gone after the run; its copy
  // kept in the PDF folder under the listing's name.
  out.choice = {};
  out.choice.email = true;
  // No file name and no question are scripted here: the e-mail names its own file and writes it
  // without asking.
  driver_.In("ReportProgress").Timer();
  driver_.In(pdf::PdfReportGenerator::kStatusWindow).Timer().Timer().ExpectClose(ui::response::kCompleted);
  PrintItemListFM();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(out.mails.size(), 1u);
  EXPECT_TRUE(out.attachmentThere[0]);
  EXPECT_EQ(out.mails[0].pdf.filename(), "Item File Listing.pdf");
  // The file that was sent lay outside the PDF folder, so deleting it after the run does not touch
  // the copy kept there.
  EXPECT_NE(out.mails[0].pdf.parent_path(), dir_);
  EXPECT_FALSE(std::filesystem::exists(out.mails[0].pdf));
  const std::filesystem::path kept = dir_ / "Item File Listing.pdf";
  ASSERT_TRUE(std::filesystem::exists(kept));
  // rfind from position 0 can match at the very start alone, which makes this a test of the
  // prefix.
  EXPECT_EQ(out.attached[0].rfind("%PDF-", 0), 0u);
  EXPECT_EQ(testlib::ReadFileText(kept), out.attached[0]);
  EXPECT_EQ(out.mails[0].toAddress, "buyer@example.com");
  EXPECT_EQ(out.mails[0].body, "Regards, Ada");
  pd::MM = {};
}

// The scripted driver as the prompter, but a file dialog takes the name it proposes (recorded).
class TakesProposedFile : public testlib::AskingPrompter {
 public:
  using AskingPrompter::AskingPrompter;
  // Accepts the proposal unchanged, as a user does who presses Save at once, so the file lands
  // where the program suggested.
  std::optional<std::string> FileDialog(const ui::FileDialogRequest& request) override {
    proposed.push_back(request.fileName);
    return request.fileName;
  }
  std::vector<std::string> proposed;
};

// "Generate PDF File" after an e-mail that did not go (its questions cancelled, or its sending
// failed) proposes the PDF folder and the listing's name, as every report does, and the file it says
// it saved is there after the run; the e-mail's own file was apart, in the run's folder.
TEST_F(ItemListTest, APdfAfterAnEmailThatDidNotGoIsSavedInThePdfFolder) {
  Output out;
  report::ScopedReportOutput useOut(out);
  TakesProposedFile prompter(driver_);
  // Replaces the fixture's prompter for this test; the windows are still served by the same
  // driver.
  ui::ScopedServices usePrompter({nullptr, &prompter, &driver_});
  SaveDesign(ValueDesign(), "value.prd");
  pd::MM.TOADDRESS = "buyer@example.com";
  const std::filesystem::path expected = dir_ / "Item File Listing.pdf";
  for (const char* failure : {"", "The server refused the message."}) {
    SCOPED_TRACE(*failure ? "sending failed" : "e-mail cancelled");
    // Removed before both rounds, so the second cannot pass on the file the first one left.
    std::filesystem::remove(expected);
    out.mails.clear();
    out.mailResult = report::OutputResult::Failed(failure);
    // Both actions are taken within one preview, so the PDF is asked for in the same run whose
    // e-mail has just failed. A result of false tells the previewer to stay open.
    out.whilePreviewing = [](const report::PreviewRequest& r) {
      EXPECT_FALSE(r.act(report::PreviewAction::kEmail));
      EXPECT_FALSE(r.act(report::PreviewAction::kPdf));  // the previewer stays open
    };
    out.choice = {};
    prompter.proposed.clear();
    // The driver's messages pile up over both rounds; the count taken here later shows that this
    // round added its own.
    const std::size_t asked = driver_.messages().size();
    driver_.In("ReportProgress").Timer();
    driver_.In(pdf::PdfReportGenerator::kStatusWindow).Timer().Timer().ExpectClose(ui::response::kCompleted);
    // A cancelled e-mail brings no message, so an answer queued for it would be left over and fail
    // the Finished check.
    if (*failure) driver_.Answer("&OK");  // the e-mail could not be sent
    driver_.Answer("&No");                // View PDF?
    driver_.In(pdf::PdfReportGenerator::kStatusWindow).Timer().Timer().ExpectClose(ui::response::kCompleted);
    driver_.Answer("&OK");  // where the PDF was saved
    PrintItemListFM();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    ASSERT_EQ(out.mails.size(), 1u);
    EXPECT_NE(out.mails[0].pdf.parent_path(), dir_);
    // Exactly one proposal: the dialog came up for the PDF and not for the e-mail.
    EXPECT_EQ(prompter.proposed, std::vector<std::string>{expected.string()});
    EXPECT_EQ(driver_.messages().back().request.text, "The PDF file was saved as|" + expected.string());
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_EQ(testlib::ReadFileText(expected).rfind("%PDF-", 0), 0u);
    EXPECT_GT(driver_.messages().size(), asked);
  }
  pd::MM = {};
}

TEST_F(ItemListTest, ADesignOfAnotherTypeIsNotPrinted) {
  Output out;
  report::ScopedReportOutput useOut(out);
  rt::Design d = ValueDesign();
  d.reportType = "PrintVendorList";
  SaveDesign(d, "vendors.prd");
  // One answer and no progress window: the run ends at the message, before any record is read for
  // printing.
  driver_.Answer(1);
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  EXPECT_TRUE(out.previews.empty());
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(
      driver_.messages()[0].request.text,
      (dir_ / "vendors.prd").string() +
          " File contain report of type \"PrintVendorList\". Required report type: \"PrintItemListFM\"!");
  EXPECT_EQ(driver_.messages()[0].request.title, "Different report type");
  EXPECT_EQ(driver_.messages()[0].request.icon, ui::MessageIcon::kQuestion);
}

// A design that is not named, or not there, is refused as an error naming the file looked for.
TEST_F(ItemListTest, AMissingDesignIsRefusedNamingTheFile) {
  Output out;
  report::ScopedReportOutput useOut(out);
  // One answer for each of the two runs. The first run has no design name, since SetUp cleared it;
  // the second names a file that is not in the folder.
  driver_.Answer(1).Answer(1);
  PrintItemListFM();
  rt::FRB.REPORTFILENAME = "gone.prd";
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  EXPECT_TRUE(out.previews.empty());
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.text,
            "No report design is named, so the item list cannot print.|Choose a design made with the report "
            "designer (a \".prd\" file).");
  EXPECT_EQ(driver_.messages()[1].request.text, "The report design " + (dir_ / "gone.prd").string() +
                                                    " does not exist, so the item list cannot print.");
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.icon, ui::MessageIcon::kHand);
}

TEST_F(ItemListTest, BadDesignFilesAreRefusedWithTheirMessage) {
  Output out;
  report::ScopedReportOutput useOut(out);
  rt::Design d = ValueDesign();
  // Replaces the item id of the detail band with a field the dictionary lacks. The design still
  // saves; the refusal comes on loading and names the place with indexes counted from 0.
  d.bands[2].objects[0].text = "INM:Colour";
  SaveDesign(d, "bad.prd");
  driver_.Answer(1);
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(
      driver_.messages()[0].request.text,
      "The report design cannot be used.|bad.prd: bands[2].objects[0].text: unknown field \"INM:Colour\"");
}

TEST_F(ItemListTest, FilterExpressionsAndEmptyResults) {
  Output out;
  report::ScopedReportOutput useOut(out);
  // "=" and an expression that yields the filter text.
  rt::Design d = ValueDesign();
  // The leading "=" has the rest evaluated first. Doubled quotes inside a quoted text stand for
  // one, so the result is INM:Category = 'PIPE', and that text then filters the rows.
  d.filter = "='INM:Category = ' & '''PIPE'''";
  SaveDesign(d, "pipes.prd");
  driver_.In("ReportProgress").Timer();
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1) << driver_.Remaining();
  ASSERT_EQ(out.previews.size(), 1u);
  EXPECT_NE(out.dump.find("\"PIPE-1\""), std::string::npos);
  EXPECT_EQ(out.dump.find("\"BOLT-10\""), std::string::npos);

  // One that fails: the message, then no rows at all.
  d.filter = "=1 / 0";
  SaveDesign(d, "broken.prd");
  // Queued in the order met: the evaluation error, the progress window, "No records found!" and
  // "Nothing to Preview."
  driver_.Answer(1).In("ReportProgress").Timer().Answer(1).Answer(1);
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  ASSERT_EQ(driver_.messages().size(), 3u) << driver_.Remaining();
  EXPECT_EQ(driver_.messages()[0].request.text, "division by zero:|=1 / 0");
  EXPECT_EQ(driver_.messages()[1].request.text, "Stock Value by Category||No records found!");
  EXPECT_EQ(driver_.messages()[1].request.title, "Report");
  EXPECT_EQ(driver_.messages()[2].request.text, "Nothing to Preview.");
  // Still the one preview of the first run; the failed filter led to none.
  EXPECT_EQ(out.previews.size(), 1u);
}

// Two saves are kept apart: after them the previous snapshot holds FIRST and the current one
// SECOND. THIRD is not saved and is lost on the first restore.
TEST_F(ItemListTest, SnapshotsBringBackTheFirstSavedRecords) {
  ItemListReport r;
  pd::INM.ItemID = "FIRST";
  pd::INV.VendorID = 1;
  r.SaveRecords();
  pd::INM.ItemID = "SECOND";
  pd::INV.VendorID = 2;
  pd::COMPANYNAME = "Other";
  r.SaveRecords();
  pd::INM.ItemID = "THIRD";
  r.RestorePreviousRecords();
  EXPECT_EQ(core::Clip(pd::INM.ItemID.str()), "FIRST");
  EXPECT_EQ(pd::INV.VendorID, 1u);
  EXPECT_EQ(core::Clip(pd::COMPANYNAME.str()), "Brookside Supply");
  // Bringing back the previous records left the current snapshot as it was, so SECOND can still be
  // restored after FIRST.
  r.RestoreRecords();
  EXPECT_EQ(core::Clip(pd::INM.ItemID.str()), "SECOND");
  EXPECT_EQ(core::Clip(pd::COMPANYNAME.str()), "Other");
  pd::COMPANYNAME = "Brookside Supply";
}

TEST_F(ItemListTest, ImagesGivenByAnExpressionAreNotLoaded) {
  // The bytes are not a real picture, which shows that SetImage passes the file's content on as it
  // is, without decoding it.
  std::ofstream(dir_ / "logo.png", std::ios::binary) << "PNGDATA";
  ItemListReport r;
  r.SEARCHPATH = dir_.string();
  rt::DesignObject o;
  o.kind = rt::ObjectKind::kImage;
  report::ControlDef c;
  // The same control is used for both calls, so it must stay empty here for the next result to
  // mean anything.
  o.text = "=INM:ItemID";
  r.SetImage(o, c);
  EXPECT_TRUE(c.imageData.empty());
  o.text = "logo.png";
  r.SetImage(o, c);
  EXPECT_EQ(c.imageData, "PNGDATA");
}

// A link in the design's folder is resolved before the folder check: one to a file outside the
// folder is not followed, one to a file inside it is.
TEST_F(ItemListTest, AnImageLinkOutOfTheDesignFolderIsNotFollowed) {
  const std::filesystem::path designs = dir_ / "designs";
  std::filesystem::create_directories(designs);
  std::ofstream(dir_ / "secret.txt", std::ios::binary) << "SECRET";
  std::ofstream(designs / "logo.png", std::ios::binary) << "PNGDATA";
  std::filesystem::create_symlink(dir_ / "secret.txt", designs / "outside.png");
  std::filesystem::create_symlink(designs / "logo.png", designs / "inside.png");
  // A linked folder inside the path: up/secret.txt looks as if it lay under designs but resolves
  // to the file one level above.
  std::filesystem::create_directory_symlink(dir_, designs / "up");
  ItemListReport r;
  r.SEARCHPATH = designs.string();
  rt::DesignObject o;
  o.kind = rt::ObjectKind::kImage;
  for (const char* name : {"outside.png", "up/secret.txt"}) {
    // A fresh control for each name, so data from one could not be taken for the other's.
    report::ControlDef c;
    o.text = name;
    r.SetImage(o, c);
    EXPECT_TRUE(c.imageData.empty()) << name;
  }
  report::ControlDef c;
  o.text = "inside.png";
  r.SetImage(o, c);
  EXPECT_EQ(c.imageData, "PNGDATA");
}

TEST_F(ItemListTest, EditModeIsOneShotAndOneDesignerPerProcess) {
  // A designer is open elsewhere: nothing opens, the request is cleared, the answer is 2.
  int opened = 0;
  rt::SetDesignerHost([&](rt::RuntimeReport&) {
    ++opened;
    return 1;
  });
  // A non-zero thread number marks a designer as open; 77 plays a thread that is not this one.
  rt::FRB.DESKTOPTHREAD = 77;
  rt::FRB.REPORTEDITACTION = 1;
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);
  EXPECT_EQ(rt::FRB.REPORTEDITACTION, 0);
  EXPECT_EQ(opened, 0);
  // The mark belongs to the other designer, so the refused call must leave it in place; clearing
  // it would let a second designer open.
  EXPECT_EQ(rt::FRB.DESKTOPTHREAD, 77u);
  rt::FRB.DESKTOPTHREAD = 0;
  // The host captures a local variable by reference and has to be taken out before the test
  // returns.
  rt::SetDesignerHost({});
}

// The designer over a new design: add a band, drag a field onto it, set its picture, save, preview,
// the way the canvas does; then the saved design prints.
TEST_F(ItemListTest, DesignerAddBandDragFieldSetPictureSaveAndPreview) {
  Output out;
  report::ScopedReportOutput useOut(out);
  std::string typeSeen, nameSeen;
  std::uint64_t threadSeen = 0;
  std::size_t previewPages = 0;
  // Runs inside PrintItemListFM, so it can see the state that holds just while a designer is open,
  // such as the thread mark.
  rt::SetDesignerHost([&](rt::RuntimeReport& r) {
    typeSeen = r.REPORTTYPE;
    nameSeen = r.REPORTNAME;
    threadSeen = rt::FRB.DESKTOPTHREAD;
    rt::DesignerModel m(r);
    const int band = m.AddBand(rt::BandType::kDetail, 200);
    EXPECT_GE(m.DropField("INM:ItemID", band, 0, 0), 0) << m.error();
    EXPECT_GE(m.DropField("INM:OnHand", band, 2500, 0), 0) << m.error();
    EXPECT_TRUE(m.SetPicture("@n-10.0")) << m.error();
    EXPECT_TRUE(m.SetOrder("-INM:OnHand")) << m.error();
    EXPECT_TRUE(m.SaveAs(dir_ / "mine.prd")) << m.error();
    m.SetPreviewer([&](const core::PageList& pages) { previewPages = pages.size(); });
    const auto pages = m.Preview();
    const std::string dump = report::DumpPages(pages);
    // Sorted by on hand downwards, NUT-10 with 200 stands before BOLT-10 with 100.
    EXPECT_LT(dump.find("\"NUT-10\""), dump.find("\"BOLT-10\""));
    EXPECT_NE(dump.find("\"200\""), std::string::npos);
    // The host's answer becomes GLOBALRESPONSE: 1 when the design was saved, 2 when it was not.
    return m.saved() ? 1 : 2;
  });
  rt::FRB.REPORTEDITACTION = 1;
  PrintItemListFM();
  rt::SetDesignerHost({});
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  EXPECT_EQ(typeSeen, "PrintItemListFM");
  // No design file was named, so the designer started from an empty one with this default name.
  EXPECT_EQ(nameSeen, "New report");
  EXPECT_EQ(threadSeen, rt::CurrentThreadNumber());
  EXPECT_EQ(rt::FRB.DESKTOPTHREAD, 0u);
  EXPECT_EQ(previewPages, 1u);
  // Read back from disk, so the checks cover what was stored and not what the model held in
  // memory.
  const rt::Design saved = rt::LoadDesignFile(dir_ / "mine.prd");
  EXPECT_EQ(saved.reportType, "PrintItemListFM");
  ASSERT_EQ(saved.bands.size(), 1u);
  EXPECT_EQ(saved.bands[0].objects[1].picture, "@n-10.0");

  // REPORTEDITACTION is not reset here: the first call used it up, so this one prints.
  rt::FRB.REPORTFILENAME = "mine.prd";
  driver_.In("ReportProgress").Timer();
  PrintItemListFM();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1) << driver_.Remaining();
  EXPECT_NE(out.dump.find("\"NUT-10\""), std::string::npos);
}

// Designs are files of the company: one saved in the designer is readable as the company's database
// is, whoever saved it; one a user cannot read is refused as an error that says why.
TEST_F(ItemListTest, DesignsAreCompanyFilesAndAnUnreadableOneSaysWhy) {
  ::chmod((dir_ / data::Company::kDatabaseName).c_str(), 0664);
  rt::SetDesignerHost([&](rt::RuntimeReport& r) {
    rt::DesignerModel m(r);
    const int band = m.AddBand(rt::BandType::kDetail, 200);
    EXPECT_GE(m.AddTextWhereFree(band, "Items"), 0) << m.error();
    EXPECT_TRUE(m.SaveAs(dir_ / "shared.prd")) << m.error();
    return m.saved() ? 1 : 2;
  });
  rt::FRB.REPORTEDITACTION = 1;
  PrintItemListFM();
  rt::SetDesignerHost({});
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "shared.prd").c_str(), &st), 0);
  // The design takes the 0664 just given to the database. Under a common umask of 022 a newly made
  // file would have 0644, without write access for the group. The mask leaves the permission bits
  // and drops the file type.
  EXPECT_EQ(st.st_mode & 07777, 0664u);

  // A design its owner alone may read (as designs were once written) cannot be used by another user.
  ::chmod((dir_ / "shared.prd").c_str(), testlib::OtherSystemUserAvailable() ? 0600 : 0);
  // The mode set above depends on whether another system user is at hand: 0600 still lets the
  // owner read, while 0 takes that right from the owner too. The outcome comes back as one text,
  // so title, icon and message are joined for a single comparison.
  const std::string said = testlib::AsOtherSystemUser([&] {
    ui::ScriptDriver driver;
    ui::ScopedServices use({nullptr, &driver, &driver});
    driver.Answer(1);
    // The engine is used directly: loading alone is enough to bring up the refusal, and nothing is
    // printed.
    ItemListReport engine;
    engine.FILENAME = (dir_ / "shared.prd").string();
    engine.BindDictionary();
    const bool loaded = engine.LoadReport();
    // Covers both ways to go wrong, a design that loads after all and a number of messages other
    // than one; either makes the comparison below fail.
    if (loaded || driver.messages().size() != 1) return std::string("loaded");
    const ui::MessageRequest& m = driver.messages()[0].request;
    return m.title + "|" + ui::MessageIconName(m.icon) + "|" + m.text;
  });
  EXPECT_EQ(said, std::string("Report|") + ui::MessageIconName(ui::MessageIcon::kHand) +
                      "|The report design cannot be used.|shared.prd: the file cannot be read: permission "
                      "denied (you have no right to read it or its folder; the file's owner or the "
                      "administrator can give it)");
}

}  // namespace
}  // namespace plr::in::designer
