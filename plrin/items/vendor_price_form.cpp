// UpdateINVendor: the vendor price form.
#include "plrin/items/vendor_price_form.h"

#include <vector>

#include "platform/core/text.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/text_case.h"
#include "plrin/items/item_common.h"
#include "plrin/items/item_row_form.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrap.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

// The extern matters: a const object at namespace scope otherwise has internal linkage, and this
// name could not refer to the text defined elsewhere.
extern const char* const k_vendor_price_form_windows;

// Serves display only: INV.ConversionFactor is never set from this text. A factor that does not
// fit the decimal gives "?", so such a row can still be opened.
std::string FactorText(double factor) {
  try {
    return core::Decimal::FromDouble(factor, 9).ToText();
  } catch (const core::DecimalOverflow&) {
    return "?";
  }
}

namespace {

using plrdata::Access;
using plrdata::APV;
using plrdata::INM;
using plrdata::INV;

constexpr int kVendorLookup = 1;
constexpr const char* kCaseField = "INV:Catalog";

// The initialiser of the function's static runs once per process, so opening the form again does
// not add the window text a second time.
void RegisterWindows() {
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_vendor_price_form_windows, "vendor_price_form.win");
    return true;
  }();
  (void)done;
}

// A purchase unit offered for the row: its name and the selling units in one of it.
struct UnitChoice {
  std::string name;
  double factor = 1;
};

// The purchase units as the drop list shows them.
class UnitList : public ui::ListData {
 public:
  std::vector<UnitChoice> units;
  int RowCount() const override { return static_cast<int>(units.size()); }
  // The answer refers to the one shared row_, which the next call overwrites, so a caller must
  // finish with a row before asking for another. The index counts from 0 and is not checked.
  const ui::ListRow& Row(int index) const override {
    row_.cells.assign(1, {});
    row_.cells[0].text = ui::FormatValue(units[static_cast<std::size_t>(index)].name, "@s8");
    return row_;
  }

 private:
  mutable ui::ListRow row_;
};

// Works directly on the global buffers: INV is the row being edited, INM its item and APV the
// vendor whose address is shown. The LOC: members hold derived text, which has to be rebuilt
// whenever the unit or the vendor changes.
class VendorPriceForm : public ItemRowForm {
 public:
  VendorPriceForm() : ItemRowForm("UpdateINVendor", Access.INVENDOR) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    SetProcedure(kVendorLookup, siblings::BROWSEAPVENDOR);
    if (auto l = OpenForm("Adding a Vendor Price", "Changing a Vendor Price"); l != ui::Level::kBenign)
      return l;
    ui::Window& w = window();
    for (const char* c :
         {"?INV:VendorID", "?INV:Catalog", "?INV:Price", "?INV:MinimumOrder", "?INV:Priority"}) {
      AddHistoryField(Id(c));
    }
    // Has to come before the branches below: a new row takes the first unit of this list, and
    // ShowUnitChoice searches it.
    FillUnits();
    textCase_.Add(Id("?INV:Catalog"), kCaseField);
    itemText_ = INM.ItemID.str() + " - " + INM.Description.str();
    // An existing row shows the factor stored in it, even when the item's INCNVRT row now holds
    // another. The stored factor stays until a unit is picked.
    if (request() == ui::request::kChange || request() == ui::request::kView) {
      unitName_ = INV.PurchaseUnit.str();
      conversionText_ =
          FactorText(INV.ConversionFactor) + " " + INM.Unit.str() + " per " + INV.PurchaseUnit.str();
      ShowAddress();
    } else {
      // A new row starts in the item's own unit.
      unitName_ = units_.units.front().name;
      INV.PurchaseUnit = unitName_;
      INV.ConversionFactor = 1;
      conversionText_.clear();
      ShowAddress();
    }
    ShowUnitChoice();
    w.Alert(Id("?INV:VendorID"), ui::key::kF2);
    FinishOpening({"?INV:Catalog"});
    return ui::Level::kBenign;
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, plrdata::INVENDORSchema(), &INV);
    BindRecordFields(w, plrdata::APVENDORSchema(), &APV);
    w.Bind("LOC:ItemText", ui::BindVar(itemText_));
    w.Bind("LOC:UnitName", ui::BindVar(unitName_));
    w.Bind("LOC:ConversionText", ui::BindVar(conversionText_));
    w.Bind("LOC:Address2", ui::BindVar(address2_));
    w.Bind("LOC:CityLine", ui::BindVar(cityLine_));
    // The control keeps a plain pointer to this form's member, which Kill takes back before the
    // window is closed.
    w.Ctl("?LOC:UnitName").list = &units_;
  }

  // A new row belongs to the item of the item form (its list primes it so).
  void PrimeFields() override {
    if (INV.ItemID.IsBlank()) INV.ItemID = INM.ItemID;
  }

  ui::Level Kill() override {
    // Kill can also run when no window was opened, hence the test.
    if (HasWindow()) window().Ctl("?LOC:UnitName").list = nullptr;
    return WindowManager::Kill();
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey) {
      // The form takes the Ctrl+click itself (before the menu's own hook) so that the catalog
      // number follows the case chosen.
      if (e.key == TextCaseMenu::kCtrlClick && e.control == Id("?INV:Catalog")) {
        ChooseCatalogCase();
        return ui::Level::kBenign;
      }
      if (e.key == ui::key::kF2 && e.control == Id("?INV:VendorID")) {
        // F2 is turned into a press of the lookup button, so both ways go through the same branch
        // of TakeAccepted.
        window().Post(ui::EventKind::kAccepted, Id("?LookupVendor"));
        return ui::Level::kBenign;
      }
    }
    return ItemRowForm::TakeEvent();
  }

  ui::Level TakeNewSelection() override {
    if (event().control == Id("?LOC:UnitName")) UnitChosen();
    return WindowManager::TakeNewSelection();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    ui::Window& w = window();
    // While acceptAll is set, the vendor control goes straight to the base class, so no vendor
    // list opens and the address is not read again.
    if (c == Id("?INV:VendorID") && !w.acceptAll) {
      // The base class handles the entry first because VendorAccepted works from INV.VendorID. Its
      // level is what is returned, whatever the vendor check does.
      const ui::Level l = ItemRowForm::TakeAccepted();
      VendorAccepted();
      return l;
    } else if (c == Id("?LookupVendor")) {
      Update();
      APV.VendorID = INV.VendorID;
      // APV carries the vendor id into the lookup and the chosen one back. A lookup that is not
      // completed leaves INV.VendorID as it was.
      if (Run(kVendorLookup, ui::request::kSelect) == ui::response::kCompleted) INV.VendorID = APV.VendorID;
      w.Display();
      // Posted after a cancelled lookup too: the lookup may have left another vendor in APV, and
      // VendorAccepted reads the row's own vendor again.
      w.Post(ui::EventKind::kAccepted, Id("?INV:VendorID"));
      return ui::Level::kBenign;
    } else if (c == Id("?Map")) {
      if (!APV.Address.IsBlank()) {
        plrdata::JOBFIELD = "Vendor";
        siblings::DISPLAYMAP();
      }
      w.Select(Id("?INV:Catalog"));
      return ui::Level::kBenign;
    } else if (c == Id("?LOC:UnitName")) {
      // The same work as in TakeNewSelection. Running it for both events does no harm, as it only
      // copies the selected unit again.
      UnitChosen();
      return ui::Level::kBenign;
    }
    return ItemRowForm::TakeAccepted();
  }

 protected:
  bool OkChecks() override {
    if (!INV.PurchaseUnit.IsBlank()) return true;
    window().Select(Id("?LOC:UnitName"));
    return false;
  }

  void RememberEntries() override { autoEntry_.Remember("?INV:Catalog", INV.Catalog.str()); }

 private:
  // The item's own unit, then its purchase units in unit order, each with its factor as stored.
  void FillUnits() {
    // The item's own unit is added unconditionally, so the list is never empty and its first entry
    // has factor 1. Reading stops at the first status other than kOk, so a read error merely
    // shortens the list.
    units_.units.clear();
    units_.units.push_back({INM.Unit.str(), 1});
    // A local record and file manager keep this scan from moving or overwriting a shared INCNVRT
    // buffer.
    plrdata::INCNVRTRecord row;
    data::FileManager rows(plrdata::INCNVRTSchema(), row);
    row.ItemID = INM.ItemID;
    rows.SetPrefix("KeyItemUnit", 1);
    while (rows.TryNext() == data::Status::kOk)
      units_.units.push_back({row.PurchaseUnit.str(), row.ConversionFactor});
  }

  // The drop list shows the row's unit (chosen when it is one of the list).
  void ShowUnitChoice() {
    // The control's selection counts from 1, with 0 for none: with units EA, BOX and CASE, "BOX"
    // is found at i = 1 and selects 2. The first match wins. A stored unit that is no longer
    // offered selects nothing, but its name is still shown through c.screen.
    ui::Control& c = window().Ctl("?LOC:UnitName");
    c.selected = 0;
    for (std::size_t i = 0; i < units_.units.size(); ++i) {
      if (core::CompareText(units_.units[i].name, unitName_) == 0) {
        c.selected = static_cast<int>(i) + 1;
        break;
      }
    }
    c.screen = ui::FormatValue(unitName_, "@s8");
    window().Touch();
  }

  void UnitChosen() {
    ui::Control& c = window().Ctl("?LOC:UnitName");
    // With nothing selected, the row keeps its unit and factor; this protects a stored unit that
    // is not in the list.
    if (c.selected < 1 || c.selected > static_cast<int>(units_.units.size())) return;
    const UnitChoice& u = units_.units[static_cast<std::size_t>(c.selected - 1)];
    INV.PurchaseUnit = u.name;
    unitName_ = u.name;
    // Unit and factor are always replaced together, and the factor comes from the list entry
    // rather than from its display text. Picking BOX with factor 12 for an item sold in EA stores
    // 12 and shows "12 EA per BOX".
    INV.ConversionFactor = u.factor;
    conversionText_ = FactorText(u.factor) + " " + INM.Unit.str() + " per " + u.name;
    ShowUnitChoice();
    window().Display();
  }

  void VendorAccepted() {
    ui::Window& w = window();
    // A vendor id of 0 is accepted without a lookup unless the control is required; ShowAddress
    // then blanks the address.
    if (INV.VendorID != 0 || w.Ctl("?INV:VendorID").required) {
      APV.VendorID = INV.VendorID;
      // The fetch finds the vendor by the key value placed in APV just before. An id that is not
      // found opens the vendor list instead of being refused outright.
      if (Access.APVENDOR.TryFetch("KeyVendorID") != data::Status::kOk) {
        if (Run(kVendorLookup, ui::request::kSelect) != ui::response::kCompleted) {
          // The lookup leaves the row it highlighted in the vendor buffer: a vendor not found shows
          // nothing of it.
          ShowAddress();
          w.Display();
          w.Select(Id("?INV:VendorID"));
          return;
        }
        INV.VendorID = APV.VendorID;
      }
    }
    ShowAddress();
    w.Display();
  }

  void ShowAddress() {
    // Reads the vendor again from INV.VendorID instead of relying on what APV holds, since a
    // lookup may have left another row there. APV's fields are bound to the window, so clearing
    // the buffer blanks them as well.
    APV.VendorID = INV.VendorID;
    if (INV.VendorID == 0 || Access.APVENDOR.TryFetch("KeyVendorID") != data::Status::kOk) {
      // A vendor that cannot be read shows nothing of another vendor.
      Access.APVENDOR.Clear();
      address2_.clear();
      cityLine_.clear();
      return;
    }
    // City "Austin", state "TX" and zip "78701" give "Austin, TX  78701"; without a city the line
    // is "TX  78701", moved to the left.
    cityLine_ = !APV.City.IsBlank() ? APV.City.str() + ", " + APV.State.Padded() + "  " + APV.Zip.str()
                                    : core::LeftJustify(APV.State.Padded() + "  " + APV.Zip.str());
    cityLine_ = core::Clip(cityLine_);
    if (!APV.Address2.IsBlank()) {
      address2_ = APV.Address2.str();
    } else {
      // Without a second address line the city line moves up into its place, so no empty line is
      // left in the middle.
      address2_ = cityLine_;
      cityLine_.clear();
    }
  }

  // Ctrl+click on the catalog number: its text case, which the text follows at once.
  void ChooseCatalogCase() {
    ui::Window& w = window();
    const int id = w.Id("?INV:Catalog");
    const std::string chosen = textCase_.Choose(id);
    // An empty answer means no case was chosen. Answers other than "UPR" and "CAP" leave the
    // catalog number as typed.
    if (chosen.empty()) return;
    if (chosen == "UPR") INV.Catalog = core::Upper(INV.Catalog.str());
    if (chosen == "CAP") INV.Catalog = ui::CapitaliseWords(INV.Catalog.str());
    w.Display(id);
  }

  TextCaseMenu textCase_{*this};  // the catalog number's Ctrl+click case menu
  UnitList units_;
  std::string itemText_;
  std::string unitName_;
  std::string conversionText_;
  std::string address2_;
  std::string cityLine_;
};

}  // namespace

// The window text must be registered before the form runs, because opening the form needs its
// definition. The form object lives until Run returns.
void UpdateINVendor() {
  RegisterWindows();
  VendorPriceForm().Run();
}

PLRIN_PROCEDURE(UpdateINVendor);

}  // namespace plr::in
