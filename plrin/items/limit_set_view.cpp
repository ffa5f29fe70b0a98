// UpdatePOLimits: the fields of the limit set in the POLIMITS buffer on four tabs. The form only
// shows: asked to insert, change or delete it refuses and ends before the user can work in it, and
// it never writes POLIMITS.
#include "plrin/items/limit_set_view.h"

#include <memory>
#include <string>

#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/locations_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

extern const char* const kLimitSetViewWindowDefinitions;

namespace {

namespace pd = plr::plrdata;
using ui::Level;

constexpr ui::KeyCode kCtrlH = ui::kCtrlMod | 'H';

void RegisterLimitSetViewWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  if (registry.Find("UpdatePOLimits") == nullptr) {
    registry.AddText(kLimitSetViewWindowDefinitions, "limit_set_view.win");
  }
}

// The text fields the auto entry remembers.
constexpr const char* kAutoEntryFields[] = {
    "?POL:UserID", "?POL:Report",     "?POL:ReportTitle", "?POL:DateLimitType", "?POL:JobFrom",
    "?POL:JobTo",  "?POL:POFrom",     "?POL:POTo",        "?POL:CostCodeFrom",  "?POL:CostCodeTo",
    "?POL:EQFrom", "?POL:EQTo",       "?POL:Sequence",    "?POL:SortDetail",    "?POL:CatFrom",
    "?POL:CatTo",  "?POL:Orientation"};

class UpdatePOLimitsWindow : public ui::WindowManager {
 public:
  UpdatePOLimitsWindow() : WindowManager("UpdatePOLimits") {
    // The form keeps its own place: not moved to STARTX, STARTY.
    SetPlaceAtStart(false);
  }

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (const int refusal = LimitSetViewRefusal(request()); refusal != 0) {
      ShowLimitSetViewRefusal(refusal);
      SetResponse(ui::response::kCancelled);
      return Level::kFatal;
    }
    if (OpenWindow("UpdatePOLimits") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    // The position kept at the last closing applies at every opening.
    LibraryIni().Fetch(procedureName(), w);
    SetOkControl(Id("?OK"));
    SetCancelControl(Id("?Cancel"));
    const bool viewing = request() == ui::request::kView;
    w.title = viewing ? "Viewing a Cash Register Sale" : "";
    for (const ui::Control& c : w.controls()) {
      if (c.use.rfind("POL:", 0) != 0) continue;
      AddHistoryField(c.id);
      w.Alert(c.id, kCtrlH);
      if (viewing && c.kind == ui::ControlKind::kEntry) w.Ctl(c.id).readOnly = true;
    }
    autoEntry_ = std::make_unique<AutoEntryHook>(*this, "UpdatePOLimits");
    for (const char* f : kAutoEntryFields) autoEntry_->Register(f);
    w.Alert(ui::key::kMouseRight);
    return Level::kBenign;
  }

  void BindControls() override {
    for (const ui::Control& c : window().controls()) {
      if (c.use.rfind("POL:", 0) == 0) window().BindControl(c.id, LimitField(c.use));
    }
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == kCtrlH) {
      RestoreHistory(e.control);
      return Level::kBenign;
    }
    return WindowManager::TakeFieldEvent();
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight) {
      if (EditContextMenu(*this) >= 0) return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

 private:
  std::unique_ptr<AutoEntryHook> autoEntry_;
};

}  // namespace

int LimitSetViewRefusal(int request) {
  switch (request) {
    case ui::request::kInsert:
      return kInsertNotAllowed;
    case ui::request::kChange:
      return kChangeNotAllowed;
    case ui::request::kDelete:
      return kDeleteNotAllowed;
    default:
      return 0;
  }
}

void ShowLimitSetViewRefusal(int number) {
  const char* what = number == kInsertNotAllowed   ? "inserted"
                     : number == kChangeNotAllowed ? "changed"
                                                   : "deleted";
  const char* title = number == kInsertNotAllowed   ? "Insert Not Allowed"
                      : number == kChangeNotAllowed ? "Change Not Allowed"
                                                    : "Delete Not Allowed";
  ui::Message(
      std::string("Records cannot be ") + what + " from this form (error " + std::to_string(number) + ").",
      title, ui::MessageIcon::kExclamation, "&OK");
}

void UpdatePOLimits() {
  RegisterLimitSetViewWindows();
  UpdatePOLimitsWindow().Run();
}
PLRIN_PROCEDURE(UpdatePOLimits);

}  // namespace plr::in
