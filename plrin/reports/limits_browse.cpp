#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/binding.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/print_menu.h"
#include "plrin/frame/sort_header.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/limits_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

constexpr int kLimitsForm = 1;
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';

ui::BindingPtr SetField(std::string_view field) {
  return ui::BindField(pd::POLIMITSSchema(), field, &pd::POL);
}

void NoFormatSelected(const ReportFamily& family) {
  ui::Message(
      "This report cannot be printed without first creating |a 'Report Format' with the desired report "
      "limits.|Press the Insert button to create a report format.",
      "No Report Format Selected", family.refusalIcon);
}

class LimitSetBrowse : public ui::Browse {
 public:
  LimitSetBrowse(ui::WindowManager& wm, int list, ui::RowSource& source, const ReportFamily& family)
      : Browse(wm, list, source), family_(family) {}

  int Ask(int request) override {
    if (request == ui::request::kDelete && selected() != 0) {
      UpdateViewRecord();
      // Another known user's lock keeps the set; the form's delete checks again in its transaction.
      if (const std::string owner = LockingOwner(pd::POL, pd::USERID.str()); !owner.empty()) {
        ui::Message("This report is locked and can only be modified or deleted by user " + owner + ".",
                    "Report Cannot Be Deleted", family_.refusalIcon, "&OK");
        return 0;
      }
    }
    return Browse::Ask(request);
  }

 private:
  const ReportFamily& family_;
};

class SavedLimitsBrowse : public ui::WindowManager {
 public:
  explicit SavedLimitsBrowse(const ReportFamily& family)
      : WindowManager(family.browseProcedure), family_(family), key_(family.key) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterReportWindows();
    // Open-maximised is applied below, by the number of saved sets.
    SetIsListWindow(false);
    if (OpenWindow("SavedLimitsBrowse") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    w.title = family_.browseCaption;
    SetHelpTopic(family_.browseHelp);
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<LimitSetBrowse>(*this, Id("?Browse:1"), source_, family_);
    browse_->AddField(SetField("ReportTitle"));
    browse_->AddField(SetField("UserID"));
    browse_->AddField(SetField("ModifyDate"));
    // The family's sets by title, case ignored as the locator compares it: what is typed into
    // "Locate:" (or on the list) finds the title, the family being held by the range.
    locator_.control = Id("?Locator");
    browse_->AddSortOrder("+POL:Report,+UPPER(POL:ReportTitle)", &locator_);
    browse_->AddRange("POL:Report", ui::BindVar(key_));
    favourite_ = pd::GLOBALREPORTLIMIT;
    if (favourite_ != 0) {
      // Favourite mode: the one set, without Add, Delete and Add to Favorites.
      pd::GLOBALREPORTLIMIT = 0;
      browse_->SetFilter("POL:LimitID = ?", {ui::BindVar(favourite_)});
      for (const char* b : {"?Insert", "?Delete", "?Favorite"}) w.Hide(Id(b));
    }
    if (request() == ui::request::kView) {
      browse_->SetButtons(0, 0, 0);
    } else {
      browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"));
    }
    browse_->SetAskProcedure(kLimitsForm);
    SetProcedure(kLimitsForm, family_.form);
    browse_->SetGreenBar(pd::GLO.LISTBOXGREENBAR);
    // Column header sorting (the order is never saved) and column fitting; both see every event
    // before the browse.
    sortHeader_ = std::make_unique<BrowseSortHeader>(*this, *browse_);
    sortHeader_->Init({"POL:ReportTitle", "POL:UserID", "POL:ModifyDate"}, &view_);
    sortHeader_->USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(Id("?Browse:1"));
    w.Alert(kAltI);
    // The browse has the field navigator of every window but leaves it switched off: Enter and the
    // arrow keys keep their meaning in the list.
    navigator_.Init();
    navigator_.SetAlerts(0);
    // Open-maximised: for a list of more than 16 sets.
    OpenMaximisedIf([this] {
      return favourite_ == 0 && CountLimitSets(key_.str(), kMaxHeightAfter + 1) > kMaxHeightAfter;
    });
    return Level::kBenign;
  }

  // "Locate:" shows what the locator has been typed, on the list as in the field itself.
  void BindControls() override {
    window().Bind("LOC:Locator", std::make_shared<ui::FunctionBinding>(
                                     [this] { return core::Value(locator_.text()); }, nullptr));
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == kAltI && !window().Ctl(Id("?Insert")).hidden) {
      window().Post(ui::EventKind::kAccepted, Id("?Insert"));
      return Level::kBenign;
    }
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight && e.control == Id("?Print")) {
      // The click itself never prints: a print runs through the accepted event of Print it posts.
      if (family_.printMenu == PrintMenuStyle::kMenu) {
        PrintMenu();
      } else {
        window().Post(ui::EventKind::kAccepted, Id("?Print"));
      }
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Print")) {
      // A print the menu asked to go to the printer: once, without the preview.
      const bool direct = std::exchange(printDirectly_, false);
      direct ? Print(false) : Print();
    } else if (c == Id("?Duplicate")) {
      Duplicate();
    } else if (c == Id("?Favorite")) {
      AddToFavourites();
    } else {
      return WindowManager::TakeAccepted();
    }
    return Level::kBenign;
  }

 private:
  static constexpr int kMaxHeightAfter = 16;

  // The highlighted set in the POLIMITS buffer; false (and the Print message) when there is none.
  bool Highlighted() {
    if (browse_->RowCount() == 0 || browse_->selected() == 0) {
      NoFormatSelected(family_);
      return false;
    }
    browse_->UpdateViewRecord();
    return true;
  }

  // The right-click menu of Print: preview with the user's option, or print once directly (a
  // per-call flag; the user's preview option is not rewritten).
  void PrintMenu() {
    const PrintMenuChoice choice = AskPrintMenu();
    if (choice == PrintMenuChoice::kNone) return;
    printDirectly_ = choice == PrintMenuChoice::kDirect;
    window().Post(ui::EventKind::kAccepted, Id("?Print"));
  }

  void Print(std::optional<bool> previewing = std::nullopt) {
    if (!Highlighted()) return;
    if (pd::POL.LimitID == 0 && family_.printRenumbersZeroId) {
      // A set stored with id 0 gets a new one (with its list rows and favourites) before it prints;
      // a family that does not renumber prints it with the id 0, which it keeps.
      const LimitResult renumbered = RenumberLimitSet(0);
      if (!renumbered) {
        ui::Message(renumbered.message + " Saving POLimits", "", ui::MessageIcon::kNone, "&OK");
        return;
      }
      ReadLimitSet(renumbered.id, pd::POL);
    }
    pd::REPORTFILTER = std::to_string(pd::POL.LimitID);
    const pd::POLIMITSRecord kept = pd::POL;
    family_.report(previewing.value_or(pd::GLO.PRINTPREVIEW != 0));
    pd::POL = kept;
    browse_->ResetFromBuffer();
  }

  void Duplicate() {
    if (!Highlighted()) return;
    // A family that copies the set's list rows too has copies that print what their original prints.
    const LimitResult copy =
        DuplicateLimitSet(pd::POL.LimitID, pd::USERID.str(), core::Today(), family_.duplicateCopiesListRows);
    if (!copy) {
      ui::Message(copy.message + " Inserting POLimits", "", ui::MessageIcon::kNone, "&OK");
      browse_->ResetFromFile();
      return;
    }
    ReadLimitSet(copy.id, pd::POL);
    browse_->ResetFromBuffer();
  }

  void AddToFavourites() {
    if (!Highlighted()) return;
    std::string error;
    switch (AddFavourite(pd::POL.LimitID, pd::USERID.str(), family_.favouriteName, pd::POL.ReportTitle.str(),
                         &error)) {
      case FavouriteOutcome::kAlreadyAdded:
        ui::Message("This report has already been added to your Favorite Report list.",
                    "Report Already Added", ui::MessageIcon::kExclamation, "&OK", 1,
                    pd::GLO.AUDIBLEBEEPS != 0);
        break;
      case FavouriteOutcome::kAdded:
        ui::Message("This report has now been added to your Favorite Report list", "Report Added");
        break;
      case FavouriteOutcome::kNotNumbered:
        ui::Message(error + " Autoincrementing MemLimit", "", ui::MessageIcon::kNone, "&OK");
        break;
      case FavouriteOutcome::kFailed:
        ui::Message(error + " Inserting MemLimit", "", ui::MessageIcon::kNone, "&OK");
        break;
    }
  }

  const ReportFamily& family_;
  // The family key as POL:Report holds it (30 characters: "IN Profitability Report" is longer
  // than 20, and a shorter value would match none of the family's sets).
  core::Text<30> key_;
  std::int32_t favourite_ = 0;
  data::View view_{pd::Access.POLIMITS};
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<LimitSetBrowse> browse_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
  ListColumnAutoSizer sizer_{*this};
  FieldNavigator navigator_{*this, false};
  bool printDirectly_ = false;
};

}  // namespace

void RunSavedLimitsBrowse(const ReportFamily& family) {
  SavedLimitsBrowse(family).Run();
}

}  // namespace plr::in::reports
