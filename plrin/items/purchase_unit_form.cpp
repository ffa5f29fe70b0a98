// UpdateINCnvrt: the purchase unit form.
#include "plrin/items/purchase_unit_form.h"

#include <string>

#include "platform/core/text.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/form_helpers.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/item_common.h"
#include "plrin/items/item_row_form.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

extern const char* const k_purchase_unit_form_windows;

namespace {

using plrdata::Access;
using plrdata::INC;
using plrdata::INM;

constexpr const char* kProcedure = "UpdateINCnvrt";

void RegisterWindows() {
  // The static initialiser runs at the first call only, so opening the form again does not add the
  // definitions a second time.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_purchase_unit_form_windows, "purchase_unit_form.win");
    return true;
  }();
  (void)done;
}

// Edits the INC buffer for the item held in the INM buffer. INM must therefore hold the right item
// before the form runs, since both the new row's item id and the selling unit in the text come
// from it.
class PurchaseUnitForm : public ItemRowForm {
 public:
  PurchaseUnitForm() : ItemRowForm(kProcedure, Access.INCNVRT) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // The window keeps no position of its own: what is stored under its name stays as it was.
    kept_.Read(*this);
    if (auto l = OpenForm("Adding a Conversion Factor", "Changing a Conversion Factor");
        l != ui::Level::kBenign) {
      return l;
    }
    ui::Window& w = window();
    const ui::UiOptions opts = env().Options();
    // The designed rectangle is restored first, then its corner is replaced by the start position
    // from the options. Width and height thus come from the definition.
    w.at = w.definition().at;
    w.at.x = opts.startX;
    w.at.y = opts.startY;
    AddHistoryField(Id("?INC:PurchaseUnit"));
    AddHistoryField(Id("?INC:ConversionFactor"));
    // Built before FinishOpening so that the bound text is ready when the window opens.
    BuildConversionText();
    FinishOpening({"?INC:PurchaseUnit"});
    return ui::Level::kBenign;
  }

  // Ends the window through kept_, which read the stored position in Init; both calls are needed
  // for that position to stay as it was.
  ui::Level Kill() override { return kept_.Kill(*this); }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, plrdata::INCNVRTSchema(), &INC);
    // Binds the member itself, so a rebuilt text appears at the next Display without binding it
    // again.
    w.Bind("LOC:ConversionText", ui::BindVar(conversionText_));
  }

  void PrimeFields() override { INC.ItemID = INM.ItemID; }

  ui::Level TakeAccepted() override {
    if (event().control == Id("?INC:PurchaseUnit")) {
      // The base handles the accepted unit first, then the text is built from the buffer. In the
      // other order it could show the previous unit.
      const ui::Level l = ItemRowForm::TakeAccepted();
      BuildConversionText();
      window().Display();
      return l;
    }
    return ItemRowForm::TakeAccepted();
  }

 protected:
  bool OkChecks() override {
    // A zero or negative factor is refused with a message, and the cursor goes back to that field.
    if (INC.ConversionFactor > 0) return true;
    ui::Message("The conversion factor must be greater than 0.", "Invalid Conversion Factor",
                ui::MessageIcon::kExclamation);
    window().Select(Id("?INC:ConversionFactor"));
    return false;
  }

  // Deleting and viewing are allowed whatever the factor is, so an old row holding 0 can still be
  // removed or looked at.
  bool RowSavable() override {
    return request() == ui::request::kDelete || request() == ui::request::kView || INC.ConversionFactor > 0;
  }

  void RememberEntries() override { autoEntry_.Remember("?INC:PurchaseUnit", INC.PurchaseUnit.str()); }

 private:
  // With the selling unit EA and the purchase unit BOX this reads "EA per BOX".
  void BuildConversionText() { conversionText_ = INM.Unit.str() + " per " + INC.PurchaseUnit.str(); }

  KeptWindowPosition kept_;
  std::string conversionText_;
};

}  // namespace

void UpdateINCnvrt() {
  RegisterWindows();
  PurchaseUnitForm().Run();
}

PLRIN_PROCEDURE(UpdateINCnvrt);

}  // namespace plr::in
