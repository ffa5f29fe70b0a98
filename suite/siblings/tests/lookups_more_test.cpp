// The job cost and equipment lookups: each lists only its owner's rows, opens at the caller's value,
// leaves the chosen row in the file's buffer and answers the select contract; the change order
// lookup answers through TEST, JOBFIELD and REPORTFILTER.
#include "suite/siblings/lookups_more.h"
#include "suite/siblings/plrar.h"
#include "suite/siblings/plrgl.h"
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

namespace pd = plr::plrdata;
using pd::Access;

// Seeds two owners for each kind of dependent row, so that a lookup which ignored its owner would
// list rows the tests do not expect.
class MoreLookupsTest : public SiblingsTest {
 protected:
  void SetUp() override {
    SiblingsTest::SetUp();
    // Inserted in descending id order; a list showing J100 first has therefore sorted the jobs.
    for (auto [id, name] : {std::pair{"J200", "School Addition"}, std::pair{"J100", "Hospital Wing"}}) {
      Access.JCHEADER.Clear();
      pd::JCH.JobID = id;
      pd::JCH.JobName = name;
      ASSERT_EQ(Access.JCHEADER.Insert(), data::Status::kOk);
    }
    // Code 16120M exists under both jobs with different descriptions, so the description tells
    // which job's row a lookup loaded.
    for (auto [job, code, text] :
         {std::tuple{"J100", "16120M", "Wire"}, std::tuple{"J100", "16100L", "Labor"},
          std::tuple{"J200", "16120M", "Other job's wire"}}) {
      Access.JCCOST.Clear();
      pd::JCC.JobID = job;
      pd::JCC.CostCode = code;
      pd::JCC.Description = text;
      // The key is the job id filled to 10 characters, then the code: the 4 characters of "J100"
      // plus 6 blanks come before "16120M". The fixed 6 blanks suit only 4-character job ids.
      pd::JCC.RecordID = std::string(job) + "      " + code;
      ASSERT_EQ(Access.JCCOST.Insert(), data::Status::kOk);
    }
    // Line ids 11 and 12 run against the order of their cost codes, so a list ordered by line id
    // would differ from one ordered by code.
    AddChangeOrder("J100", 1, "CO-1", "Extra outlets", {{11, "16120M"}, {12, "16100L"}});
    AddChangeOrder("J200", 2, "CO-9", "Other job", {{21, "16120M"}});
    for (auto [id, text] : {std::pair{"TRK7", "Bucket Truck"}, std::pair{"GEN2", "Generator"}}) {
      Access.EQHEADER.Clear();
      pd::EQH.EquipmentID = id;
      pd::EQH.Description = text;
      ASSERT_EQ(Access.EQHEADER.Insert(), data::Status::kOk);
    }
    // These descriptions fill the second column of the equipment cost list; the EQCOST rows below
    // set only ids.
    for (auto [id, text] : {std::pair{"FUEL", "Fuel"}, std::pair{"REPAIR", "Repairs"}}) {
      Access.EQCODE.Clear();
      pd::EQD.CategoryID = id;
      pd::EQD.Description = text;
      ASSERT_EQ(Access.EQCODE.Insert(), data::Status::kOk);
    }
    for (auto [equipment, category] :
         {std::pair{"TRK7", "REPAIR"}, std::pair{"TRK7", "FUEL"}, std::pair{"GEN2", "FUEL"}}) {
      Access.EQCOST.Clear();
      pd::EQC.EquipmentID = equipment;
      pd::EQC.CostCategory = category;
      // Same layout as the job cost key, with the padding computed: "TRK7" gets 10 - 4 = 6 blanks.
      // An id must not exceed 10 characters, because the unsigned subtraction would wrap to a huge
      // count.
      pd::EQC.RecordID =
          std::string(equipment) + std::string(10 - std::string(equipment).size(), ' ') + category;
      ASSERT_EQ(Access.EQCOST.Insert(), data::Status::kOk);
    }
  }
  // Adds a change order header and its lines, joined by COID. ASSERT_EQ returns from the function
  // when it fails, which is why this must return void.
  void AddChangeOrder(const char* job, std::uint32_t id, const char* number, const char* text,
                      std::vector<std::pair<std::uint32_t, const char*>> lines) {
    Access.JCCOH.Clear();
    pd::JCCOH.JobID = job;
    pd::JCCOH.COID = id;
    pd::JCCOH.ChangeOrder = number;
    pd::JCCOH.Description = text;
    ASSERT_EQ(Access.JCCOH.Insert(), data::Status::kOk);
    for (auto [line, code] : lines) {
      Access.JCCOD.Clear();
      pd::JCCOD.COID = id;
      pd::JCCOD.CODID = line;
      pd::JCCOD.CostCode = code;
      ASSERT_EQ(Access.JCCOD.Insert(), data::Status::kOk);
    }
  }
  // Reads one column of the browse as text, top to bottom. Columns count from 1 here while cells
  // count from 0, hence the subtraction; a control without a list gives an empty result.
  static std::vector<std::string> Column(ui::Window& w, int column) {
    std::vector<std::string> out;
    const ui::ListData* rows = w.Ctl("?Browse:1").list;
    for (int r = 0; rows && r < rows->RowCount(); ++r) {
      out.push_back(core::Clip(rows->Row(r).cells[static_cast<std::size_t>(column - 1)].text));
    }
    return out;
  }
};

TEST_F(MoreLookupsTest, JobsAndTheCostCodesOfAJob) {
  // The caller's value goes in the file's buffer before the call. J200 sorts second, so the window
  // must open with row 2 selected.
  pd::JCH.JobID = "J200";
  driver_.In("BrowseJCHeader")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"J100", "J200"}));
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
      })
      .SelectRow("?Browse:1", 1)
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEJCHEADER, 4), 1);
  EXPECT_EQ(pd::JCH.JobID, "J100");
  EXPECT_EQ(pd::JCH.JobName, "Hospital Wing");

  pd::JOBFIELD = "J100";
  // JOBFIELD limits the list to one job and the code in the buffer picks the opening row: within
  // J100, 16120M comes after 16100L and so is row 2.
  pd::JCC.CostCode = "16120M";
  driver_.In("BrowseJCCost")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?Job")), "J100 - Hospital Wing");
        EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"16100L", "16120M"}));
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
      })
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEJCCOST, 4), 1);
  EXPECT_EQ(pd::JCC.JobID, "J100");
  // J200 has a row with the same code, "Other job's wire", so this text proves that the row of
  // J100 was loaded.
  EXPECT_EQ(pd::JCC.Description, "Wire");

  driver_.In("BrowseJCCost").Press("?Close").ExpectClose(2);
  EXPECT_EQ(Call(BROWSEJCCOST, 4), 2);
}

TEST_F(MoreLookupsTest, ChangeOrderLinesOfAJob) {
  pd::JOBFIELD = "J100";
  pd::TEST = 12;
  driver_.In("LookupChangeOrder")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"CO-1", "CO-1"}));
        EXPECT_EQ(Column(w, 3), (std::vector<std::string>{"16100L", "16120M"}));
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 1);
      })
      .SelectRow("?Browse:1", 2)
      .Press("?Select")
      .ExpectClose(1);
  // The return value is not checked, since this lookup answers through the three shared values
  // examined next.
  Call(LOOKUPCHANGEORDER);
  EXPECT_EQ(pd::TEST, 11);
  // JOBFIELD goes in as the job id and comes back as the change order number, so a caller that
  // still needs the job must keep its own copy.
  EXPECT_EQ(pd::JOBFIELD, "CO-1");
  EXPECT_EQ(pd::REPORTFILTER, "16120M");

  // Closing must leave all three shared values alone, so each is given a known value first.
  pd::JOBFIELD = "J200";
  pd::REPORTFILTER = "kept";
  pd::TEST = 0;
  driver_.In("LookupChangeOrder").Press("?Close").ExpectClose(2);
  Call(LOOKUPCHANGEORDER);
  EXPECT_EQ(pd::TEST, 0);
  EXPECT_EQ(pd::JOBFIELD, "J200");
  EXPECT_EQ(pd::REPORTFILTER, "kept");
}

TEST_F(MoreLookupsTest, EquipmentAndItsCostCategories) {
  // GEN2 sorts ahead of TRK7, which makes the caller's unit row 2.
  pd::EQH.EquipmentID = "TRK7";
  driver_.In("BrowseEQHeader")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").selected, 2); })
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEEQHEADER, 4), 1);
  EXPECT_EQ(pd::EQH.Description, "Bucket Truck");

  pd::EQUIPFIELD = "TRK7";
  // TRK7 has FUEL and REPAIR, so REPAIR opens as row 2. The script then types F to move to row 1,
  // erases it, and types R. The locator showing "R" alone proves the erase worked, and REPAIR is
  // again the row that Select returns.
  pd::EQC.CostCategory = "REPAIR";
  driver_.In("BrowseEQCost")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
        EXPECT_EQ(w.Screen(w.Id("?Equipment")), "TRK7 - Bucket Truck");
        EXPECT_EQ(Column(w, 1), (std::vector<std::string>{"FUEL", "REPAIR"}));
        EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"Fuel", "Repairs"}));
      })
      .KeyOn("?Browse:1", "FKey")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").selected, 1); })
      .KeyOn("?Browse:1", "BackspaceKey")
      .KeyOn("?Browse:1", "RKey")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?Locator")), "R"); })
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEEQCOST, 4), 1);
  EXPECT_EQ(pd::EQC.EquipmentID, "TRK7");
  EXPECT_EQ(pd::EQC.CostCategory, "REPAIR");

  // Opened with request 0 the window is a plain browse, so closing it answers 1, not the 2 that a
  // cancelled selection gives.
  driver_.In("BrowseEQCost").Press("?Close").ExpectClose(1);
  EXPECT_EQ(Call(BROWSEEQCOST, 0), 1);
}

// The fiscal periods list latest first and the customers by id; each opens at the caller's row,
// leaves the chosen one in its buffer and answers 2 when closed.
TEST_F(MoreLookupsTest, FiscalPeriodsAndCustomers) {
  // The insertion order 1, 3, 2 matches neither an ascending nor a descending list, so the order
  // seen must come from the lookup.
  for (auto [period, text] : {std::pair{1, "January"}, std::pair{3, "March"}, std::pair{2, "February"}}) {
    Access.GLFISCAL.Clear();
    pd::GLF.FiscalPeriod = static_cast<std::uint16_t>(period);
    pd::GLF.Description = text;
    ASSERT_EQ(Access.GLFISCAL.Insert(), data::Status::kOk);
  }
  // By name Acme Supply would come first; by id Baker Hardware (7) precedes it (42), so the
  // expected column tells the two orders apart.
  for (auto [id, name] : {std::pair{42u, "Acme Supply"}, std::pair{7u, "Baker Hardware"}}) {
    Access.ARCUST.Clear();
    pd::ARC.CustomerID = id;
    pd::ARC.CustomerName = name;
    ASSERT_EQ(Access.ARCUST.Insert(), data::Status::kOk);
  }

  Access.GLFISCAL.Clear();
  // With the latest period first the list runs 3, 2, 1, which puts period 2 on row 2. Row 1 is
  // then chosen, so the buffer must change to period 3.
  pd::GLF.FiscalPeriod = 2;
  driver_.In("BrowseGLFiscal")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"March", "February", "January"}));
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
      })
      .SelectRow("?Browse:1", 1)
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEGLFISCAL, 4), 1);
  EXPECT_EQ(pd::GLF.FiscalPeriod, 3);
  EXPECT_EQ(pd::GLF.Description, "March");
  driver_.In("BrowseGLFiscal").Press("?Close").ExpectClose(2);
  EXPECT_EQ(Call(BROWSEGLFISCAL, 4), 2);

  Access.ARCUST.Clear();
  // Customer 42 is the second of the two ids. Choosing row 1 must replace it in the buffer with
  // customer 7 and that customer's name.
  pd::ARC.CustomerID = 42;
  driver_.In("BrowseARCust")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"Baker Hardware", "Acme Supply"}));
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
      })
      .SelectRow("?Browse:1", 1)
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEARCUST, 4), 1);
  EXPECT_EQ(pd::ARC.CustomerID, 7u);
  EXPECT_EQ(pd::ARC.CustomerName, "Baker Hardware");
  driver_.In("BrowseARCust").Press("?Close").ExpectClose(2);
  EXPECT_EQ(Call(BROWSEARCUST, 4), 2);
}

}  // namespace
}  // namespace plr::siblings::testing
