// The list editors of a limit set: rows added, changed and deleted under (file, set id, kind), bad
// entries refused, Cancel keeping the file as it was, and a stage holding the rows until its caller
// writes them under the set's id.
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

namespace pd = plr::plrdata;
using pd::Access;

class LimitListsTest : public SiblingsTest {
 protected:
  void SetUp() override {
    SiblingsTest::SetUp();
    Row("POLimits", 7, "ItemID", "B-100", 0);
    Row("POLimits", 7, "VendorID", "", 42);
    Row("POLimits", 8, "ItemID", "OTHER-SET", 0);
    Access.USERDEF.Clear();
    pd::USD.File = "INMaster";
    pd::USD.U3 = "Colour";
    ASSERT_EQ(Access.USERDEF.Insert(), data::Status::kOk);
  }
  static void Row(const char* file, std::uint32_t id, const char* kind, const char* text,
                  std::uint32_t number) {
    Access.LIMLIST.Clear();
    ASSERT_EQ(Access.LIMLIST.TryPrimeRecord(), data::Status::kOk);
    pd::LL.LimitFile = file;
    pd::LL.LimitID = id;
    pd::LL.LimitType = kind;
    pd::LL.StringValue = text;
    pd::LL.NumericValue = number;
    ASSERT_EQ(Access.LIMLIST.Insert(), data::Status::kOk);
  }
  // The rows on file of (file, id, kind): the text, or the number when the text is blank.
  static std::vector<std::string> OnFile(std::uint32_t id, const char* kind) {
    std::vector<std::string> out;
    for (const pd::LIMLISTRecord& r : ReadLimitList("POLimits", id, kind)) {
      const std::string text = core::Clip(r.StringValue.str());
      out.push_back(text.empty() ? std::to_string(r.NumericValue)
                                 : (r.NumericValue ? std::to_string(r.NumericValue) + "=" : "") + text);
    }
    return out;
  }
  static std::vector<std::string> Column(ui::Window& w, std::size_t column) {
    std::vector<std::string> out;
    const ui::ListData* rows = w.Ctl("?List").list;
    for (int r = 0; rows && r < rows->RowCount(); ++r) out.push_back(rows->Row(r).cells[column].text);
    return out;
  }
  std::string LastMessage() const {
    return driver_.messages().empty() ? std::string() : driver_.messages().back().request.text;
  }
};

TEST_F(LimitListsTest, ItemListIsEditedUnderTheSetAndKind) {
  pd::JOBFIELD = "POLimits";
  pd::REPORTFILTER = "ItemID";
  pd::POL = {};
  pd::POL.LimitID = 7;
  driver_.In("UpdateLimList")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"B-100"}));
        EXPECT_EQ(w.Screen(w.Id("?Value")), "B-100");
      })
      .Type("?Value", "  ")
      .Press("?Add")
      .Answer(1)
      .Do([this](ui::Window&) { EXPECT_EQ(LastMessage(), "Enter a value for the list."); })
      .Type("?Value", "B-100")
      .Press("?Add")
      .Answer(1)
      .Do([this](ui::Window&) { EXPECT_EQ(LastMessage(), "This value is already in the list."); })
      .Type("?Value", "A-200")
      .Press("?Add")
      .Type("?Value", "D-400")
      .Press("?Add")
      .SelectRow("?List", 1)
      .Type("?Value", "C-300")
      .Press("?Change")
      .SelectRow("?List", 3)
      .Press("?Delete")
      .Answer(1)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"C-300", "A-200"}));
      })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(UPDATELIMLIST), 1);
  EXPECT_EQ(OnFile(7, "ItemID"), (std::vector<std::string>{"C-300", "A-200"}));
  // The set's other kinds and other sets' rows are untouched.
  EXPECT_EQ(OnFile(7, "VendorID"), (std::vector<std::string>{"42"}));
  EXPECT_EQ(OnFile(8, "ItemID"), (std::vector<std::string>{"OTHER-SET"}));

  // Cancel leaves the file as it was.
  driver_.In("UpdateLimList")
      .SelectRow("?List", 1)
      .Press("?Delete")
      .Answer(1)
      .Press("?Cancel")
      .ExpectClose(2);
  EXPECT_EQ(Call(UPDATELIMLIST), 2);
  EXPECT_EQ(OnFile(7, "ItemID"), (std::vector<std::string>{"C-300", "A-200"}));
}

TEST_F(LimitListsTest, VendorAndCustomerIdsAreNumbers) {
  pd::JOBFIELD = "POLimits";
  pd::REPORTFILTER = "VendorID";
  pd::POL = {};
  pd::POL.LimitID = 7;
  ui::ScriptDriver& d = driver_.In("UpdateLimList");
  d.Do([](ui::Window& w) { EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"42"})); });
  for (const char* bad : {"ABC", "0", "4294967296", "-5"}) {
    d.Type("?Value", bad)
        .Press("?Add")
        .Answer(1)
        .Do(
            [this](ui::Window&) {
              EXPECT_EQ(LastMessage(), "The ID must be a whole number from 1 to 4294967295.");
            },
            bad);
  }
  d.Type("?Value", " 17").Press("?Add").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(UPDATELIMLIST), 1);
  const auto rows = ReadLimitList("POLimits", 7, "VendorID");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].NumericValue, 17u);
  EXPECT_TRUE(rows[1].StringValue.IsBlank());
}

TEST_F(LimitListsTest, UserDefinedTestsTakeAFieldNumberAndAValue) {
  pd::JOBFIELD = "POLimits";
  pd::REPORTFILTER = "INMasterUD";
  pd::DECIMALVARIABLE = core::Decimal(7);
  pd::POL = {};  // the set is named by DECIMALVARIABLE alone
  driver_.In("BrowseLimListUD")
      .Type("?Field", "16")
      .Type("?Value", "RED")
      .Press("?Add")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastMessage(), "The user defined field number must be from 1 to 15.");
      })
      .Type("?Field", "3")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?Prompt")), "Colour"); })
      .Type("?Value", "")
      .Press("?Add")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastMessage(), "Enter the value the user defined field must hold.");
      })
      .Type("?Value", "RED")
      .Press("?Add")
      .Type("?Field", "5")
      .Type("?Value", "BIG")
      .Press("?Add")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"3", "5"}));
        EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"Colour", ""}));
      })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSELIMLISTUD), 1);
  EXPECT_EQ(OnFile(7, "INMasterUD"), (std::vector<std::string>{"3=RED", "5=BIG"}));
}

// A stage keeps the rows off the file until its caller writes them under the set's id; without a
// stage, a set with no id yet cannot have its lists edited.
TEST_F(LimitListsTest, StageHoldsRowsUntilWritten) {
  pd::JOBFIELD = "POLimits";
  pd::REPORTFILTER = "ItemID";
  pd::POL = {};
  driver_.Answer(1);
  EXPECT_EQ(Call(UPDATELIMLIST), 2);
  EXPECT_NE(LastMessage().find("must be saved"), std::string::npos);

  LimitListStage stage;
  {
    ScopedLimitListStage use(stage);
    driver_.In("UpdateLimList").Type("?Value", "NEW-1").Press("?Add").Press("?OK").ExpectClose(1);
    EXPECT_EQ(Call(UPDATELIMLIST), 1);
    // Opened again, the editor shows the staged rows.
    driver_.In("UpdateLimList")
        .Do([](ui::Window& w) { EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"NEW-1"})); })
        .Press("?Cancel")
        .ExpectClose(2);
    EXPECT_EQ(Call(UPDATELIMLIST), 2);
  }
  EXPECT_TRUE(OnFile(0, "ItemID").empty());
  std::string error;
  ASSERT_TRUE(stage.Write(9, &error)) << error;
  EXPECT_EQ(OnFile(9, "ItemID"), (std::vector<std::string>{"NEW-1"}));
  // Written again (Save and Print, then OK), the rows are replaced, not doubled.
  ASSERT_TRUE(stage.Write(9, &error)) << error;
  EXPECT_EQ(OnFile(9, "ItemID"), (std::vector<std::string>{"NEW-1"}));
}

}  // namespace
}  // namespace plr::siblings::testing
