// UpdateINCnvrt: the purchase unit form.
#include "plrin/items/purchase_unit_form.h"

#include <optional>
#include <string>

#include "platform/core/text.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/item_common.h"

namespace plr::in {

extern const char* const k_purchase_unit_form_windows;

namespace {

using plrdata::Access;
using plrdata::INC;
using plrdata::INM;

constexpr const char* kProcedure = "UpdateINCnvrt";
constexpr const char* kPositionKeys[] = {"XPos", "YPos", "Width", "Height"};

void RegisterWindows() {
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_purchase_unit_form_windows, "purchase_unit_form.win");
    return true;
  }();
  (void)done;
}

class PurchaseUnitForm : public ui::WindowManager {
 public:
  PurchaseUnitForm() : WindowManager(kProcedure), file_(Access.INCNVRT), navigator_(*this) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    SetPrimary(file_);
    // The window keeps no position of its own: what is stored under its name stays as it was.
    if (core::IniFile* ini = env().Settings()) {
      for (const char* key : kPositionKeys) kept_.push_back(ini->Get(kProcedure, key));
    }
    if (OpenWindow(kProcedure) != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    const ui::UiOptions opts = env().Options();
    w.at = w.definition().at;
    w.at.x = opts.startX;
    w.at.y = opts.startY;
    switch (request()) {
      case ui::request::kInsert:
        w.title = "Adding a Conversion Factor";
        break;
      case ui::request::kChange:
        w.title = "Changing a Conversion Factor";
        break;
      case ui::request::kView:
        w.title = "View Record";
        break;
      default:
        break;
    }
    AddHistoryField(Id("?INC:PurchaseUnit"));
    AddHistoryField(Id("?INC:ConversionFactor"));
    BuildConversionText();
    w.Alert(ui::key::kMouseRight);
    navigator_.Init();
    navigator_.ExcludeControl(Id("?OK"));
    navigator_.SetAlerts(0);
    autoEntry_.Register("?INC:PurchaseUnit");
    w.Display();
    return ui::Level::kBenign;
  }

  ui::Level Kill() override {
    const bool opened = HasWindow() && window().opened;
    const ui::Level l = WindowManager::Kill();
    if (core::IniFile* ini = env().Settings(); ini && opened && kept_.size() == std::size(kPositionKeys)) {
      for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (kept_[i]) {
          ini->Set(kProcedure, kPositionKeys[i], *kept_[i]);
        } else {
          ini->Remove(kProcedure, kPositionKeys[i]);
        }
      }
    }
    return l;
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, plrdata::INCNVRTSchema(), &INC);
    w.Bind("LOC:ConversionText", ui::BindVar(conversionText_));
  }

  void PrimeFields() override { INC.ItemID = INM.ItemID; }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight && EditContextMenu(*this) >= 0) {
      return ui::Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    ui::Window& w = window();
    if (c == Id("?OK") && !w.acceptAll && request() != ui::request::kView) {
      Update();
      if (!ReadItemRights(false).MayChange()) return ui::Level::kNotify;
      if (!(INC.ConversionFactor > 0)) {
        ui::Message("The conversion factor must be greater than 0.", "Invalid Conversion Factor",
                    ui::MessageIcon::kExclamation);
        w.Select(Id("?INC:ConversionFactor"));
        return ui::Level::kNotify;
      }
    } else if (c == Id("?INC:PurchaseUnit")) {
      const ui::Level l = WindowManager::TakeAccepted();
      BuildConversionText();
      w.Display();
      return l;
    }
    return WindowManager::TakeAccepted();
  }

 protected:
  bool SaveRecord() override {
    if (request() != ui::request::kView && !ReadItemRights(false).MayChange()) return false;
    if (request() != ui::request::kDelete && request() != ui::request::kView && !(INC.ConversionFactor > 0)) {
      return false;
    }
    if (!WindowManager::SaveRecord()) return false;
    if (request() != ui::request::kDelete) autoEntry_.Remember("?INC:PurchaseUnit", INC.PurchaseUnit.str());
    return true;
  }

 private:
  void BuildConversionText() { conversionText_ = INM.Unit.str() + " per " + INC.PurchaseUnit.str(); }

  ui::FileManagerRecord file_;
  FieldNavigator navigator_;
  kits::AutoEntryWindow autoEntry_ = WindowAutoEntry(kProcedure);
  std::string conversionText_;
  std::vector<std::optional<std::string>> kept_;
};

}  // namespace

void UpdateINCnvrt() {
  RegisterWindows();
  PurchaseUnitForm().Run();
}

PLRIN_PROCEDURE(UpdateINCnvrt);

}  // namespace plr::in
