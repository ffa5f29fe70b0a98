// Pictures of the bundle tree on the item form's Assembly tab, the vendor price form, the item grid,
// the items of a vendor and the parts of a bundle, drawn by the Qt renderer offscreen:
//   bundles_vendors_screens <output folder>
// A small company is made in a temporary folder. Not a test: the pictures are for people to look at.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "plrin/items/component_form.h"
#include "plrin/items/grid_edit.h"
#include "plrin/items/item_form.h"
#include "plrin/items/item_form_commands.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/screens_session.h"
#include "plrin/items/vendor_items.h"
#include "plrin/items/vendor_price_form.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace {

using namespace plr;

// The item form with its commands, as UpdateINMaster attaches them.

void Item(const std::string& id, const std::string& description, const std::string& type,
          const std::string& unit, const std::string& price, bool active = true) {
  // The price goes through std::stod as well as Decimal, so it must be numeric text; bundles
  // without a price of their own pass "0", as an empty string would throw.
  plrdata::INMASTERRecord r;
  data::FileManager f(plrdata::INMASTERSchema(), r);
  r.ItemID = id;
  r.Description = description;
  r.AssemblyType = type;
  r.Unit = unit;
  r.GLAccount = "1400";
  r.IncomeAccount = "4000";
  // Bundles and other items get different categories, which gives the item grid some variety.
  r.Category = type == "B" ? "Kits" : "Electrical";
  r.Active = active ? 1 : 0;
  // The number comes from the length of the id: PANEL-KIT has 9 characters, giving 7100000 + 9 *
  // 137 = 7101233. Ids of equal length share a value, as BRK-20 and BRK-30 do, so it can't serve
  // to tell items apart.
  r.UPC = core::Decimal::FromString(std::to_string(7'100'000 + id.size() * 137));
  r.ReOrderLevel = 10;
  r.StandardCost = std::stod(price);
  r.DefaultPurchasePrice = core::Decimal::FromString(price);
  r.OnHand = 24;
  f.Insert();
}

// Makes one link of the bundle tree. The member may itself be a bundle, which is how the deeper
// levels arise.
void Component(const std::string& parent, const std::string& member, double qty, const std::string& unit) {
  plrdata::INASMBLYRecord r;
  data::FileManager f(plrdata::INASMBLYSchema(), r);
  r.ItemID = parent;
  r.MemberItemID = member;
  r.Quantity = qty;
  r.UnitName = unit;
  f.Insert();
}

// The factor goes with the purchase unit: BOX-4SQ is stocked in EA but bought by the CASE with
// factor 12, while the other rows use factor 1.
void VendorPrice(const std::string& item, std::uint32_t vendor, const std::string& price, int priority,
                 const std::string& unit, double factor, const std::string& catalog) {
  plrdata::INVENDORRecord r;
  data::FileManager f(plrdata::INVENDORSchema(), r);
  r.ItemID = item;
  r.VendorID = vendor;
  r.Price = core::Decimal::FromString(price);
  r.Priority = static_cast<std::uint8_t>(priority);
  r.PurchaseUnit = unit;
  r.ConversionFactor = factor;
  r.Catalog = catalog;
  f.Insert();
}

// Writes every row the pictures draw on. It needs the company to be open already, and main relies
// on the ids used here when it fetches records and scripts the forms.
void MakeCompany() {
  plrdata::USERFILERecord user;
  data::FileManager users(plrdata::USERFILESchema(), user);
  // The id must match the USERID that main sets, so that the forms run under a user with the item
  // right and all eight tab flags on.
  user.UserID = "ADM";
  user.MaintainItems = 1;
  user.ItemTabRights = "11111111";
  users.Insert();
  plrdata::SYSTEMSRecord system;
  data::FileManager systems(plrdata::SYSTEMSSchema(), system);
  system.CostingMethod = "F";
  system.InventoryAccount = "1400";
  systems.Insert();
  // Accounts 1400 and 4000 are the ones Item writes into each item.
  for (auto [account, name] : {std::pair{"1400", "Inventory"}, std::pair{"4000", "Sales"},
                               std::pair{"1410", "Inventory - Truck Stock"}}) {
    plrdata::GLMASTERRecord a;
    data::FileManager f(plrdata::GLMASTERSchema(), a);
    a.Account = account;
    a.Description = name;
    f.Insert();
  }
  plrdata::APVENDORRecord v;
  data::FileManager vendors(plrdata::APVENDORSchema(), v);
  v.VendorID = 7;
  v.VendorName = "Graybar Supply";
  v.Address = "1200 Industrial Parkway";
  v.City = "Springfield";
  v.State = "IL";
  v.Zip = "62701";
  v.Phone = "217-555-0100";
  v.Contact = "Sam Ortega";
  v.Email = "orders@graybar.example";
  vendors.Insert();
  // The manager stays bound to v, so emptying the record in place readies it for a second insert;
  // otherwise the next vendor would inherit the address and contact of the first.
  v = {};
  v.VendorID = 12;
  v.VendorName = "Anixter";
  vendors.Insert();

  Item("PANEL-KIT", "200A Panel Installation Kit", "B", "EA", "0");
  Item("BRK-SET", "Breaker Set, 20A and 30A", "B", "SET", "0");
  Item("BRK-20", "Breaker 20A Single Pole", "N", "EA", "10");
  Item("BRK-30", "Breaker 30A Double Pole", "N", "EA", "18.40");
  Item("WIRE-12", "THHN Copper Wire 12 AWG", "N", "FT", "0.21");
  Item("BOX-4SQ", "Junction Box 4in Square", "N", "EA", "4.10");
  Item("GND-KIT", "Grounding Kit", "B", "KIT", "0");
  Item("GND-ROD", "Ground Rod 8ft", "N", "EA", "14.75");
  Item("GND-CLAMP", "Ground Rod Clamp", "N", "EA", "2.35");
  // A bundle with a price of its own, unlike the other bundles, which have 0.
  Item("COVER", "Panel Cover Priced Set", "B", "EA", "55");
  // The only inactive item; it also has a price from vendor 7 below, so that the vendor picture
  // has an inactive row to show.
  Item("OLD-FUSE", "Cartridge Fuse 30A (obsolete)", "N", "EA", "3", false);
  // The links nest three deep, PANEL-KIT to BRK-SET to GND-KIT to GND-ROD, so a tree opened one
  // level differs from a fully expanded one. No bundle contains itself, directly or through
  // another. BOX-4SQ appears twice, once directly and once under COVER.
  Component("PANEL-KIT", "BRK-SET", 2, "SET");
  Component("PANEL-KIT", "WIRE-12", 250, "FT");
  Component("PANEL-KIT", "BOX-4SQ", 4, "EA");
  Component("PANEL-KIT", "COVER", 1, "EA");
  Component("BRK-SET", "BRK-20", 4, "EA");
  Component("BRK-SET", "BRK-30", 2, "EA");
  Component("BRK-SET", "GND-KIT", 1, "KIT");
  Component("GND-KIT", "GND-ROD", 1, "EA");
  Component("GND-KIT", "GND-CLAMP", 2, "EA");
  Component("COVER", "BOX-4SQ", 1, "EA");
  VendorPrice("WIRE-12", 7, "0.1875", 1, "FT", 1, "THHN12-500");
  VendorPrice("BRK-20", 7, "9.25", 1, "EA", 1, "QO120");
  // Belongs to vendor 12, so it falls outside the Vendor 7 filter used for the vendor picture.
  VendorPrice("BRK-30", 12, "17.90", 2, "EA", 1, "QO230");
  VendorPrice("BOX-4SQ", 7, "45.00", 1, "CASE", 12, "4SQ-12");
  VendorPrice("OLD-FUSE", 7, "2.10", 1, "EA", 1, "F30");
  plrdata::INCNVRTRecord c;
  data::FileManager units(plrdata::INCNVRTSchema(), c);
  // The CASE row matches the purchase unit chosen in the vendor price form script. PALLET adds a
  // second unit with a factor that is not a whole number.
  c.ItemID = "BOX-4SQ";
  c.PurchaseUnit = "CASE";
  c.ConversionFactor = 12;
  units.Insert();
  c = {};
  c.ItemID = "BOX-4SQ";
  c.PurchaseUnit = "PALLET";
  c.ConversionFactor = 480.5;
  units.Insert();
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 stands for a missing argument and 1 for a company that could not be opened;
  // otherwise the session supplies the code.
  if (argc < 2) {
    std::cerr << "usage: bundles_vendors_screens <output folder>\n";
    return 2;
  }
  // Must be set before QApplication is constructed, because Qt picks its platform plugin there.
  // With offscreen no display is needed.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  // The process id in the folder name keeps runs going on at the same time apart.
  const auto company =
      std::filesystem::temp_directory_path() / ("plr_bundles_vendors_screens_" + std::to_string(::getpid()));
  std::filesystem::create_directories(company);
  // The files are registered before the company is opened, and rows are written only after both.
  plrdata::RegisterAllFiles();
  if (data::Company::Open(company) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  plrdata::USERID = "ADM";
  plrdata::INIPATH = company.string();
  plrdata::APPDATAFOLDER = company.string();
  plrdata::GLO.LISTBOXGREENBAR = 0xE8F4E8;
  plrdata::GLO.RECORDCOUNTS = 1;
  // With "0" the item entry wizard is off, so the plain item form is used. It is written before
  // any form opens.
  core::IniFile(company / "PLSetup.ini").Set("Brookfax Pallaro", "ItemEntryWizard", "0");
  MakeCompany();

  in::testing::ScreensSession session(out, company / "plrin.INI");
  ui::BasicEnvironment& env = session.env;
  ui::ScriptDriver& driver = session.driver;
  // What grab returns is handed to the script as a step, so the picture is taken when the script
  // reaches that point and not while it is being put together.
  auto grab = [&](const std::string& name) { return session.Grab(name); };
  auto run = [&](const char* what, const std::function<void()>& f) { session.Run(what, f); };

  // The Assembly tab of a bundle, its tree expanded one level and then fully.
  in::RegisterItemWindows();
  // The script is queued first and played when run opens the form below, so each section must line
  // up its steps before its run call.
  driver.In("UpdateINMaster")
      .Press("?Tab:Assembly")
      .Do(grab("bundle_tree_collapsed"), "grab")
      .SelectRow("?LISTBUNDLEITEMS", 1)
      .KeyOn("?LISTBUNDLEITEMS", "SpaceKey")
      .Do(grab("bundle_tree_one_level"), "grab")
      .RightClick("?LISTBUNDLEITEMS", 1);
  // Answers the popup menu raised by the right click that ends the previous steps. The script then
  // returns to the same item form for the last picture.
  driver.ChoosePopup("Expand All");
  driver.In("UpdateINMaster").Do(grab("bundle_tree_expanded"), "grab").Press("?CANCEL").ExpectClose(2);
  plrdata::INM.ItemID = "PANEL-KIT";
  // Loads PANEL-KIT into the shared item buffer, from which the form takes the record to change.
  plrdata::Access.INMASTER.Fetch("KeyItemID");
  env.SetRequest(ui::request::kChange);
  run("item form", [] { in::UpdateINMaster(); });

  // The vendor price form of a new row, with a vendor and a purchase unit chosen.
  plrdata::INM.ItemID = "BOX-4SQ";
  // The parent item is loaded first; the vendor row is then emptied and given only its item id, so
  // the form starts as a new row for BOX-4SQ.
  plrdata::Access.INMASTER.Fetch("KeyItemID");
  plrdata::INV = {};
  plrdata::INV.ItemID = "BOX-4SQ";
  driver.In("UpdateINVendor")
      .Type("?INV:VendorID", "7")
      .Type("?INV:Catalog", "4SQ-12")
      .Choose("?LOC:UnitName", "CASE")
      .Type("?INV:Price", "45")
      .Type("?INV:MinimumOrder", "2")
      .Type("?INV:Priority", "1")
      .Do(grab("vendor_price_form"), "grab")
      .Press("?CANCEL")
      .ExpectClose(2);
  env.SetRequest(ui::request::kInsert);
  run("vendor price form", in::UpdateINVendor);

  // The item grid, a row being changed in place.
  driver.In("EditINMasterInPlace")
      .Do(grab("item_grid"), "grab")
      .SelectRow("?Browse:1", 3)
      .Press("?Change")
      .Type("?Browse:1:EIP:4", "kits and sets")
      .Do(grab("item_grid_editing"), "grab")
      .Key("EscKey")
      .Press("?Close")
      .ExpectClose(1);
  // The environment is shared by all the sections, so the request is set anew instead of leaving
  // the insert request of the previous form in place.
  env.SetRequest(ui::request::kNone);
  run("grid", in::EditINMasterInPlace);

  // The items of a vendor, inactive ones shown.
  plrdata::REPORTFILTER = "Vendor 7";
  // The filter names vendor 7, whose four priced items include the inactive OLD-FUSE; pressing the
  // check box before the picture brings that one in.
  driver.In("BrowseINVendor")
      .Press("?IncludeInactive")
      .Do(grab("vendor_items"), "grab")
      .Press("?Close")
      .ExpectClose(1);
  run("vendor items", in::BrowseINVendor);

  // The parts of a bundle offered by the component form.
  plrdata::INM.ItemID = "PANEL-KIT";
  plrdata::Access.INMASTER.Fetch("KeyItemID");
  // The steps follow the nesting of the windows: the typed bundle raises a question, Add &Parts
  // opens the parts window, and No there closes the component form too. That is why the last step
  // expects result 2 without pressing anything.
  driver.In("UpdateINAsmbly").Type("?INA:MemberItemID", "BRK-SET");
  driver.Answer("Add &Parts");
  driver.In("GetPartsMessage").Do(grab("bundle_parts"), "grab").Press("?No").ExpectClose(2);
  driver.In("UpdateINAsmbly").ExpectClose(2);
  env.SetRequest(ui::request::kInsert);
  run("component form", in::UpdateINAsmbly);

  // The company is closed before its folder is removed, so that its files are no longer in use.
  data::Company::Close();
  std::error_code ec;
  // The overload with an error code does not throw when something can't be deleted, so a leftover
  // temporary folder doesn't change the exit code.
  std::filesystem::remove_all(company, ec);
  return session.ExitCode();
}
