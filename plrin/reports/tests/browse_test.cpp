// The valuation family's saved-limits browse and limits form through the scripted driver.
#include "platform/data/db.h"
#include "platform/data/file_manager.h"
#include "platform/ui/window.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;

// Runs whole sessions of the saved-limits browse against a prepared script. A test first stores
// its users, items and sets, then queues the steps for each window in the order in which the
// windows come up, naming the browse again whenever a form or a progress window has gone. Only the
// call of Browse() plays that queue. What exists only during the session, such as the state of
// controls, is checked inside Do steps, while records, globals and printed jobs are mostly checked
// after Browse() returns.
class BrowseTest : public ReportsTest {
 protected:
  // The response is zeroed first, so that a value left by an earlier session cannot pass for this
  // one's. A script with steps left over fails the test and prints them: the browse ended before
  // reaching them.
  void Browse() {
    pd::GLOBALRESPONSE = 0;
    BrowseINValuationLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  // Gives an empty text when no message was shown, because back() on an empty list is undefined.
  std::string LastMessage() const {
    return driver_.messages().empty() ? "" : driver_.messages().back().request.text;
  }
};

// Starts with one set, adds a second through the form, is refused the deletion of the first and
// deletes the second.
TEST_F(BrowseTest, AddChangeAndDeleteThroughTheForm) {
  AddUser("BOB");
  AddItem("BOLT", "Hex bolt", 1.0);
  AddSet("Bob's locked", {}, "BOB", 1);
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Inventory Valuation Report"); })
      .Press("?Insert");
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Adding a Valuation Report  (New)");
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:POFrom")));  // range off: its fields are disabled
      })
      .Type("?POL:ReportTitle", "Year end")
      .Press("?POL:SelectedPONumbers")
      .Type("?POL:POFrom", "BOLT")
      .Focus("?POL:POTo")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?POL:POTo").screen, "BOLT"); })  // an empty To takes From
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window& w) {
        // The rows stand in title order, and the row numbers used below count from 1 in that
        // order: row 1 is the locked set, row 2 the new one.
        EXPECT_EQ(Titles(w), (std::vector<std::string>{"Bob's locked", "Year end"}));
      })
      // Another known user's locked set is not deleted.
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer("&OK")
      .Do([this](ui::Window& w) {
        EXPECT_EQ(LastMessage(), "This report is locked and can only be modified or deleted by user BOB.");
        EXPECT_EQ(Titles(w).size(), 2u);
      })
      .SelectRow("?Browse:1", 2)
      .Press("?Delete")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(Titles(w), (std::vector<std::string>{"Bob's locked"})); })
      .Press("?Close")
      .ExpectClose(1);
  Browse();
  // Browse() had set this to 0, so the 1 comes from the session itself.
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  // One set to begin with, plus one added, minus one deleted leaves the locked one.
  EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), 1);
}

// The form of a set locked by another user can be opened and left with OK, but it closes with 2,
// the response that Cancel gives elsewhere, and not with the 1 of a saved form.
TEST_F(BrowseTest, LockedSetOfAnotherUserOpensAsViewPlusPrint) {
  AddUser("BOB");
  const std::uint32_t id = AddSet("Bob's locked", {}, "BOB", 1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) {
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:ReportTitle")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:UserID")));  // nor can the owner be handed on
        EXPECT_EQ(w.Screen(w.Id("?POL:UserID")), "BOB");
      })
      .Press("?OK")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(id, set));
  // Saving a set stamps this date, as the Load Defaults test shows, so a blank date tells that OK
  // saved nothing.
  EXPECT_EQ(set.ModifyDate, core::Date{});  // nothing was written
}

TEST_F(BrowseTest, DuplicateFavouritesAndFavouriteMode) {
  const std::uint32_t id = AddSet("Monthly", [](pd::POLIMITSRecord& s) { s.POFrom = "BOLT"; });
  // One list row belongs to the original set. A copy that took it along would raise the count at
  // the end to 2.
  AddListRow(id, "BOLT");
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Favorite").text, "Add to Favorite Reports");
        EXPECT_EQ(w.Ctl("?Favorite").tip, "Add to Favorite Reports");
      })
      .Press("?Duplicate")  // nothing highlighted yet after the list opened? the first row is
      .Do([](ui::Window& w) {
        // The copy sorts before its original, so from here on the original is row 2, which is the
        // row chosen for the favourites below.
        EXPECT_EQ(Titles(w), (std::vector<std::string>{"Copy of Monthly", "Monthly"}));
      })
      // The field navigator is off in the browse: Right and Left stay in the list (Enter changes the
      // highlighted set, as in every list).
      .KeyOn("?Browse:1", "Right")
      .Key("Left")
      .Do([](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id("?Browse:1")); })
      .SelectRow("?Browse:1", 2)
      .Press("?Favorite")
      .Answer(1)
      .Press("?Favorite")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastMessage(), "This report has already been added to your Favorite Report list.");
      })
      .Press("?Close")
      .ExpectClose(1);
  Browse();
  // Favorite was pressed twice on the same set; the second press brought only the message and no
  // second row.
  EXPECT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 1);
  // The valuation's copy takes none of the set's list rows.
  EXPECT_EQ(Count<pd::LIMLISTRecord>(pd::LIMLISTSchema()), 1);

  // Favourite mode: the one set, without Add, Delete and Add to Favorites; the value is cleared.
  pd::GLOBALREPORTLIMIT = static_cast<std::int32_t>(id);
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window& w) {
        // The copy made in the first session is still on file, so a list of one title shows that
        // the set was picked by its id.
        EXPECT_EQ(Titles(w), (std::vector<std::string>{"Monthly"}));
        EXPECT_TRUE(w.Ctl("?Insert").hidden);
        EXPECT_TRUE(w.Ctl("?Delete").hidden);
        EXPECT_TRUE(w.Ctl("?Favorite").hidden);
      })
      .Press("?Close")
      .ExpectClose(1);
  Browse();
  // Were the id still there, the next opening of the browse would again be confined to this one
  // set.
  EXPECT_EQ(pd::GLOBALREPORTLIMIT, 0);
}

// With preview off the report goes straight to the printer, so no preview window is scripted. One
// job must come out, and the option must still be 0 afterwards.
TEST_F(BrowseTest, PrintFromTheBrowseKeepsThePreviewOption) {
  StandardStock();
  pd::GLO.PRINTPREVIEW = 0;
  AddSet("Monthly");
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Print");
  driver_.In("ReportProgress").Timer();
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  EXPECT_EQ(desktop_.printed().size(), 1u);
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 0);
}

// Both passes work on the same file. The first leaves its set there, so the second starts with one
// set on file and must end with one.
TEST_F(BrowseTest, SaveAndPrintOnANewSetWritesItOnceOrNotAtAll) {
  StandardStock();
  pd::GLO.PRINTPREVIEW = 0;
  for (const char* closing : {"?OK", "?Cancel"}) {
    // Names the closing button in any failure, since both passes run the same lines.
    SCOPED_TRACE(closing);
    driver_.In("SavedLimitsBrowse").Press("?Insert");
    driver_.In("UpdateINValuationLimits").Type("?POL:ReportTitle", "Printed at once").Press("?SavePrint");
    driver_.In("ReportProgress").Timer();
    // The button's name is made a std::string because comparing two char pointers would compare
    // addresses and not the text. OK is expected to close the form with 1, Cancel with 2.
    driver_.In("UpdateINValuationLimits").Press(closing).ExpectClose(std::string(closing) == "?OK" ? 1 : 2);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    Browse();
  }
  // OK kept the printed set (once); Cancel took the one it had printed away again.
  EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), 1);
  // Both passes print, so cancelling afterwards takes back the saved set but not the printed job.
  EXPECT_EQ(desktop_.printed().size(), 2u);
}

// An item that is not in the item file opens the item lookup; cancelling it keeps the focus there.
TEST_F(BrowseTest, UnknownItemOpensTheLookup) {
  AddItem("BOLT", "Hex bolt", 1.0);
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  // The range must be switched on first, because the From field is disabled while it is off.
  driver_.In("UpdateINValuationLimits").Press("?POL:SelectedPONumbers").Type("?POL:POFrom", "NOSUCH");
  driver_.In("BrowseINMaster").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id("?POL:POFrom")); })
      .KeyOn("?POL:POFrom", "F2Key");
  // This time the lookup was opened by key and not by a failed entry. Selecting the row closes it
  // with 1, and the form then shows the chosen item.
  driver_.In("BrowseINMaster").SelectRow("?Browse:1", 1).Press("?Select:2").ExpectClose(1);
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?POL:POFrom").screen, "BOLT"); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  // The form was cancelled, so even a valid item brought back from the lookup leaves no set
  // behind.
  EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), 0);
}

TEST_F(BrowseTest, TitleCaseMenuStoresTheChoice) {
  // Runs before the form opens, and the title field is then expected to start out capitalised.
  siblings::GETCASE("CAPReportTitle");
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.Ctl("?POL:ReportTitle").capitalise); })
      .KeyOn("?POL:ReportTitle", "CtrlMouseLeft")
      .ChoosePopup(3)
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.Ctl("?POL:ReportTitle").capitalise);
        // The menu's choice adds upper case to the capitalising that was already on; it does not
        // replace it.
        EXPECT_TRUE(w.Ctl("?POL:ReportTitle").upper);
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  ASSERT_EQ(driver_.popups().size(), 1u);
  // The form was cancelled, yet the choice is still there: it is kept apart from the set being
  // edited.
  EXPECT_EQ(siblings::GETCASE("000ReportTitle"), "UPR");
  EXPECT_TRUE(pd::PDFFILENAME.IsBlank());  // the menu is never built in a shared value
}

// The set is given values that differ from the defaults, so each field checked at the end shows
// whether loading reset it or left it alone.
TEST_F(BrowseTest, LoadDefaultsKeepsIdAndTitle) {
  const std::string title(40, 'V');
  // The set is locked, but its owner is ADM, the user the tests run as, so the form opens for
  // changes and OK saves.
  const std::uint32_t id = AddSet(
      title,
      [](pd::POLIMITSRecord& s) {
        s.SelectedPONumbers = 1;
        s.POFrom = "BOLT";
        s.PartiallyReconciled = 1;
        s.Orientation = "L";
      },
      "ADM", 1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINValuationLimits")
      .Press("?LoadDefaults")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?POL:POFrom"))); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(id, set));
  EXPECT_EQ(set.ReportTitle.str(), title);
  // The set was stored locked, so loading the defaults also takes the lock off.
  EXPECT_EQ(set.Locked, 0);
  EXPECT_EQ(set.SelectedPONumbers, 0);
  EXPECT_TRUE(set.POFrom.IsBlank());
  EXPECT_EQ(set.PartiallyReconciled, 0);
  EXPECT_TRUE(set.Orientation.IsBlank());  // prints portrait
  EXPECT_EQ(set.Report.str(), "IN Value");
  EXPECT_EQ(set.ModifyDate, core::MakeDate(3, 14, 2025));
  // Stops the test here if no message was shown, since front() on an empty list is undefined.
  ASSERT_FALSE(driver_.messages().empty());
  EXPECT_EQ(driver_.messages().front().request.title, "Confirm Loading Default Limits");
  EXPECT_EQ(driver_.messages().front().request.icon, ui::MessageIcon::kQuestion);
}

// The owner drop list lists the users and stores the chosen one; the category combos list only the
// item categories in key order and store a chosen or a typed value; the file buffers the lists read
// through are left as they were.
TEST_F(BrowseTest, OwnerDropListAndCategoryCombos) {
  // The users are added out of order, so the sorted list expected below cannot come from the order
  // of entry.
  AddUser("CAT");
  AddUser("BOB");
  // The categories are out of order too, and one row belongs to another list, INM Unit. The combos
  // must sort the former and leave out the latter.
  for (const auto& [list, value] :
       std::vector<std::pair<std::string, std::string>>{{"INM Category", "VALVES"},
                                                        {"INM Unit", "EACH"},
                                                        {"INM Category", "FITTINGS"},
                                                        {"INM Category", "PIPE"}}) {
    pd::DROPLISTRecord row;
    data::FileManager f(pd::DROPLISTSchema(), row);
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    row.FieldName = list;
    row.StringVal = value;
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  // Collects the first cell of each row in a control's list. The control must have a list, as the
  // pointer is used unchecked.
  auto items = [](ui::Window& w, const char* control) {
    std::vector<std::string> out;
    const ui::Control& c = w.Ctl(control);
    for (int i = 0; i < c.list->RowCount(); ++i) out.push_back(c.list->Row(i).cells.at(0).text);
    return out;
  };
  // The shared user and drop-list buffers get known contents, ADM and blank. The same contents are
  // expected again after the lists have been read.
  pd::USR = {};
  pd::USR.UserID = "ADM";
  pd::DPL = {};
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINValuationLimits")
      .Do([&](ui::Window& w) {
        EXPECT_EQ(items(w, "?POL:UserID"), (std::vector<std::string>{"ADM", "BOB", "CAT"}));
        EXPECT_EQ(w.Screen(w.Id("?POL:UserID")), "ADM");  // a new set is the user's own
        EXPECT_EQ(items(w, "?POL:CatFrom"), (std::vector<std::string>{"FITTINGS", "PIPE", "VALVES"}));
        EXPECT_EQ(items(w, "?POL:CatTo"), items(w, "?POL:CatFrom"));
      })
      .Type("?POL:ReportTitle", "Pipes")
      .Choose("?POL:UserID", "BOB")
      .Press("?POL:SelectedCat")
      .Do([](ui::Window&) { pd::REPORTFILTER = "7"; })
      .Focus("?POL:CatFrom")
      .Do([](ui::Window&) { EXPECT_EQ(pd::REPORTFILTER.str(), "INM Category"); })
      .Choose("?POL:CatFrom", "PIPE")
      .Do([](ui::Window&) { pd::REPORTFILTER = "7"; })
      .Type("?POL:CatTo", "ZINC")  // not a category: kept as typed
      .Do([](ui::Window&) {
        // The filter was set to 7 just before the To category was typed, so finding the list's
        // name shows that this combo sets the filter itself and does not rely on the From combo.
        EXPECT_EQ(pd::REPORTFILTER.str(), "INM Category");
        EXPECT_EQ(pd::POL.UserID.str(), "BOB");
        EXPECT_EQ(pd::POL.CatFrom.str(), "PIPE");
        EXPECT_EQ(pd::USR.UserID.str(), "ADM");
        EXPECT_TRUE(pd::DPL.StringVal.IsBlank());
      })
      .Press("?OK")
      .ExpectClose(1);
  // The history key recalls the category saved last, shown as the combo's item.
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINValuationLimits")
      .Press("?POL:SelectedCat")
      .Focus("?POL:CatFrom")
      .Key(ui::key::kHistory)
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?POL:CatFrom")), "PIPE");
        // Positions count from 1: in FITTINGS, PIPE, VALVES the recalled PIPE is number 2.
        EXPECT_EQ(w.Ctl("?POL:CatFrom").selected, 2);
        EXPECT_EQ(pd::POL.CatFrom.str(), "PIPE");
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  // The set saved in this session is the first one on file, hence id 1.
  ASSERT_TRUE(ReadLimitSet(1, set));
  EXPECT_EQ(set.UserID.str(), "BOB");
  EXPECT_EQ(set.SelectedCat, 1);
  EXPECT_EQ(set.CatFrom.str(), "PIPE");
  EXPECT_EQ(set.CatTo.str(), "ZINC");
}

// An owner who is no longer a user shows and stays as stored; Load Defaults makes the user the owner.
TEST_F(BrowseTest, OwnerNotAmongTheUsersIsKept) {
  // Both sets name an owner who was never added as a user. Their titles sort in this order, so
  // they are rows 1 and 2 below.
  const std::uint32_t kept = AddSet("Old owner", {}, "OLD");
  const std::uint32_t reset = AddSet("Reset owner", {}, "OLD");
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINValuationLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?POL:UserID")), "OLD"); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 2).Press("?Change");
  driver_.In("UpdateINValuationLimits")
      .Press("?LoadDefaults")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?POL:UserID")), "ADM"); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  Browse();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(kept, set));
  EXPECT_EQ(set.UserID.str(), "OLD");
  ASSERT_TRUE(ReadLimitSet(reset, set));
  EXPECT_EQ(set.UserID.str(), "ADM");
}

// With an empty list both Print and Duplicate are refused with a message, and each message needs
// its own answer before the next button can be pressed.
TEST_F(BrowseTest, PrintWithoutSetsAsksForAReportFormat) {
  driver_.In("SavedLimitsBrowse").Press("?Print").Answer(1).Press("?Duplicate").Answer(1).Press("?Close");
  Browse();
  ASSERT_EQ(driver_.messages().size(), 2u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.title, "No Report Format Selected");
}

// A favourite that gets no row id from the file's auto-number is reported as such, and nothing is
// written.
// Open-maximised takes the user's list height only for more than 16 saved sets.
TEST_F(BrowseTest, OpenMaximisedTakesTheListHeightForMoreThanSixteenSets) {
  pd::OPENMAX = 1;
  // The height must differ from the window's designed one, or the two passes could not be told
  // apart.
  pd::MAXHEIGHT = 400;
  int designed = 0;
  // The passes must run in this order, as sets are only added: the first fills the file up to 16,
  // the second adds one more.
  for (int sets : {16, 17}) {
    SCOPED_TRACE(sets);
    while (Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()) < sets) AddSet("Set");
    driver_.In("SavedLimitsBrowse")
        .Do([&](ui::Window& w) {
          if (sets == 16) {
            designed = w.at.height;
            EXPECT_NE(designed, 400);
          } else {
            EXPECT_EQ(w.at.height, 400);
          }
        })
        .Press("?Close")
        .ExpectClose(1);
    // The step above refers to this pass's count by reference, so its session has to run before
    // the loop moves on.
    Browse();
  }
}

TEST_F(BrowseTest, AFavouriteWithoutARowIdSaysSo) {
  AddSet("Monthly");
  ASSERT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 0);
  data::db::Connection* c = data::db::ThreadConnection({"MEMLIMIT", "Reading"});
  ASSERT_NE(c, nullptr);
  // Without its counter row the file has no next number to give, which is what makes adding the
  // favourite fail.
  ASSERT_EQ(c->Exec("DELETE FROM plr_autonumber WHERE tbl = 'MEMLIMIT'"), 0);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Favorite").Answer(1).Press("?Close");
  Browse();
  const std::string said = LastMessage();
  // Looks only for this part of the message and prints the whole text if it is missing.
  EXPECT_NE(said.find(" Autoincrementing MemLimit"), std::string::npos) << said;
  EXPECT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 0);
}

}  // namespace
}  // namespace plr::in::reports::testing
