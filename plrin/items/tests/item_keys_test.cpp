// The item form with real key and mouse events on the widgets the Qt renderer shows: the default
// location and area typed in lower case are taken in upper case, and F2 on the area opens the area
// lookup on that area; the entry wizard's last Next leaves the focus on Finish, not on Cancel; a
// value the user left alone is stored as it was read. Beside it the forms it opens and the windows
// of in-place editing: Tab from the vendor price form's vendor goes to the catalog number, a vendor
// not on file shows no vendor once its lookup is closed, a duplicated item keeps the id as typed,
// and what is typed into the editors of a location's areas and of the item grid takes the case of
// their columns. F2 and F10 pressed while a completion list shows reach the item and location forms;
// Alt+O types nothing into the vendor price form; the item list's locator past its end.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/library.h"
#include "plrin/items/duplicate_item.h"
#include "plrin/items/grid_edit.h"
#include "plrin/items/item_wizard.h"
#include "plrin/items/items.h"
#include "plrin/items/locations.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "plrin/items/vendor_price_form.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

using ui::Window;

class ItemKeys : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterItemWindows();
    core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "0");
    AddItem("WIRE", "Copper Wire");
    testlib::AddLocation("MAIN", "Main warehouse");
    for (const char* area : {"A-01", "A-02", "A-03", "A-04", "A-05", "A-06"}) {
      testlib::AddArea("MAIN", area, std::string("Aisle ") + area);
    }
    driver_.SetObserver(&renderer_);
  }
  int Open(const std::string& id) {
    plrdata::INM = {};
    plrdata::INM.ItemID = id;
    EXPECT_EQ(plrdata::Access.INMASTER.Fetch("KeyItemID"), data::Status::kOk);
    env_.SetRequest(ui::request::kChange);
    UpdateINMaster();
    return env_.Response();
  }

  // The vendor price form opened to add a vendor price of WIRE, run through the scripted steps.
  void AddVendorPriceOfWire() {
    plrdata::INM = *Item("WIRE");
    plrdata::INV = {};
    plrdata::INV.ItemID = "WIRE";
    env_.SetRequest(ui::request::kInsert);
    UpdateINVendor();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }

  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  std::function<void(Window&)> Click(const char* equate) { return testlib::ClickControl(renderer_, equate); }
  static std::function<void(Window&)> Typed(const char* text, Qt::Key then = Qt::Key_unknown) {
    return [text, then](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focused, text);
      if (then != Qt::Key_unknown) QTest::keyClick(focused, then);
    };
  }
  // Keys typed at speed, each to whatever has the keyboard focus when it comes ('\t' is Tab).
  std::function<void(Window&)> AtSpeed(const char* keys) {
    return [this, keys](Window& w) { testlib::TypeAtSpeed(renderer_.WindowWidget(w), keys); };
  }
  static std::function<void(Window&)> Key(Qt::Key key) {
    return [key](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, key);
    };
  }
  static std::function<void(Window&)> ShowsText(const char* equate, std::string text) {
    return [equate, text](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(equate))), text) << equate; };
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

// "a-04" typed into the default area and Tab: the area is "A-04", described; typed again and F2:
// the area lookup opens on A-04 (not on the first area), and Close keeps the area.
TEST_F(ItemKeys, TheDefaultAreaIsTakenInUpperCaseAndItsLookupOpensOnIt) {
  driver_.In("UpdateINMaster")
      .Do(Activate(), "activate")
      .Do(Click("?INM:Location"), "click into the location")
      .Do(Typed("MAIN", Qt::Key_Tab), "MAIN, Tab")
      .Do(Click("?INM:Bin"), "click into the area")
      .Do(Typed("a-04", Qt::Key_Tab), "a-04, Tab")
      .Do(ShowsText("?INM:Bin", "A-04"), "in upper case")
      .Do(ShowsText("?DEFAULTBINDESCRIPTION", "Aisle A-04"), "described")
      .Do(Click("?INM:Bin"), "click into the area")
      .Do(Typed("a-05", Qt::Key_F2), "a-05, F2");
  driver_.In("BrowseINBin")
      .Do(
          [](Window& w) {
            const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[0].text), "A-05");
          },
          "A-05 highlighted")
      .Press("?Close")
      .ExpectClose(2);
  driver_.In("UpdateINMaster").Do(ShowsText("?INM:Bin", "A-05"), "in upper case").Press("?OK").ExpectClose(1);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("WIRE")->Bin.str(), "A-05");
}

// "main" typed into the default location and Tab: the location is "MAIN", described, with no
// lookup opened for a location not found, as every location id is kept; OK stores it so.
TEST_F(ItemKeys, TheDefaultLocationIsTakenInUpperCase) {
  driver_.In("UpdateINMaster")
      .Do(Activate(), "activate")
      .Do(Click("?INM:Location"), "click into the location")
      .Do(Typed("main", Qt::Key_Tab), "main, Tab")
      .Do(ShowsText("?INM:Location", "MAIN"), "in upper case")
      .Do(ShowsText("?DEFAULTLOCDESCRIPTION", "Main warehouse"), "described")
      .Press("?OK")
      .ExpectClose(1);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("WIRE")->Location.str(), "MAIN");
  const std::vector<std::string> opened = driver_.opened();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "BrowseINLoc"), 0) << "a lookup opened";
}

// The entry wizard: Next clicked page after page; on the last page Next is disabled and the focus,
// which was on Next, is on Finish (Enter would finish), never on Cancel.
TEST_F(ItemKeys, TheWizardsLastNextLeavesTheFocusOnFinish) {
  core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "1");
  driver_.In("UpdateINMaster").Do(Activate(), "activate");
  for (int i = 0; i < 10; ++i) {
    driver_.Do(
        [this](Window& w) {
          if (!w.IsEnabled(w.Id("?NEXT"))) return;
          QWidget* next = renderer_.ControlWidget(w, w.Id("?NEXT"));
          ASSERT_NE(next, nullptr);
          QTest::mouseClick(next, Qt::LeftButton);
        },
        "click Next");
  }
  driver_
      .Do(
          [this](Window& w) {
            EXPECT_FALSE(w.IsEnabled(w.Id("?NEXT")));
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?OK");
            EXPECT_EQ(QApplication::focusWidget(), renderer_.ControlWidget(w, w.Id("?OK")));
          },
          "the focus on Finish")
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The vendor price form typed at speed from the vendor id: Tab goes from the vendor id to the catalog
// number (the map button is the mouse's), then past the purchase unit to the price and the minimum
// order, and each value is stored where it was typed.
TEST_F(ItemKeys, TabFromTheVendorGoesToTheCatalogNumberAndEachValueLandsInItsField) {
  driver_.In("UpdateINVendor")
      .Do(Activate(), "activate")
      .Do(Click("?INV:VendorID"), "click into the vendor id")
      .Do(AtSpeed("7\tBX-200\t\t2.15\t12\t"), "vendor, catalog number, Tab past the unit, price, minimum")
      .Do(
          [](Window& w) {
            EXPECT_EQ(core::Clip(w.Screen(w.Id("?APV:VendorName"))), "Graybar Supply");
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?INV:Priority");
          },
          "the vendor read, on the priority")
      .Do(Click("?OK"), "click OK")
      .ExpectClose(1);
  AddVendorPriceOfWire();
  const auto rows = VendorPrices("WIRE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].VendorID, 7u);
  EXPECT_EQ(core::Clip(rows[0].Catalog.str()), "BX-200");
  EXPECT_EQ(rows[0].Price.value(), core::Decimal::FromString("2.15"));
  EXPECT_EQ(rows[0].MinimumOrder.value(), core::Decimal::FromString("12"));
}

// A vendor id not on file typed into the vendor price form and Tab: the vendor lookup opens on the
// first vendor, and closed without a choice it leaves the focus on the vendor id with no vendor's
// details shown (not those of the row the lookup highlighted).
TEST_F(ItemKeys, AVendorNotOnFileShowsNoVendorAfterTheLookupIsClosed) {
  {
    plrdata::APVENDORRecord v;
    data::FileManager vendors(plrdata::APVENDORSchema(), v);
    v.VendorID = 7;
    ASSERT_EQ(vendors.Fetch("KeyVendorID"), data::Status::kOk);
    v.Address = "12 Harbor Rd";
    v.City = "Bayshore";
    v.State = "CA";
    v.Zip = "94005";
    v.Phone = "650-555-0112";
    v.Email = "orders@graybar.example";
    ASSERT_EQ(vendors.Update(), data::Status::kOk);
  }
  driver_.In("UpdateINVendor")
      .Do(Activate(), "activate")
      .Do(Click("?INV:VendorID"), "click into the vendor id")
      .Do(Typed("12", Qt::Key_Tab), "12, Tab");
  driver_.In("BrowseAPVendor")
      .Do(Activate(), "activate")
      .Do(
          [](Window& w) {
            const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[1].text), "Graybar Supply");
          },
          "Graybar highlighted")
      .Do(Click("?Close"), "click Close")
      .ExpectClose(2);
  driver_.In("UpdateINVendor")
      .Do(ShowsText("?INV:VendorID", "12"), "the id as typed")
      .Do(ShowsText("?APV:VendorName", ""), "no name")
      .Do(ShowsText("?APV:Address", ""), "no address")
      .Do(ShowsText("?LOC:Address2", ""), "no second line")
      .Do(ShowsText("?APV:Phone", ""), "no phone")
      .Do(ShowsText("?APV:Email", ""), "no e-mail")
      .Do(
          [this](Window& w) {
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?INV:VendorID");
            QWidget* name = renderer_.ControlWidget(w, w.Id("?APV:VendorName"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->property("text").toString().trimmed().toStdString(), "");
          },
          "on the vendor id, nothing shown on the screen")
      .Press("?CANCEL")
      .ExpectClose(2);
  AddVendorPriceOfWire();
  EXPECT_TRUE(VendorPrices("WIRE").empty());
}

// The duplication's new item id typed in small letters with real keys: the copy is stored under the
// id as typed.
TEST_F(ItemKeys, ADuplicatedItemKeepsTheIdAsTyped) {
  MOD.SourceItemID = "WIRE";
  MOD.SourceItemDescription = "Copper Wire";
  MOD.TargetItemID.Clear();
  MOD.TargetItemDescription = "Copy of Copper Wire";
  driver_.In("DuplicateItem")
      .Do(Activate(), "activate")
      .Do(Click("?TargetItemID"), "click into the new id")
      .Do(Typed("box-nm-1g-dup", Qt::Key_Tab), "box-nm-1g-dup, Tab")
      .Do(ShowsText("?TargetItemID", "box-nm-1g-dup"), "shown as typed")
      .Do(Click("?Proceed"), "click Proceed")
      .ExpectClose(1);
  DuplicateItem();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MOD.TargetItemID.str(), "box-nm-1g-dup");
  const auto copy = Item("box-nm-1g-dup");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->ItemID.str(), "box-nm-1g-dup");
  EXPECT_EQ(copy->Description.str(), "Copy of Copper Wire");
}

// Alt+O on the vendor price form, whose OK has no access key, types nothing into the priority: OK
// then stores the priority typed.
TEST_F(ItemKeys, AltOOnTheVendorPriceFormTypesNothing) {
  driver_.In("UpdateINVendor")
      .Do(Activate(), "activate")
      .Do(Click("?INV:VendorID"), "click into the vendor id")
      .Do(AtSpeed("7\t"), "vendor, Tab")
      .Do(Click("?INV:Priority"), "click into the priority")
      .Do(Typed("1"), "1")
      .Do(
          [this](Window& w) {
            QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_O, Qt::AltModifier);
          },
          "Alt+O")
      .Do(ShowsText("?INV:Priority", "1"), "the priority as typed")
      .Do(Click("?OK"), "click OK")
      .ExpectClose(1);
  AddVendorPriceOfWire();
  EXPECT_TRUE(driver_.messages().empty());
  const auto rows = VendorPrices("WIRE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(static_cast<int>(rows[0].Priority), 1);
}

// Letters typed on the item list past its last item put it on the last row, on a list of one page
// and on the last page of a longer one.
TEST_F(ItemKeys, ALocatorPastTheLastItemSelectsTheLastRow) {
  AddItem("ANCHOR", "Anchor");
  for (const int more : {0, 40}) {
    SCOPED_TRACE(more);
    for (int i = 0; i < more; ++i) AddItem("PLATE-" + std::to_string(100 + i), "Plate");
    driver_.In("BrowseINMaster")
        .Do(Activate(), "activate")
        .Do(
            [this](Window& w) {
              QWidget* list = renderer_.ControlWidget(w, w.Id("?Browse:1"));
              ASSERT_NE(list, nullptr);
              list->setFocus(Qt::MouseFocusReason);
              QTest::keyClicks(list, "zz");
            },
            "zz typed on the list")
        .Do(
            [](Window& w) {
              const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
              ASSERT_GT(list.list->RowCount(), 1);
              EXPECT_EQ(list.selected, list.list->RowCount());
              EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[0].text), "WIRE");
            },
            "on the last row, WIRE")
        .Press("?Close")
        .ExpectClose(1);
    env_.SetRequest(0);
    BrowseINMaster();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The item list's locator ignores case: letters typed in either case reach the first item whose id
// begins with them in any case, an id kept in small letters (a duplicate's) among them.
TEST_F(ItemKeys, TheItemListsLocatorIgnoresCase) {
  for (const char* id : {"AUDIT-A01", "AUDIT-B02", "AUDIT-C01", "audit-b01", "zeta"}) AddItem(id, "Audit");
  struct Case {
    const char* typed;
    const char* reached;
  };
  const Case cases[] = {{"audit-b01", "audit-b01"}, {"AUDIT-B01", "audit-b01"}, {"Audit-b0", "AUDIT-B02"},
                        {"audit-c", "AUDIT-C01"},   {"ZETA", "zeta"},           {"wire", "WIRE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    driver_.In("BrowseINMaster")
        .Do(Activate(), "activate")
        .Do(
            [this, &c](Window& w) {
              QWidget* list = renderer_.ControlWidget(w, w.Id("?Browse:1"));
              ASSERT_NE(list, nullptr);
              list->setFocus(Qt::MouseFocusReason);
              QTest::keyClicks(list, c.typed);
            },
            "typed on the list")
        .Do(
            [&c](Window& w) {
              const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
              ASSERT_GT(list.selected, 0);
              EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[0].text), c.reached);
            },
            "on the item reached")
        .Press("?Close")
        .ExpectClose(1);
    env_.SetRequest(0);
    BrowseINMaster();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The areas added on the location form are entered in place with real keys: the area in capitals,
// the description with capitalised words, shown and stored so.
TEST_F(ItemKeys, AreasTypedInPlaceTakeTheirColumnsCase) {
  RegisterLocationWindows();
  driver_.In("UpdateINLoc")
      .Do(Activate(), "activate")
      .Do(Click("?INL:LocationID"), "click into the id")
      .Do(AtSpeed("TRUCK2\tSecond truck\t"), "id, description")
      .Do(Click("?InsertArea"), "click Add")
      .Do(AtSpeed("bed\ttruck bed"), "area, Tab, description")
      .Do(Key(Qt::Key_Return), "Enter")
      .Do(
          [](Window& w) {
            EXPECT_EQ(Column(w, "?AreaList", 1), (std::vector<std::string>{"BED"}));
            EXPECT_EQ(Column(w, "?AreaList", 2), (std::vector<std::string>{"Truck Bed"}));
          },
          "shown in their case")
      .Do(Click("?OK"), "click OK")
      .ExpectClose(1);
  env_.SetRequest(ui::request::kInsert);
  UpdateINLoc();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::vector<std::pair<std::string, std::string>> stored;
  plrdata::INBINRecord area;
  data::FileManager areas(plrdata::INBINSchema(), area);
  area.LocationID = "TRUCK2";
  ASSERT_EQ(areas.SetPrefix("KeyLocBin", 1), data::Status::kOk);
  while (areas.TryNext() == data::Status::kOk) stored.emplace_back(area.BinID.str(), area.Description.str());
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"BED", "Truck Bed"}}));
}

// A new row of the item grid typed in place with real keys: the item id in capitals, the
// description and the category with capitalised words.
TEST_F(ItemKeys, AGridRowTypedInPlaceTakesItsColumnsCase) {
  driver_.In("EditINMasterInPlace")
      .Do(Activate(), "activate")
      .Do(Click("?Insert"), "click Add")
      .Do(AtSpeed("grid-probe-1\tgrid probe\t\twire and cable"),
          "id, description, Tab past the UPC, category")
      .Do(Key(Qt::Key_Return), "Enter")
      .Do(Click("?Close"), "click Close")
      .ExpectClose(1);
  env_.SetRequest(0);
  EditINMasterInPlace();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto item = Item("GRID-PROBE-1");
  ASSERT_TRUE(item);
  EXPECT_EQ(core::Clip(item->Description.str()), "Grid Probe");
  EXPECT_EQ(core::Clip(item->Category.str()), "Wire And Cable");
}

// F2 and F10 pressed while an entry's completion list shows (the library's auto entry offers what was
// typed there before), as the window system gives them: to the window, which hands them to the open
// list. On the item form F2 in the income account opens the ledger account lookup and F10 presses
// OK; on the location form F10 presses OK. The list closes, and what the entry shows is stored.
TEST_F(ItemKeys, F2AndF10WhileACompletionListShowsReachTheForm) {
  RegisterLocationWindows();
  LibraryEnvironment library;
  ui::ScopedServices use({&library, nullptr, nullptr});
  kits::AutoEntry& kit = LibraryAutoEntry();
  const std::filesystem::path previousFile = kit.DataFile();
  const bool previousStatus = kit.Status();
  ASSERT_TRUE(kit.InitGlobals(AutoEntryDataFile(dir_))) << kit.ErrorText();
  kit.SetStatus(true);
  ASSERT_TRUE(kit.Remember("UpdateINMaster", "?INM:IncomeAccount", "4000"));
  ASSERT_TRUE(kit.Remember("UpdateINLoc", "?INL:Description", "Second truck"));
  struct Case {
    const char* name;
    const char* window;
    const char* entry;
    const char* typed;
    Qt::Key key;
  };
  const Case cases[] = {
      {"income account, F2", "UpdateINMaster", "?INM:IncomeAccount", "40", Qt::Key_F2},
      {"income account, F10", "UpdateINMaster", "?INM:IncomeAccount", "4000", Qt::Key_F10},
      {"location description, F10", "UpdateINLoc", "?INL:Description", "Second truck", Qt::Key_F10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool f10 = c.key == Qt::Key_F10;
    const bool location = std::string(c.window) == "UpdateINLoc";
    driver_.In(c.window);
    if (location) driver_.Type("?INL:LocationID", "TRUCK2");
    driver_.Do(Activate(), "activate")
        .Do(Click(c.entry), "click into the entry")
        .Do(testlib::TypeShowingCompletions(renderer_, c.entry, c.typed), "typed: the completion list shows")
        .Do([&](Window& w) { QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), c.key); }, "the key");
    if (f10) {
      driver_.ExpectClose(1);
    } else {
      driver_.In("BrowseGLMaster").Press("?Close").ExpectClose(2);
      driver_.In(c.window)
          .Do(testlib::CompletionListClosed(renderer_, c.entry), "the list closed")
          .Press("?CANCEL")
          .ExpectClose(2);
    }
    if (location) {
      plrdata::GLOBALREQUEST = ui::request::kInsert;
      env_.SetRequest(ui::request::kInsert);
      UpdateINLoc();
    } else {
      plrdata::GLOBALREQUEST = ui::request::kChange;
      Open("WIRE");
    }
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  EXPECT_EQ(core::Clip(Item("WIRE")->IncomeAccount.str()), "4000");
  plrdata::INLOCRecord stored;
  data::FileManager locations(plrdata::INLOCSchema(), stored);
  stored.LocationID = "TRUCK2";
  ASSERT_EQ(locations.TryFetch("KeyLocationID"), data::Status::kOk);
  EXPECT_EQ(core::Clip(stored.Description.str()), "Second truck");
  kit.SetStatus(previousStatus);
  if (previousFile.empty()) {
    kit.CloseWindow();
  } else {
    kit.InitGlobals(previousFile);
  }
}

// On both backends: an item saved after only its reorder point was changed keeps its weight to the
// three places the file holds, though the entry shows two.
class ItemKeysOnBackends : public testlib::OnBackends<ItemKeys> {};
PLR_INSTANTIATE_ON_BACKENDS(ItemKeysOnBackends);

TEST_P(ItemKeysOnBackends, AValueLeftAloneIsStoredAsItWasRead) {
  testlib::ChangeItem("WIRE",
                      [](plrdata::INMASTERRecord& r) { r.Weight = core::Decimal::FromString("0.298"); });
  driver_.In("UpdateINMaster")
      .Do(Activate(), "activate")
      .Do(ShowsText("?INM:Weight", "0.30"), "the weight shown with two places")
      .Do(Click("?INM:ReOrderLevel"), "click into the reorder point")
      .Do(Typed("25", Qt::Key_Tab), "25, Tab")
      .Do(Click("?OK"), "click OK")
      .ExpectClose(1);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto wire = Item("WIRE");
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->ReOrderLevel.value(), core::Decimal::FromString("25"));
  EXPECT_EQ(wire->Weight.value(), core::Decimal::FromString("0.298"));
}

}  // namespace
}  // namespace plr::in::testing
