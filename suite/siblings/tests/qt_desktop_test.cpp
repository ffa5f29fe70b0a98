// Printing notes through the Qt desktop: with the preview option on, the pages show in the report
// previewer, whose only output is Print; the printer is asked only when the user prints from it.
#include <optional>
#include <string>

#include "suite/siblings/plrmisc.h"
#include "suite/siblings/qt/qt_desktop.h"
#include "suite/siblings/tests/fixture.h"
#include "testing/qt_application.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;
using plrdata::NOTE;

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

  // Without the preview option the printer is asked at once.
  plrdata::GLO.PRINTPREVIEW = 0;
  driver_.In("LimitPrintNotes").Press("?Print");
  driver_.AnswerPrinter(std::nullopt);
  driver_.In("LimitPrintNotes").Press("?Cancel").ExpectClose(2);
  EXPECT_EQ(Call(LIMITPRINTNOTES), 2);
  int previews = 0;
  for (const std::string& name : driver_.opened()) previews += name == "ReportPreview" ? 1 : 0;
  EXPECT_EQ(previews, 2);
}

}  // namespace
}  // namespace plr::siblings::testing
