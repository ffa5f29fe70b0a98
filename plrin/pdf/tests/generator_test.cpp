// PdfReportGenerator: settings, and generation runs checked with the command-line PDF tools.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/env/recording.h"
#include "platform/report/run_folder.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/pdf/generator.h"
#include "plrin/pdf/tests/pdf_test_support.h"

namespace plr::in::pdf {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The process's temporary folder points into a test folder, so the run's private folder can be
// checked for leftovers.
class ScopedTmpDir {
 public:
  // Only the variable is set, so the folder may be created afterwards, as long as it exists before
  // the run. The old value is copied first, because the pointer from getenv may not survive a
  // change of the environment.
  explicit ScopedTmpDir(const fs::path& dir) {
    const char* old = getenv("TMPDIR");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    // A variable that was unset before has to be removed again, not set to an empty string; had_
    // keeps the two cases apart.
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Stands in for the program that would show the finished PDF and keeps what it was asked to open.
// The function from Recorder holds a pointer to this object, so the object has to live as long as
// the generator may call it.
struct Opened {
  std::vector<std::pair<std::string, fs::path>> calls;
  PdfOpener Recorder() {
    return [this](const std::string& program, const fs::path& file) { calls.emplace_back(program, file); };
  }
};

// Builds letter pages whose second text names their number, such as "Page 25 line", so that a test
// can tell which report page ended up where in a file.
std::vector<report::PagePicture> Report(int pages) {
  std::vector<report::PagePicture> out;
  for (int i = 1; i <= pages; ++i) {
    out.push_back(
        test::MakePage(8500, 11000, {"Stock Status Report", "Page " + std::to_string(i) + " line"}, i));
  }
  return out;
}

TEST(PdfReportGenerator, SettingsFollowInitSetPaperAndKill) {
  PdfReportGenerator gen;
  // The file name is put together from the folder, the name and the added ".pdf", and true for the
  // first argument shows up as orientation 1.
  gen.Init(true, "Stock Status", "/srv/out");
  EXPECT_EQ(gen.settings().fileName, "/srv/out/Stock Status.pdf");
  EXPECT_EQ(gen.settings().orientation, 1);
  EXPECT_EQ(gen.settings().version, 20);
  EXPECT_EQ(gen.settings().colourMethod, 65535);
  gen.Init(false, "Other");  // a second Init changes nothing
  EXPECT_EQ(gen.settings().fileName, "/srv/out/Stock Status.pdf");
  EXPECT_EQ(gen.settings().orientation, 1);

  // A name that already has an extension keeps it, even when it is not ".pdf"; only a name without
  // one gets ".pdf", as the next case shows.
  gen.SetFileName("notes.txt");
  EXPECT_EQ(gen.settings().fileName, "/srv/out/notes.txt");
  gen.SetFileName("./sub/x");  // relative names resolve against the folder, not the current folder
  EXPECT_EQ(gen.settings().fileName, "/srv/out/sub/x.pdf");
  // An absolute name replaces the folder given to Init.
  gen.SetFileName("/abs/r.pdf");
  EXPECT_EQ(gen.settings().fileName, "/abs/r.pdf");

  // Code 256 takes the size from the arguments: 210 / 25.4 x 72 = 595.28 and 297 / 25.4 x 72 =
  // 841.89 points.
  gen.SetPaper(256, kUnitsMillimetres, 210, 297);
  EXPECT_NEAR(gen.settings().paperWidth, 595.28, 0.005);
  EXPECT_NEAR(gen.settings().paperHeight, 841.89, 0.005);
  // A custom size of 10 x 10 in this unit is not accepted, and the paper code falls back to 0.
  gen.SetPaper(256, 1, 10, 10);
  EXPECT_EQ(gen.settings().paperCode, 0);
  // A known code brings its own size, so the zeros passed with it are not used: 595.276 points are
  // the 210 mm width of A4.
  gen.SetPaper(9, 0, 0, 0);
  EXPECT_DOUBLE_EQ(gen.settings().paperWidth, 595.276);
  gen.SetPaper(99, 0, 0, 0);  // unknown code: the size stays
  EXPECT_EQ(gen.settings().paperCode, 99);
  EXPECT_DOUBLE_EQ(gen.settings().paperWidth, 595.276);

  gen.SetRunAfter(true);
  EXPECT_TRUE(gen.settings().runAfter);
  EXPECT_EQ(gen.settings().runProgram, "");
  // A program named while opening is switched off is not kept.
  gen.SetRunAfter(false, "okular");
  EXPECT_EQ(gen.settings().runProgram, "");
  // Keywords are cut to 1023 characters without an error, unlike passwords, which are refused when
  // too long.
  gen.SetKeywords(std::string(1100, 'k'));
  EXPECT_EQ(gen.settings().keywords.size(), 1023u);

  gen.outputFileNames = {"/a.pdf", "/b.pdf"};
  // Names are counted from 1, and a number beyond the list gives an empty string instead of
  // failing.
  EXPECT_EQ(gen.OutputFileNameCount(), 2);
  EXPECT_EQ(gen.OutputFileName(2), "/b.pdf");
  EXPECT_EQ(gen.OutputFileName(3), "");
  gen.bookmarks().AddItem("x", 1, 1);
  // Kill ends what Init began: the file names go, the paper settings stay, and a later Init takes
  // effect again. The bookmarks and keywords are looked at after that Init and must not carry
  // over.
  gen.Kill();
  EXPECT_EQ(gen.OutputFileNameCount(), 0);
  EXPECT_EQ(gen.settings().fileName, "");
  EXPECT_EQ(gen.settings().paperCode, 99);  // paper stays
  gen.Init(false, "again", "/srv/out");
  EXPECT_EQ(gen.bookmarks().Count(), 0);
  EXPECT_EQ(gen.settings().keywords, "");
}

// A viewer named in the settings is started through the environment's launcher (an argument list,
// none of the process's secrets), the file its one argument.
TEST(PdfReportGenerator, ANamedViewerIsStartedThroughTheLauncher) {
  // While this object lives, launches go to its recorder, so no viewer is started by the test.
  env::RecordingEnvironment recording;
  OpenWithDesktop("okular", "/tmp/report file.pdf");
  const std::vector<std::vector<std::string>> launched = recording.launcher.launched();
  ASSERT_EQ(launched.size(), 1u);
  // The space in the path shows that the file is passed as one argument and not split as a shell
  // command line would be.
  EXPECT_EQ(launched[0], (std::vector<std::string>{"okular", "/tmp/report file.pdf"}));
}

// Runs the same three pages with different chunk sizes and expects the same PDF each time, then
// checks its page sizes, text, permissions, the opened file and the temporary folder.
TEST(PdfGeneration, ThreePagesPortraitAndLandscape) {
  test::EnsureApp();
  TempFolder dir;
  ScopedTmpDir tmp(dir / "tmp");
  fs::create_directory(dir / "tmp");
  const auto pages = test::WritePages(
      dir.path(), {test::MakePage(8500, 11000, {"Inventory Valuation Report", "Bolt M8 hex"}, 1),
                   test::MakePage(11000, 8500, {"Wide landscape columns"}, 2),
                   test::MakePage(8500, 11000, {"Grand Total"}, 3)});
  // Chunk size 1 gives three parts to join and 2 gives an uneven pair of 2 + 1 pages. The rounds
  // share one output name, so the later ones also replace an existing file.
  for (int chunk : {0, 1, 2}) {
    PdfReportGenerator gen;
    Opened opened;
    gen.SetOpener(opened.Recorder());
    gen.Init(false, "Valuation", dir.path().string());
    // Paper code 0 leaves each page the size of its picture: the second, 11000 x 8500, becomes 792
    // x 612 between two portrait pages.
    gen.SetPaper(0, 0, 0, 0);
    gen.SetRunAfter(true);
    const PdfRunResult r = gen.GeneratePDF(pages, false, chunk, 0);
    ASSERT_TRUE(r.ok()) << r.message;
    const fs::path out = dir / "Valuation.pdf";
    ASSERT_EQ(r.files, std::vector<fs::path>{out});
    EXPECT_EQ(test::PdfPages(out), 3) << "chunk " << chunk;
    EXPECT_EQ(test::PdfPageSize(out, 1), "612 x 792");
    EXPECT_EQ(test::PdfPageSize(out, 2), "792 x 612");
    EXPECT_EQ(test::PdfPageSize(out, 3), "612 x 792");
    EXPECT_NE(test::PdfText(out, 1).find("Inventory Valuation Report"), std::string::npos);
    EXPECT_NE(test::PdfText(out, 2).find("Wide landscape columns"), std::string::npos);
    EXPECT_NE(test::PdfText(out, 3).find("Grand Total"), std::string::npos);
    EXPECT_TRUE(test::QpdfCheck(out));
    // This is mode 0644: the owner may write the finished file, and the group and others may read
    // it.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                                                  fs::perms::group_read |
                                                                  fs::perms::others_read);
    // The opener is called once per run and gets the file under its final name, not one in the
    // temporary folder.
    ASSERT_EQ(opened.calls.size(), 1u);
    EXPECT_EQ(opened.calls[0].second, out);
    // The run's private folder was made under TMPDIR, so an empty folder here means that the run
    // removed all of its work files.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

TEST(PdfGeneration, PaperAndOrientationTurnEveryPage) {
  test::EnsureApp();
  TempFolder dir;
  const auto pages = test::WritePages(dir.path(), Report(2));
  PdfReportGenerator gen;
  gen.Init(false, "letter", dir.path().string());
  // The last argument is the orientation. With letter paper and 1, pages whose pictures are 8.5 x
  // 11 inches come out 792 points wide and 612 high.
  gen.SetPaper(1, 0, 0, 0, 1);
  ASSERT_TRUE(gen.GeneratePDF(pages, false).ok());
  EXPECT_EQ(test::PdfPageSize(dir / "letter.pdf", 1), "792 x 612");
  EXPECT_EQ(test::PdfPageSize(dir / "letter.pdf", 2), "792 x 612");
}

TEST(PdfGeneration, SplitRunWritesNumberedFilesAndOpensNone) {
  test::EnsureApp();
  TempFolder dir;
  const auto pages = test::WritePages(dir.path(), Report(25));
  PdfReportGenerator gen;
  Opened opened;
  gen.SetOpener(opened.Recorder());
  // The full path is given as the name and no folder is passed, which Init takes as well.
  gen.Init(false, (dir / "Stock.pdf").string());
  gen.SetRunAfter(true);
  // Up to 10 pages go into a file, so 25 pages make files of 10, 10 and 5. The chunk size of 3
  // does not divide 10, so a file has to end with a smaller chunk: 3 + 3 + 3 + 1.
  const PdfRunResult r = gen.GeneratePDF(pages, false, 3, 10);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files[0], dir / "Stock_1.pdf");
  EXPECT_EQ(r.files[2], dir / "Stock_3.pdf");
  EXPECT_EQ(test::PdfPages(dir / "Stock_1.pdf"), 10);
  EXPECT_EQ(test::PdfPages(dir / "Stock_2.pdf"), 10);
  EXPECT_EQ(test::PdfPages(dir / "Stock_3.pdf"), 5);
  // Page 25 of the report is page 5 of the third file, since the first two hold 20 pages.
  EXPECT_NE(test::PdfText(dir / "Stock_3.pdf", 5).find("Page 25 line"), std::string::npos);
  // Opening was asked for, but a split run opens none of its files. The name without a number is
  // not written either.
  EXPECT_TRUE(opened.calls.empty());
  EXPECT_FALSE(fs::exists(dir / "Stock.pdf"));

  // Twelve files are numbered with two digits; a second run appends to the generated list.
  const auto more = test::WritePages(dir / "", Report(12));
  // One page to a file makes twelve files, so the numbers are padded to the width of the largest,
  // 01 to 12.
  const PdfRunResult r2 = gen.GeneratePDF(more, false, 0, 1);
  ASSERT_TRUE(r2.ok()) << r2.message;
  EXPECT_EQ(r2.files.front(), dir / "Stock_01.pdf");
  EXPECT_EQ(r2.files.back(), dir / "Stock_12.pdf");
  // The list holds the 3 files of the first run and the 12 of this one, while r2.files has only
  // its own.
  EXPECT_EQ(gen.generatedFiles().size(), 15u);
}

TEST(PdfGeneration, NothingToDoAndFailuresAreReported) {
  test::EnsureApp();
  TempFolder dir;
  const auto pages = test::WritePages(dir.path(), Report(3));
  PdfReportGenerator gen;
  Opened opened;
  gen.SetOpener(opened.Recorder());
  gen.Init(false, "", dir.path().string());
  // A missing name and an empty page list both end as kNothing, which is a status apart from an
  // error. The window is asked for, but no services for one are set up here.
  EXPECT_EQ(gen.GeneratePDF(pages, true).status, PdfRunStatus::kNothing);  // no name: no window
  gen.SetFileName("r");
  EXPECT_EQ(gen.GeneratePDF({}, true).status, PdfRunStatus::kNothing);

  // A stale file of an earlier run is neither reported nor opened when this run fails.
  std::ofstream(dir / "r.pdf") << "old";
  // Opening is switched on so that the empty list of calls below means something: the old r.pdf
  // exists and could have been opened by mistake.
  gen.SetRunAfter(true);
  // The page stays a recognisable page file and only its units per inch become 0, a scale no size
  // can be worked out from. That makes it an error for the run, unlike the file below that is no
  // page at all.
  std::string bytes = report::EncodePage(test::MakePage(8500, 11000, {"x"}));
  bytes[10] = bytes[11] = '\0';  // 0 units per inch
  std::ofstream(pages[1], std::ios::binary | std::ios::trunc) << bytes;
  fs::create_directory(dir / "tmp");
  PdfRunResult r;
  {
    // Limited to this block, so that TMPDIR has its old value again for the run further down.
    ScopedTmpDir tmp(dir / "tmp");
    // One page to a chunk, so page 1 has been finished as a work file by the time page 2 fails.
    r = gen.GeneratePDF(pages, false, 1, 0);
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));  // the chunk of page 1 is gone too
  EXPECT_EQ(r.status, PdfRunStatus::kError);
  // The message has to name the page, counted from 1, and the reason, so that the user can find
  // the cause.
  EXPECT_NE(r.message.find("page 2"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("0 units per inch"), std::string::npos) << r.message;
  EXPECT_TRUE(r.files.empty());
  EXPECT_TRUE(opened.calls.empty());

  // A page that is not a page file at all is left out; the others make the PDF.
  std::ofstream(pages[1], std::ios::binary | std::ios::trunc) << "not a page";
  // This run succeeds with 2 of 3 pages, so a caller that needs the whole report has to look at
  // skippedPages as well as at ok().
  const PdfRunResult skipped = gen.GeneratePDF(pages, false);
  ASSERT_TRUE(skipped.ok()) << skipped.message;
  EXPECT_EQ(skipped.skippedPages, std::vector<int>{2});
  EXPECT_EQ(test::PdfPages(dir / "r.pdf"), 2);
}

TEST(PdfGeneration, ResultIsStickyWhenALaterFileFails) {
  test::EnsureApp();
  TempFolder dir;
  const auto pages = test::WritePages(dir.path(), Report(3));
  PdfReportGenerator gen;
  Opened opened;
  gen.SetOpener(opened.Recorder());
  gen.Init(false, (dir / "x.pdf").string());
  // Names given here are used in turn for the split files, in place of numbered ones. The folder
  // "missing" does not exist, so with one page to a file the second file cannot be written.
  gen.outputFileNames = {(dir / "a.pdf").string(), (dir / "missing" / "b.pdf").string(),
                         (dir / "c.pdf").string()};
  const PdfRunResult r = gen.GeneratePDF(pages, false, 0, 1);
  EXPECT_EQ(r.status, PdfRunStatus::kError);
  EXPECT_NE(r.message.find("b.pdf"), std::string::npos) << r.message;
  // The file finished before the failure stays on disk and is still reported. The run stops at the
  // failing one, so c.pdf is never begun.
  EXPECT_EQ(r.files, std::vector<fs::path>{dir / "a.pdf"});
  EXPECT_FALSE(fs::exists(dir / "c.pdf"));
}

// Drives the status window with scripts in four runs: to the end, cancelled by the user, with the
// default time slice, and closed with the program. A script has to be queued before GeneratePDF,
// which returns only once the window has closed.
TEST(PdfGeneration, StatusWindowShowsProgressAndCancelStopsTheRun) {
  test::EnsureApp();
  TempFolder dir;
  fs::create_directory(dir / "tmp");
  ScopedTmpDir tmp(dir / "tmp");
  const auto pages = test::WritePages(dir.path(), Report(4));
  ui::BasicEnvironment env;
  {
    // The whole run through the window, one page a tick (no slice of time): one tick per page and
    // one to finish the batch.
    ui::ScriptDriver driver;
    // Puts the driver in place of the real window services for this block only, so each run starts
    // with a script of its own.
    ui::ScopedServices use({&env, &driver, &driver});
    PdfReportGenerator gen;
    gen.statusSlice = std::chrono::milliseconds(0);
    gen.Init(false, "windowed", dir.path().string());
    std::string status;
    // Two ticks add two pages, so the status read at this point is "Page 2 of 4".
    driver.In(PdfReportGenerator::kStatusWindow).Timer().Timer().Do([&](ui::Window& w) {
      status = w.Ctl("?Status").text + " | " + w.Ctl("?Message").text;
    });
    // The remaining three ticks add pages 3 and 4 and finish the batch, which closes the window as
    // completed.
    driver.Timer().Timer().Timer().ExpectClose(ui::response::kCompleted);
    const PdfRunResult r = gen.GeneratePDF(pages, true);
    // A step left over means that the window closed sooner than the script expected; the remaining
    // steps are printed.
    EXPECT_TRUE(driver.Finished()) << driver.Remaining();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(status, "Page 2 of 4 | Generating PDF: windowed");
    EXPECT_EQ(test::PdfPages(dir / "windowed.pdf"), 4);
  }
  {
    // Cancel answered No goes on; Yes stops: no output, nothing left in the temporary folder.
    ui::ScriptDriver driver;
    ui::ScopedServices use({&env, &driver, &driver});
    PdfReportGenerator gen;
    gen.statusSlice = std::chrono::milliseconds(0);
    Opened opened;
    gen.SetOpener(opened.Recorder());
    gen.Init(false, "cancelled", dir.path().string());
    gen.SetRunAfter(true);
    // One page is added before the first Cancel and another after the answer No, which proves that
    // the run went on. The second Cancel is answered Yes.
    driver.In(PdfReportGenerator::kStatusWindow)
        .Timer()
        .Press("?Cancel")
        .Answer("&No")
        .Timer()
        .Press("?Cancel");
    driver.Answer("&Yes").ExpectClose(ui::response::kCancelled);
    // With one page to a chunk there are finished work files when the run is cancelled, so the
    // empty temporary folder below shows that they are removed too.
    const PdfRunResult r = gen.GeneratePDF(pages, true, 1, 0);
    EXPECT_TRUE(driver.Finished()) << driver.Remaining();
    EXPECT_EQ(r.status, PdfRunStatus::kCancelled);
    EXPECT_FALSE(fs::exists(dir / "cancelled.pdf"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_TRUE(opened.calls.empty());
    // Each press of Cancel asks once, so the two presses make two questions.
    ASSERT_EQ(driver.messages().size(), 2u);
    EXPECT_EQ(driver.messages()[0].request.text, "Do you wish to Cancel the PDF Generation?");
    EXPECT_EQ(driver.messages()[0].request.title, "Cancel PDF?");
    EXPECT_EQ(driver.messages()[0].request.defaultButton, 2);
  }
  {
    // With the default slice of time a tick adds many pages (a page takes far less than the
    // slice), the window looking at its events between slices.
    const std::vector<fs::path> many(400, pages.front());
    // The page list names one small page file 400 times, enough that a single slice is not likely
    // to get through all of it.
    ui::ScriptDriver driver;
    ui::ScopedServices use({&env, &driver, &driver});
    PdfReportGenerator gen;
    gen.Init(false, "sliced", dir.path().string());
    int afterOneTick = 0;
    driver.In(PdfReportGenerator::kStatusWindow).Timer().Do([&](ui::Window& w) {
      // Skips the 5 characters of "Page " and lets stoi stop at the next blank, so "Page 12 of
      // 400" gives 12.
      afterOneTick = std::stoi(w.Ctl("?Status").text.substr(5));  // "Page n of 400"
    });
    // Keeps the timer going until the window closes, since the number of ticks depends on the
    // speed of the machine.
    driver.Ticking(PdfReportGenerator::kStatusWindow);
    const PdfRunResult r = gen.GeneratePDF(many, true);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(test::PdfPages(dir / "sliced.pdf"), 400);
    // Only the lower bound is checked, for the same reason: two pages in one tick already prove
    // that a tick is not limited to one.
    EXPECT_GE(afterOneTick, 2);
  }
  {
    // The program closing down stops the run; it is not reported as written.
    ui::ScriptDriver driver;
    ui::ScopedServices use({&env, &driver, &driver});
    PdfReportGenerator gen;
    gen.statusSlice = std::chrono::milliseconds(0);
    gen.Init(false, "closing", dir.path().string());
    // Closing down asks no question: the script has no answer in it, and the window must still
    // close as cancelled after its first page.
    driver.In(PdfReportGenerator::kStatusWindow).Timer().CloseDown().ExpectClose(ui::response::kCancelled);
    const PdfRunResult r = gen.GeneratePDF(pages, true);
    EXPECT_EQ(r.status, PdfRunStatus::kCancelled);
    EXPECT_FALSE(fs::exists(dir / "closing.pdf"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

}  // namespace
}  // namespace plr::in::pdf

namespace plr::in::pdf {
namespace {

// Checks that what is set on the generator ends up in the file, in three runs: settings with a
// watermark and a signature, settings alone, and encryption.
TEST(PdfGeneration, FinalSettingsEncryptionAndSignatureReachTheFile) {
  test::EnsureApp();
  TempFolder dir;
  const auto pages = test::WritePages(dir.path(), Report(3));
  const auto cert = dir / "cert.pem", key = dir / "key.pem";
  const auto made =
      test::RunTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-keyout", key.string(), "-out",
                                cert.string(), "-days", "2", "-nodes", "-subj", "/CN=Report Signer"});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  {
    PdfReportGenerator gen;
    gen.Init(false, "settings", dir.path().string());
    gen.SetTitle("Stock Status");
    gen.SetAuthor("Warehouse");
    // The hexadecimal digits of 0x17 are the major and minor version, so pdfinfo has to report
    // 1.7.
    gen.SetVersion(0x17, 1);
    gen.SetPageLayout(2);
    gen.SetViewerPreferences(16);
    Watermark wm;
    wm.nameText = "DRAFTCOPY";
    gen.watermarks().watermarks.push_back(wm);
    // Source 1 signs with separate certificate and key files, the pair made by openssl above.
    gen.signature.source = 1;
    gen.signature.certificateFile = cert;
    gen.signature.keyFile = key;
    // Three pages in chunks of two give two parts, so the checks below also show that the
    // watermark is on the pages of both and that the signature holds for the joined file.
    const PdfRunResult r = gen.GeneratePDF(pages, false, 2, 0);
    ASSERT_TRUE(r.ok()) << r.message;
    const fs::path out = dir / "settings.pdf";
    EXPECT_EQ(test::PdfInfoField(out, "Title"), "Stock Status");
    EXPECT_EQ(test::PdfInfoField(out, "Author"), "Warehouse");
    EXPECT_EQ(test::PdfInfoField(out, "PDF version"), "1.7");
    for (int p = 1; p <= 3; ++p) EXPECT_NE(test::PdfText(out, p).find("DRAFTCOPY"), std::string::npos) << p;
    const std::string json = test::RunTool("qpdf", {"--json=2", "--json-key=qpdf", out.string()}).out;
    EXPECT_NE(json.find("\"/PageLayout\": \"/OneColumn\""), std::string::npos);
    EXPECT_NE(json.find("\"/CenterWindow\": true"), std::string::npos);
    const std::string sig = test::RunTool("pdfsig", {out.string()}).out;
    EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
  }
  {
    // Document information and viewer settings alone are written with the pages (no editor pass).
    PdfReportGenerator gen;
    gen.Init(false, "plain", dir.path().string());
    gen.SetTitle("Stock Status");
    gen.SetCreator("plrin");
    gen.SetVersion(0x17, 1);
    gen.SetPageMode(2);
    ASSERT_TRUE(gen.GeneratePDF(pages, false, 0, 0).ok());
    const fs::path out = dir / "plain.pdf";
    EXPECT_EQ(test::PdfInfoField(out, "Title"), "Stock Status");
    EXPECT_EQ(test::PdfInfoField(out, "Creator"), "plrin");
    EXPECT_EQ(test::PdfInfoField(out, "PDF version"), "1.7");
    const std::string json = test::RunTool("qpdf", {"--json=2", "--json-key=qpdf", out.string()}).out;
    EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
    EXPECT_TRUE(test::QpdfCheck(out));
  }
  {
    PdfReportGenerator gen;
    gen.Init(false, "locked", dir.path().string());
    gen.SetSecurity(kAes256, 0);
    // Passwords are handed to the single run through a pointer and are not part of the generator's
    // settings.
    PdfSecrets secrets;
    secrets.ownerPassword = "owner secret";
    secrets.userPassword = "reader";
    ASSERT_TRUE(gen.GeneratePDF(pages, false, 0, 0, &secrets).ok());
    // Without a password the file cannot be opened, which the helper reports as -1; the reader's
    // password gives all 3 pages.
    EXPECT_EQ(test::PdfPages(dir / "locked.pdf"), -1);
    EXPECT_EQ(test::PdfPages(dir / "locked.pdf", "reader"), 3);
    // A password the encryption cannot take fails the run; nothing is written unencrypted.
    secrets.userPassword = std::string(200, 'p');
    gen.SetFileName("locked2");
    // The password has 200 characters, more than the 127 that AES-256 takes. The run has to end in
    // an error, because going on without encryption would leave a readable file where a locked one
    // was asked for.
    const PdfRunResult r = gen.GeneratePDF(pages, false, 0, 0, &secrets);
    EXPECT_EQ(r.status, PdfRunStatus::kError);
    EXPECT_NE(r.message.find("password"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir / "locked2.pdf"));
  }
}

// The limits put on documents from outside (20,000 pages) never refuse the run's own pages: a
// report longer than that is written whole, here through the editor (encrypted), in one file; the
// same file read as a document from outside is refused.
TEST(PdfGeneration, AReportLongerThanTheLimitsOfOutsideDocumentsIsWritten) {
  test::EnsureApp();
  TempFolder dir;
  const auto page = test::WritePages(dir.path(), Report(1)).front();
  // One page more than the limit of 20000. The list repeats a single page file, so the test does
  // not have to write 20001 of them.
  const std::vector<fs::path> pages(20001, page);
  PdfReportGenerator gen;
  gen.Init(false, "long", dir.path().string());
  gen.SetTitle("Inventory History Listing");
  gen.SetSecurity(kAes256, 0);
  PdfSecrets secrets;
  // Only the owner password is set. The file is encrypted but opens without a password, which lets
  // the tools and the second editor below read it.
  secrets.ownerPassword = "owner secret";
  const PdfRunResult r = gen.GeneratePDF(pages, false, 0, 0, &secrets);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(test::PdfPages(r.files.front()), 20001);
  EXPECT_EQ(test::PdfInfoField(r.files.front(), "Title"), "Inventory History Listing");
  PdfEditor outside;
  outside.Init();
  EXPECT_EQ(outside.ReadDocument(false, r.files.front().string()), kFailed);
  // The reason must be the page count, which shows that the encryption was not what stopped the
  // read.
  EXPECT_NE(outside.LastMessage().find("20000 pages"), std::string::npos) << outside.LastMessage();
}

// The same report written with one thread making its pages and with several is the same file, byte
// for byte (but its creation time): pages in files and packed, pages that bring a new size, letters
// from 128 on and ideographs part way, a landscape page.
TEST(PdfGeneration, TheFileIsTheSameBytesWhateverThePageThreads) {
  test::EnsureApp();
  TempFolder dir;
  std::vector<report::PagePicture> pictures = Report(150);
  // Index 40 is page 41. It brings a new page size and accented letters in the middle of the run;
  // index 77 does the same with ideographs on page 78.
  pictures[40] = test::MakePage(11000, 8500, {"Wide landscape columns", "Gr\u00fc\u00dfe caf\u00e9"}, 41);
  pictures[77] = test::MakePage(8500, 11000, {"\u5e93\u5b58\u62a5\u544a 12.50"}, 78);
  // Changes eight pages, 100, 107 and so on to 149 by index, so that a new font size turns up
  // again and again among pages that may be made on different threads.
  for (std::size_t i = 100; i < pictures.size(); i += 7) {
    for (auto& element : pictures[i].elements) {
      if (auto* text = std::get_if<report::TextRun>(&element)) text->fontSize = 11;
    }
  }
  // The setting is static and shared by the whole process, so it is kept here and put back once
  // the pages are written; later tests would otherwise run with 60.
  const int filePages = report::RunFolder::FilePages();
  // With 150 pages and a limit of 60, the run passes the limit and holds both kinds of page.
  report::RunFolder::SetFilePages(60);
  report::RunFolder run(dir.path());
  std::vector<fs::path> pages;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    pages.push_back(run.KeepPage(static_cast<int>(i) + 1, report::EncodePage(pictures[i])));
  report::RunFolder::SetFilePages(filePages);

  auto write = [&](int threads) {
    PdfReportGenerator gen;
    gen.Init(false, "threads-" + std::to_string(threads), dir.path().string());
    // No threads: the short batch as it is, made by the writer alone; else on the threads asked for.
    gen.pageThreads = std::max(1, threads);
    // A batch of 150 pages counts as short against 1000 and stays with the writer. With 0 no batch
    // is short, so the threads are used even for few pages.
    gen.shortBatchPages = threads == 0 ? 1000 : 0;
    const PdfRunResult r = gen.GeneratePDF(pages, false);
    // This function returns a value, so the fatal ASSERT forms cannot be used inside it.
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(test::PdfPages(dir / ("threads-" + std::to_string(threads) + ".pdf")), 150);
    std::ifstream in(dir / ("threads-" + std::to_string(threads) + ".pdf"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Takes out the creation time, 14 digits from year to second, which would differ between runs
    // that start in different seconds.
    return std::regex_replace(bytes.str(), std::regex(R"(/CreationDate \(D:\d{14}Z\))"), "");
  };
  const std::string one = write(1);
  // Makes sure that the reference file has its ideographs, since the comparison alone would also
  // pass if every run lost them in the same way.
  EXPECT_NE(test::PdfText(dir / "threads-1.pdf", 78).find("\u5e93\u5b58\u62a5\u544a"), std::string::npos);
  // Compares with == inside EXPECT_TRUE, so that a difference prints the thread count and not the
  // bytes of two whole PDFs.
  for (int threads : {0, 2, 8}) EXPECT_TRUE(write(threads) == one) << threads << " threads";
}

}  // namespace
}  // namespace plr::in::pdf
