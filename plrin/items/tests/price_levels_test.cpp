// Price level names edited in place, and the limit set view form the list names as its form.
#include "plrin/items/price_levels.h"
#include "plrin/items/limit_set_view.h"
#include "plrin/items/tests/locations_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

// Checks the list where price levels are named and the read-only form for the same rows. A price
// level is a POLIMITS row whose Report is "PriceLevels", with the level number as text in
// ReportTitle and its name in CatFrom. Tests seed rows with AddLevel, queue a script on driver_,
// open the list through Run and compare what Levels reads back. The form tests build on the same
// helpers but load a row into the shared pd::POL record and call UpdatePOLimits themselves.
class PriceLevelTest : public LocationsTest {
 protected:
  // The row goes in through a record and file manager of its own, so the shared pd::POL record is
  // left as it was. The manager works on the record it was given, which is why the fields can be
  // filled in after it is built.
  void AddLevel(const std::string& title, const std::string& name) {
    pd::POLIMITSRecord row;
    data::FileManager f(pd::POLIMITSSchema(), row);
    row.Report = "PriceLevels";
    row.ReportTitle = title;
    row.CatFrom = name;
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // (title, name) of every price level row in key order.
  std::vector<std::pair<std::string, std::string>> Levels() {
    pd::POLIMITSRecord row;
    data::FileManager f(pd::POLIMITSSchema(), row);
    // Report must be set before SetPrefix, which takes the first field of KeyReport from the
    // record and keeps the reading to price level rows.
    row.Report = "PriceLevels";
    std::vector<std::pair<std::string, std::string>> out;
    // If the range cannot be set, the result is an empty list.
    if (f.SetPrefix("KeyReport", 1) != data::Status::kOk) return out;
    while (f.TryNext() == data::Status::kOk) out.emplace_back(row.ReportTitle.str(), row.CatFrom.str());
    return out;
  }
  // Queue the script before calling this: the list plays it during the call, and any step left
  // over fails the test.
  void Run(int request) {
    pd::GLOBALREQUEST = static_cast<std::uint8_t>(request);
    BrowsePriceLevels();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
};

TEST_F(PriceLevelTest, NamesAreEditedInPlace) {
  AddLevel("1", "Retail");
  driver_.In("BrowsePriceLevels")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Price Level Descriptions"); })
      .Press("?Insert")
      .Type("?Browse:1:EIP:1", "2")
      .Type("?Browse:1:EIP:2", "wholesale customers and contractors list")  // cut at 30
      .Key("EnterKey")
      .SelectRow("?Browse:1", 1)
      .Press("?Change")
      .Type("?Browse:1:EIP:2", "retail counter")
      .Key("EnterKey")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?Browse:1", 1).size(), 2u); })
      .Press("?Close")
      .ExpectClose(1);
  Run(0);
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  // Names are capitalised word by word and cut to 30 characters: "Wholesale Customers And " takes
  // 24, which leaves room for "Contra".
  EXPECT_EQ(Levels(), (std::vector<std::pair<std::string, std::string>>{
                          {"1", "Retail Counter"}, {"2", "Wholesale Customers And Contra"}}));
}

// Levels are whole numbers from 1 to 255 (the item prices' levels), each named once: anything else
// is refused before a row is written.
TEST_F(PriceLevelTest, LevelsOutsideTheRangeOrTakenAreRefused) {
  AddLevel("2", "Wholesale");
  // 0 and 256 lie just outside the range, 99999 is far beyond it, and 2 is in range but already
  // taken.
  for (const char* typed : {"0", "256", "99999", "2"}) {
    SCOPED_TRACE(typed);
    driver_.In("BrowsePriceLevels")
        .Press("?Insert")
        .Type("?Browse:1:EIP:1", typed)
        .Type("?Browse:1:EIP:2", "Trial")
        .Key("EnterKey")
        .Answer(1)
        .Do([this, typed](ui::Window&) {
          // Only the taken level gets the message about an existing description. EscKey then
          // abandons the refused row so that the list can be closed.
          EXPECT_EQ(LastMessage(), std::string(typed) == "2"
                                       ? "Price level 2 already has a description."
                                       : "The price level must be a whole number from 1 to 255.");
        })
        .KeyOn("?Browse:1:EIP:1", "EscKey")
        .Press("?Close")
        .ExpectClose(1);
    Run(0);
  }
  // None of the four attempts left a row behind.
  EXPECT_EQ(Levels(), (std::vector<std::pair<std::string, std::string>>{{"2", "Wholesale"}}));

  // Changing a row may keep its own level; moving it onto another row's level is refused.
  AddLevel("3", "Contractor");
  // The first change keeps level 2 and expects no message, so a row must not be counted as its own
  // duplicate. The second tries to move level 3 onto 2 and is refused.
  driver_.In("BrowsePriceLevels")
      .SelectRow("?Browse:1", 1)
      .Press("?Change")
      .Type("?Browse:1:EIP:2", "Trade")
      .Key("EnterKey")
      .SelectRow("?Browse:1", 2)
      .Press("?Change")
      .Type("?Browse:1:EIP:1", "2")
      .Key("EnterKey")
      .Answer(1)
      .KeyOn("?Browse:1:EIP:1", "EscKey")
      .Press("?Close")
      .ExpectClose(1);
  Run(0);
  EXPECT_EQ(Levels(),
            (std::vector<std::pair<std::string, std::string>>{{"2", "Trade"}, {"3", "Contractor"}}));
}

// The read-only flag leaves the buttons working but answers each press with a message, while
// request 6 disables them outright.
TEST_F(PriceLevelTest, ReadOnlyUsersAndViewRequests) {
  AddLevel("1", "Retail");
  pd::INREADONLY = 1;
  driver_.In("BrowsePriceLevels")
      .Press("?Insert")
      .Answer(1)
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer(1)
      .Press("?Close")
      .ExpectClose(1);
  Run(0);
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(LastTitle(), "Insufficient Access");
  // Cleared again so that the delete at the end of the test can go through.
  pd::INREADONLY = 0;

  driver_.In("BrowsePriceLevels")
      .Do([](ui::Window& w) {
        for (const char* b : {"?Insert", "?Change", "?Delete"}) EXPECT_FALSE(w.IsEnabled(w.Id(b))) << b;
      })
      .Press("?Close")
      .ExpectClose(1);
  Run(6);
  driver_.In("BrowsePriceLevels").Press("?Close").ExpectClose(2);
  // Request 4 asks for a choice, so closing without one answers 2.
  Run(4);
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);

  driver_.In("BrowsePriceLevels")
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer("&Yes")
      .Press("?Close")
      .ExpectClose(1);
  Run(0);
  EXPECT_TRUE(Levels().empty());
}

class LimitSetViewTest : public PriceLevelTest {};

// The three requests that would write are turned away with a message before a window opens,
// leaving both the loaded record and the stored row as they were.
TEST_F(LimitSetViewTest, InsertChangeAndDeleteAreRefusedWithoutTheWindow) {
  AddLevel("1", "Retail");
  const struct {
    int request;
    const char* title;
    const char* text;
  } cases[] = {
      {1, "Insert Not Allowed", "Records cannot be inserted from this form (error 25)."},
      {2, "Change Not Allowed", "Records cannot be changed from this form (error 44)."},
      {3, "Delete Not Allowed", "Records cannot be deleted from this form (error 14)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The record is emptied first so that nothing from the previous case remains; the two key
    // fields are then enough to fetch the row.
    pd::POL = {};
    pd::POL.Report = "PriceLevels";
    pd::POL.ReportTitle = "1";
    ASSERT_EQ(pd::Access.POLIMITS.TryFetch("KeyReportTitle"), data::Status::kOk);
    // The answer is queued without an In block because the message appears with no window open.
    driver_.Answer(1);
    pd::GLOBALREQUEST = static_cast<std::uint8_t>(c.request);
    UpdatePOLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(pd::GLOBALRESPONSE, 2);
    EXPECT_EQ(LastTitle(), c.title);
    EXPECT_EQ(LastMessage(), c.text);
    // The fetched name is still in the shared record, so a refusal does not clear or replace what
    // the caller had loaded.
    EXPECT_EQ(pd::POL.CatFrom, "Retail");
  }
  // No window was opened in any of the three cases.
  EXPECT_TRUE(driver_.opened().empty());
  EXPECT_EQ(Levels(), (std::vector<std::pair<std::string, std::string>>{{"1", "Retail"}}));
}

// The caller loads the row into pd::POL first; the form shows that record. OK is pressed, yet the
// form closes with 2, since viewing completes no change.
TEST_F(LimitSetViewTest, ViewShowsTheRecordReadOnly) {
  AddLevel("1", "Retail");
  pd::POL = {};
  pd::POL.Report = "PriceLevels";
  pd::POL.ReportTitle = "1";
  ASSERT_EQ(pd::Access.POLIMITS.TryFetch("KeyReportTitle"), data::Status::kOk);
  driver_.In("UpdatePOLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Viewing a Cash Register Sale");
        EXPECT_EQ(w.Screen(w.Id("?POL:Report")), "PriceLevels");
        EXPECT_EQ(w.Screen(w.Id("?POL:CatFrom")), "Retail");
        EXPECT_TRUE(w.Ctl("?POL:ReportTitle").readOnly);
        EXPECT_TRUE(w.Ctl("?POL:Locked").readOnly);
        // The three dates stay spin boxes the user can move.
        EXPECT_FALSE(w.Ctl("?POL:ModifyDate").readOnly);
      })
      .Press("?Tab:4")
      .Press("?OK")
      .ExpectClose(2);
  pd::GLOBALREQUEST = 6;
  UpdatePOLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Viewing wrote nothing back to the row.
  EXPECT_EQ(Levels(), (std::vector<std::pair<std::string, std::string>>{{"1", "Retail"}}));
}

}  // namespace
}  // namespace plr::in::testing
