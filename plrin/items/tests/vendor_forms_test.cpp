// The vendor price form, the purchase unit form and the items of a vendor through the scripted driver.
#include <gtest/gtest.h>

#include "platform/core/ini.h"
#include "plrin/items/purchase_unit_form.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "plrin/items/vendor_items.h"
#include "plrin/items/vendor_price_form.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::testing {
namespace {

using ui::Window;

// Returns the text of a control as displayed, without trailing blanks, so that it compares equal
// to a plain literal.
std::string Shown(Window& w, const char* equate) {
  return core::Clip(w.Screen(w.Id(equate)));
}

// Sets up one item with two purchase units and two vendors with differently filled addresses. The
// two Open helpers prepare the global records and the request, run a form to its end and return
// its response, so a test must queue its driver steps before it calls them.
class VendorForms : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    AddItem("WIRE", "Copper Wire", "N", "EA");
    // Both factors have three decimals, so a form that rounded them to cents would be caught.
    AddConversion("WIRE", "CASE", 12.345);
    AddConversion("WIRE", "HALF", 0.125);
    plrdata::APVENDORRecord v;
    data::FileManager vendors(plrdata::APVENDORSchema(), v);
    v.VendorID = 12;
    v.VendorName = "Anixter";
    v.Address = "100 Main St";
    v.City = "Springfield";
    v.State = "IL";
    v.Zip = "62701";
    v.Phone = "217-555-0100";
    v.Contact = "Sam";
    EXPECT_EQ(vendors.Insert(), data::Status::kOk);
    // The manager stays tied to v, so clearing it in place is enough. Without this the second
    // vendor would inherit the city, phone and contact of the first.
    v = {};
    v.VendorID = 13;
    v.VendorName = "No City Supply";
    v.Address = "PO Box 4";
    // Vendor 13 has a second address line and no city, the reverse of vendor 12, so the two cover
    // both layouts of the address block.
    v.Address2 = "Suite 9";
    v.State = "TX";
    v.Zip = "75001";
    EXPECT_EQ(vendors.Insert(), data::Status::kOk);
  }
  // Opens a form for the item with a request; for 2 and 3 the row is read through the thread's manager.
  int OpenVendorPrice(int request, std::uint32_t recordId = 0) {
    plrdata::INM = *Item("WIRE");
    // Cleared first so that nothing from an earlier form in the same test gets into this one.
    plrdata::INV = {};
    if (recordId) {
      plrdata::INV.RecordID = recordId;
      EXPECT_EQ(plrdata::Access.INVENDOR.Fetch("KeyRecordID"), data::Status::kOk);
    } else {
      plrdata::INV.ItemID = "WIRE";  // as the vendor list primes a new row
    }
    // Request 1 adds, 2 changes and 3 deletes. The response is 1 when the work was done and 2 when
    // it was cancelled or refused.
    env_.SetRequest(request);
    UpdateINVendor();
    return env_.Response();
  }
  // Works as OpenVendorPrice does, except that a new row is not given its item here: the form
  // itself must take it from the global item record.
  int OpenPurchaseUnit(int request, std::uint32_t recordId = 0) {
    plrdata::INM = *Item("WIRE");
    plrdata::INC = {};
    if (recordId) {
      plrdata::INC.RecordID = recordId;
      EXPECT_EQ(plrdata::Access.INCNVRT.Fetch("KeyRecordID"), data::Status::kOk);
    }
    env_.SetRequest(request);
    UpdateINCnvrt();
    return env_.Response();
  }
};

TEST_F(VendorForms, ANewVendorPriceTakesTheChosenPurchaseUnitWithItsFactorAsStored) {
  driver_.In("UpdateINVendor")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Adding a Vendor Price");
        EXPECT_EQ(Shown(w, "?LOC:ItemText"), "WIRE - Copper Wire");
        // A new row starts with the item's own unit, which needs no conversion, so the conversion
        // text is empty.
        EXPECT_EQ(Shown(w, "?LOC:UnitName"), "EA");
        EXPECT_EQ(Shown(w, "?LOC:ConversionText"), "");
        // The item's own unit leads the drop list, followed by the units that have a conversion.
        EXPECT_EQ(Column(w, "?LOC:UnitName", 1), (std::vector<std::string>{"EA", "CASE", "HALF"}));
      })
      .Type("?INV:VendorID", "12")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?APV:VendorName"), "Anixter");
        EXPECT_EQ(Shown(w, "?APV:Address"), "100 Main St");
        // No second address line: the city line moves up.
        EXPECT_EQ(Shown(w, "?LOC:Address2"), "Springfield, IL  62701");
        EXPECT_EQ(Shown(w, "?LOC:CityLine"), "");
      })
      .Choose("?LOC:UnitName", "CASE")
      .Do([](Window& w) { EXPECT_EQ(Shown(w, "?LOC:ConversionText"), "12.345 EA per CASE"); })
      .Type("?INV:Price", "48.5")
      .Type("?INV:Priority", "2")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(OpenVendorPrice(1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Read back from the file, so the checks below see what was stored and not what the form held in
  // memory.
  auto rows = VendorPrices("WIRE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].VendorID, 12u);
  EXPECT_EQ(rows[0].PurchaseUnit.str(), "CASE");
  // The factor is copied into the price row together with the unit.
  EXPECT_DOUBLE_EQ(rows[0].ConversionFactor, 12.345);
  EXPECT_EQ(rows[0].Price.value(), core::Decimal::FromString("48.5"));
  EXPECT_EQ(rows[0].Priority, 2);

  // Changing it: the row's unit and factor are shown; another unit keeps its factor whole.
  driver_.In("UpdateINVendor")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Changing a Vendor Price");
        EXPECT_EQ(Shown(w, "?LOC:UnitName"), "CASE");
        EXPECT_EQ(Shown(w, "?LOC:ConversionText"), "12.345 EA per CASE");
        EXPECT_EQ(Shown(w, "?APV:VendorName"), "Anixter");
      })
      .Choose("?LOC:UnitName", "HALF")
      .Type("?INV:VendorID", "13")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?LOC:Address2"), "Suite 9");
        EXPECT_EQ(Shown(w, "?LOC:CityLine"), "TX  75001");  // no city: state, two blanks, postal code
      })
      .Press("?OK")
      .ExpectClose(1);
  // The record number comes from the rows read before the change, so this reopens the row that the
  // first form added.
  EXPECT_EQ(OpenVendorPrice(2, rows[0].RecordID), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  rows = VendorPrices("WIRE");
  EXPECT_EQ(rows[0].PurchaseUnit.str(), "HALF");
  EXPECT_DOUBLE_EQ(rows[0].ConversionFactor, 0.125);
  EXPECT_EQ(rows[0].VendorID, 13u);
}

TEST_F(VendorForms, AnUnknownVendorOpensTheLookupAndAMissingVendorShowsNoOtherVendorsAddress) {
  // Vendor 12 must still be on file here and is deleted below, which leaves a price row that
  // points to no vendor.
  AddVendorPrice("WIRE", 12, "1", 1);
  const auto row = VendorPrices("WIRE").front();
  // The vendor of the row is gone since: nothing of the last vendor read is shown.
  plrdata::APV.VendorName = "Someone Else";
  data::FileManager vendors(plrdata::APVENDORSchema(), plrdata::APV);
  plrdata::APV.VendorID = 12;
  // The row is read first so that Delete has a current record to work on.
  ASSERT_EQ(vendors.Fetch("KeyVendorID"), data::Status::kOk);
  ASSERT_EQ(vendors.Delete(), data::Status::kOk);
  // Set once more because Fetch has filled the global record with vendor 12. If the form did not
  // clear the record after its failed read, this name would show.
  plrdata::APV.VendorName = "Someone Else";
  driver_.In("UpdateINVendor")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?APV:VendorName"), "");
        EXPECT_EQ(Shown(w, "?LOC:Address2"), "");
      })
      .Type("?INV:VendorID", "99");
  // There is no vendor 99, so leaving the field opens the vendor list on top of the form. It is
  // closed with nothing chosen.
  driver_.In("BrowseAPVendor").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINVendor")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INV:VendorID")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(OpenVendorPrice(2, row.RecordID), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(VendorForms, OkWithoutAPurchaseUnitSelectsTheDropListWithoutAMessage) {
  AddItem("NOUNIT", "Item without a unit", "N", "");
  // The globals are set here and not by OpenVendorPrice, since that helper always opens the form
  // for WIRE.
  plrdata::INM = *Item("NOUNIT");
  plrdata::INV = {};
  plrdata::INV.ItemID = "NOUNIT";
  driver_.In("UpdateINVendor")
      .Press("?OK")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?LOC:UnitName")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  env_.SetRequest(1);
  UpdateINVendor();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.messages().empty());
  // Neither the refused OK nor the cancel may leave a row behind.
  EXPECT_TRUE(VendorPrices("NOUNIT").empty());
}

TEST_F(VendorForms, TheCatalogCaseChosenIsStoredAndUsedByTheNextForm) {
  // The text is typed in lower case, so the change to W-12 THHN can only come from the case chosen
  // in the menu.
  driver_.In("UpdateINVendor").Type("?INV:Catalog", "w-12 thhn").KeyOn("?INV:Catalog", "CtrlMouseLeft");
  // Queues the answer to the popup before the form runs; the third of its three entries turns the
  // field to upper case.
  driver_.ChoosePopup(3);
  driver_.In("UpdateINVendor")
      .Do([](Window& w) {
        EXPECT_TRUE(w.Ctl("?INV:Catalog").upper);
        EXPECT_EQ(Shown(w, "?INV:Catalog"), "W-12 THHN");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenVendorPrice(1);
  // The form was cancelled, yet the choice is kept: the case belongs to the field and not to the
  // row.
  EXPECT_EQ(siblings::GETCASE("000INV:Catalog"), "UPR");
  EXPECT_EQ(driver_.popups().front().menu.items.size(), 3u);
  // Nothing is chosen this time, so an upper-case field proves that the stored setting was read
  // when the form opened.
  driver_.In("UpdateINVendor")
      .Do([](Window& w) { EXPECT_TRUE(w.Ctl("?INV:Catalog").upper); })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenVendorPrice(1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(VendorForms, VendorPriceAndPurchaseUnitWritesAreRefusedWithoutTheRights) {
  AddVendorPrice("WIRE", 12, "1", 1);
  const auto price = VendorPrices("WIRE").front();
  const auto unit = Conversions("WIRE").front();
  plrdata::INREADONLY = 1;
  // The refusal comes as a message after OK and leaves the form open, so it has to be cancelled to
  // close with 2.
  driver_.In("UpdateINVendor").Press("?OK");
  driver_.Answer("&OK");
  driver_.In("UpdateINVendor").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(OpenVendorPrice(1), 2);
  driver_.In("UpdateINCnvrt")
      .Type("?INC:PurchaseUnit", "BOX")
      .Type("?INC:ConversionFactor", "10")
      .Press("?OK");
  driver_.Answer("&OK");
  driver_.In("UpdateINCnvrt").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(OpenPurchaseUnit(1), 2);
  // Delete requests are carried out without a window, after the same check.
  driver_.Answer("&OK").Answer("&OK");
  // No window step is queued for the deletes: a form that opened one here would fail the test.
  EXPECT_EQ(OpenVendorPrice(3, price.RecordID), 2);
  EXPECT_EQ(OpenPurchaseUnit(3, unit.RecordID), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // One refusal for each of the two adds and the two deletes.
  EXPECT_EQ(MessageTitles(), std::vector<std::string>(4, "Insufficient Access"));
  EXPECT_EQ(VendorPrices("WIRE").size(), 1u);
  // The two units are those of SetUp; BOX was not stored.
  EXPECT_EQ(Conversions("WIRE").size(), 2u);

  plrdata::INREADONLY = 0;
  // Now the read-only switch is off and the user is what stands in the way, which gives a
  // different title.
  SetUser(0);
  driver_.Answer("&OK");
  EXPECT_EQ(OpenVendorPrice(3, price.RecordID), 2);
  EXPECT_EQ(MessageTitles().back(), "Access Denied");
  SetUser(1);
  // The same row and the same request as in the refused calls, so only the rights make the
  // difference.
  EXPECT_EQ(OpenVendorPrice(3, price.RecordID), 1);
  EXPECT_EQ(OpenPurchaseUnit(3, unit.RecordID), 1);
  EXPECT_TRUE(VendorPrices("WIRE").empty());
  // Of CASE and HALF, one is left.
  EXPECT_EQ(Conversions("WIRE").size(), 1u);
}

TEST_F(VendorForms, APurchaseUnitNeedsAFactorAboveZeroAndKeepsItsPrecision) {
  (*env_.settings).Set("UpdateINCnvrt", "XPos", "77");
  driver_.In("UpdateINCnvrt")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Adding a Conversion Factor"); })
      .Type("?INC:PurchaseUnit", "BOX")
      .Do([](Window& w) { EXPECT_EQ(Shown(w, "?LOC:ConversionText"), "EA per BOX"); })
      .Type("?INC:ConversionFactor", "0")
      .Press("?OK");
  driver_.Answer("&OK");
  // Zero and a negative factor are both refused, each with its own message; the focus then returns
  // to the factor field.
  driver_.In("UpdateINCnvrt").Type("?INC:ConversionFactor", "-2").Press("?OK");
  driver_.Answer("&OK");
  driver_.In("UpdateINCnvrt")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INC:ConversionFactor")); })
      .Type("?INC:ConversionFactor", "0.125")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(OpenPurchaseUnit(1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), std::vector<std::string>(2, "Invalid Conversion Factor"));
  EXPECT_EQ(MessageTexts().front(), "The conversion factor must be greater than 0.");
  const auto units = Conversions("WIRE");
  // The two units of SetUp and the new one; BOX comes first because the rows are in unit order.
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].PurchaseUnit.str(), "BOX");
  EXPECT_EQ(units[0].ItemID.str(), "WIRE");
  EXPECT_DOUBLE_EQ(units[0].ConversionFactor, 0.125);
  // The window keeps no position of its own.
  EXPECT_EQ(env_.settings->Get("UpdateINCnvrt", "XPos"), std::optional<std::string>("77"));
  // A position stored earlier stays as it was, and a size that was never there is not added.
  EXPECT_FALSE(env_.settings->Get("UpdateINCnvrt", "Width"));
}

// --- items of a vendor ---

TEST(VendorFilter, TheVendorIdFollowsTheWordAndOneSeparatingCharacter) {
  struct Case {
    const char* filter;
    std::uint32_t vendor;
  };
  // The word must match in case, and the character after it may be any. Up to ten characters are
  // then read: 0000000012 just fits and gives 12, while 99999999999 is cut to 9999999999, which is
  // still above 4294967295 and gives 0.
  for (const Case& c :
       {Case{"Vendor 7", 7}, Case{"Vendor:7", 7}, Case{"Vendor:0000000012", 12}, Case{"VENDOR 7", 0},
        Case{"Vendor", 0}, Case{"Vendor x7", 0}, Case{"Item 7", 0}, Case{"Vendor 99999999999", 0}}) {
    EXPECT_EQ(VendorOfFilter(c.filter), c.vendor) << c.filter;
  }
}

// Builds on the vendor form fixture, so WIRE and vendors 12 and 13 are already there. It adds
// three active or inactive items and prices for vendor 7, with one item of another vendor as a
// control.
class VendorItems : public VendorForms {
 protected:
  void SetUp() override {
    VendorForms::SetUp();
    AddItem("BOX", "Junction Box", "N", "EA");
    AddItem("OLD", "Old Fitting", "N", "EA");
    AddItem("TAPE", "Friction Tape", "N", "RL");
    AddVendorPrice("WIRE", 7, "1", 1);
    AddVendorPrice("BOX", 7, "2", 1);
    AddVendorPrice("OLD", 7, "3", 1);
    // Belongs to vendor 12 and so must never show in the list of vendor 7.
    AddVendorPrice("TAPE", 12, "4", 1);
    AddPrice("BOX", 1, "9.99");
    auto old = *Item("OLD");
    plrdata::INMASTERRecord r = old;
    data::FileManager items(plrdata::INMASTERSchema(), r);
    // Reads the stored row before the update, so that only Active changes. A failed ASSERT in
    // SetUp also keeps the test body from running.
    ASSERT_EQ(items.Fetch("KeyItemID"), data::Status::kOk);
    r.Active = 0;
    ASSERT_EQ(items.Update(), data::Status::kOk);
    // The record count line is shown and filled only while this switch is on.
    plrdata::GLO.RECORDCOUNTS = 1;
  }
};

TEST_F(VendorItems, ListsTheVendorsItemsAndSelectsOne) {
  plrdata::REPORTFILTER = "Vendor:7";
  driver_.In("BrowseINVendor")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Browse the Item File: Vendor (7) Graybar Supply");
        // OLD is left out as inactive and TAPE as another vendor's; the rest is in item order, not
        // in the order of insertion.
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOX", "WIRE"}));
        EXPECT_EQ(core::LeftJustify(Column(w, "?Browse:1", 8)[0]), "9.99");
        EXPECT_EQ(Shown(w, "?RecordCount"), "2 Records");
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(0).cells[1].tip, "Junction Box");
      })
      .Press("?IncludeInactive")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOX", "OLD", "WIRE"}));
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(1).cells[0].colours.fg, 32768);
        // The count is made again when the inactive items come in: 2 becomes 3.
        EXPECT_EQ(Shown(w, "?RecordCount"), "3 Records");
      })
      .SelectRow("?Browse:1", 3)
      .Press("?Select")
      .ExpectClose(1);
  // Opened to select an item, which is what makes the Select button available; the next test opens
  // with 0 and finds it hidden.
  env_.SetRequest(4);
  BrowseINVendor();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(env_.Response(), 1);
  // The caller gets the choice through the global records: price row, item and vendor all belong
  // to the selected row.
  EXPECT_EQ(plrdata::INV.ItemID.str(), "WIRE");
  EXPECT_EQ(plrdata::INM.Description.str(), "Copper Wire");
  EXPECT_EQ(plrdata::APV.VendorName.str(), "Graybar Supply");
  // The inactive switch is kept for the next list.
  EXPECT_EQ(core::IniFile(dir_ / "Pallaro.ini").Get("Brookfax Pallaro", "INItems", ""), "1");
}

TEST_F(VendorItems, AVendorThatCannotBeReadIsNamedNotFoundAndAnUpperCaseWordListsNothing) {
  // Left in the global record on purpose: neither the title nor the record afterwards may carry
  // it.
  plrdata::APV.VendorName = "Left Over Name";
  plrdata::REPORTFILTER = "Vendor 55";
  driver_.In("BrowseINVendor")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Browse the Item File: Vendor (55) (not found)");
        EXPECT_TRUE(Column(w, "?Browse:1", 1).empty());
        EXPECT_FALSE(w.IsEnabled(w.Id("?SendTo")));
        EXPECT_FALSE(w.IsVisible(w.Id("?Select")));
      })
      .Press("?Close")
      .ExpectClose(1);
  env_.SetRequest(0);
  BrowseINVendor();
  EXPECT_TRUE(plrdata::APV.VendorName.IsBlank());
  // The word is matched by case, so this filter gives vendor 0, which no price row has.
  plrdata::REPORTFILTER = "VENDOR 7";
  driver_.In("BrowseINVendor")
      .Do([](Window& w) { EXPECT_TRUE(Column(w, "?Browse:1", 1).empty()); })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINVendor();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
