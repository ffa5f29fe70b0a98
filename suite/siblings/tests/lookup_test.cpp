// The lookups of the ledger, payables and job cost libraries answer the select contract: opened with
// request 4 they offer Select, open at the caller's value, leave the chosen row in the file's buffer
// and answer 1; closing answers 2; opened to browse, closing answers 1.
#include <functional>

#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;

struct LookupCase {
  const char* window;
  void (*procedure)();
  std::function<void()> seed;        // three rows, inserted out of order
  std::function<void()> preset;      // the caller's value: the second row of the list
  std::function<std::string()> key;  // the key of the row in the buffer
  std::string second;                // keys of the second and third rows in list order
  std::string third;
};

void AddAccount(const char* account, const char* description) {
  Access.GLMASTER.Clear();
  plrdata::GLM.Account = account;
  plrdata::GLM.Description = description;
  ASSERT_EQ(Access.GLMASTER.Insert(), data::Status::kOk);
}

void AddVendor(std::uint32_t id, const char* name, const char* city) {
  Access.APVENDOR.Clear();
  plrdata::APV.VendorID = id;
  plrdata::APV.VendorName = name;
  plrdata::APV.City = city;
  ASSERT_EQ(Access.APVENDOR.Insert(), data::Status::kOk);
}

void AddCostCode(const char* code) {
  Access.JCCODE.Clear();
  plrdata::JCD.CostCode = code;
  ASSERT_EQ(Access.JCCODE.Insert(), data::Status::kOk);
}

std::vector<LookupCase> Cases() {
  return {
      {"BrowseGLMaster", BROWSEGLMASTER,
       [] {
         AddAccount("4000", "Sales");
         AddAccount("1000", "Cash");
         AddAccount("1200", "Inventory");
       },
       [] { plrdata::GLM.Account = "1200"; }, [] { return plrdata::GLM.Account.str(); }, "1200", "4000"},
      {"BrowseAPVendor", BROWSEAPVENDOR,
       [] {
         AddVendor(17, "Zenith Supply", "Dayton");
         AddVendor(5, "acme wire", "Toledo");
         AddVendor(9, "Midway Electric", "Lima");
       },
       [] {
         Access.APVENDOR.Clear();
         plrdata::APV.VendorID = 9;
       },
       [] { return std::to_string(plrdata::APV.VendorID) + " " + plrdata::APV.VendorName.str(); },
       "9 Midway Electric", "17 Zenith Supply"},
      {"CodeTypeLookup", CODETYPELOOKUP,
       [] {
         AddCostCode("3000");
         AddCostCode("1000");
         AddCostCode("2000");
       },
       [] { plrdata::CODETYPEGROUPFIELD = "2000 M"; }, [] { return plrdata::JCD.CostCode.str(); }, "2000",
       "3000"},
  };
}

class LookupTest : public SiblingsTest {};

TEST_F(LookupTest, EveryLookupAnswersTheSelectContract) {
  for (const LookupCase& c : Cases()) {
    SCOPED_TRACE(c.window);
    c.seed();

    // Select: opens at the caller's value; the chosen row stays in the buffer.
    c.preset();
    driver_.In(c.window)
        .Do([](ui::Window& w) {
          EXPECT_TRUE(w.IsVisible(w.Id("?Select")));
          EXPECT_EQ(w.Ctl("?Browse:1").selected, 2) << "opens at the caller's value";
        })
        .SelectRow("?Browse:1", 3)
        .Press("?Select")
        .ExpectClose(1);
    EXPECT_EQ(Call(c.procedure, 4), 1);
    EXPECT_EQ(c.key(), c.third);

    // A double click selects too.
    c.preset();
    driver_.In(c.window).DoubleClickRow("?Browse:1", 2).ExpectClose(1);
    EXPECT_EQ(Call(c.procedure, 4), 1);
    EXPECT_EQ(c.key(), c.second);

    // Closing a lookup answers 2.
    driver_.In(c.window).Press("?Close").ExpectClose(2);
    EXPECT_EQ(Call(c.procedure, 4), 2);

    // Opened to browse: no Select, and closing answers 1.
    driver_.In(c.window)
        .Do([](ui::Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?Select"))); })
        .Press("?Close")
        .ExpectClose(1);
    EXPECT_EQ(Call(c.procedure, 0), 1);
    EXPECT_EQ(plrdata::GLOBALREQUEST, 0) << "the request is taken when the window opens";
  }
}

TEST_F(LookupTest, TheLocatorMovesToTheTypedValue) {
  AddVendor(5, "Acme Wire", "Toledo");
  AddVendor(9, "Midway Electric", "Lima");
  AddVendor(17, "Zenith Supply", "Dayton");
  driver_.In("BrowseAPVendor")
      .KeyOn("?Browse:1", "Z")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 3);
        EXPECT_EQ(w.Screen(w.Id("?Locator")), "Z");
      })
      .Press("?Select")
      .ExpectClose(1);
  EXPECT_EQ(Call(BROWSEAPVENDOR, 4), 1);
  EXPECT_EQ(plrdata::APV.VendorID, 17u);
}

TEST_F(LookupTest, CostCodeLookupHandsBackTheCodeWithItsCostType) {
  AddCostCode("1000");
  AddCostCode("2000");
  struct Case {
    int costCodeLength;
    const char* given;
    const char* type;  // chosen in the window; nullptr keeps the one shown
    const char* shownType;
    const char* result;
  };
  const Case cases[] = {
      {4, "1000S", "L", "S", "2000L"},        // the given type shows first; the chosen one is kept
      {5, "1000 E", nullptr, "E", "2000 E"},  // codes are padded to the cost code length
      {4, "", nullptr, "M", "2000M"},         // material when none is given
      {4, "1000Q", nullptr, "M", "2000M"},    // a letter that is no cost type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    plrdata::COSTCODELEN = c.costCodeLength;
    plrdata::CODETYPEGROUPFIELD = c.given;
    const std::string shown = c.shownType;
    auto& steps = driver_.In("CodeTypeLookup").Do([shown](ui::Window& w) {
      EXPECT_EQ(w.Screen(w.Id("?CostType")), shown);
    });
    if (c.type) steps.Choose("?CostType", c.type);
    steps.SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
    EXPECT_EQ(Call(CODETYPELOOKUP, 4), 1);
    EXPECT_EQ(plrdata::CODETYPEGROUPFIELD.str(), c.result);
  }
  // Closing keeps the code the caller had.
  plrdata::COSTCODELEN = 4;
  plrdata::CODETYPEGROUPFIELD = "1000S";
  driver_.In("CodeTypeLookup")
      .Choose("?CostType", "B")
      .SelectRow("?Browse:1", 2)
      .Press("?Close")
      .ExpectClose(2);
  EXPECT_EQ(Call(CODETYPELOOKUP, 4), 2);
  EXPECT_EQ(plrdata::CODETYPEGROUPFIELD.str(), "1000S");
}

}  // namespace
}  // namespace plr::siblings::testing
