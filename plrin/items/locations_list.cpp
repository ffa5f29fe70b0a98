// BrowseINLoc: the list of stock locations, where locations are added, changed and deleted, and the
// location lookup that forms open with request 4.
#include <memory>
#include <string>

#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/locations.h"
#include "plrin/items/locations_common.h"
#include "plrin/items/locations_messages.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

constexpr int kUpdateForm = 1;
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';

// The user's right to maintain locations, read once when the list opens. A user record that cannot
// be read gives no right (the notice says why).
bool ReadMaintainLocations() {
  auto& users = pd::Access.USERFILE;
  users.Clear();
  pd::USR.UserID = pd::USERID;
  if (users.TryFetch("KeyUserID") != data::Status::kOk) {
    ShowFileErrorNotice("Getting User Record");
    return false;
  }
  return pd::USR.MaintainLocations != 0;
}

void ShowLocationAccessRefusal() {
  ui::Message("Your user access level is insufficient to make changes to the Item Price File.",
              "Access Denied", ui::MessageIcon::kExclamation, "&OK", 1, pd::GLO.AUDIBLEBEEPS != 0);
}

class LocationBrowse : public ui::Browse {
 public:
  LocationBrowse(ui::WindowManager& wm, int list, ui::RowSource& source, const bool& mayMaintain)
      : Browse(wm, list, source), mayMaintain_(mayMaintain) {}

  // The refusals belong to the commands themselves, whatever invoked them (button, key or mouse).
  int Ask(int request) override {
    if (manager().request() == ui::request::kView) return ui::response::kCancelled;
    switch (request) {
      case ui::request::kInsert:
        return Refused(/*readOnlyToo=*/true) ? 0 : Browse::Ask(request);
      case ui::request::kChange:
        return Refused(/*readOnlyToo=*/false) ? 0 : Browse::Ask(request);
      case ui::request::kDelete:
        return AskDelete();
      default:
        return Browse::Ask(request);
    }
  }

 private:
  // Refuses a change of the locations to a user without the right to maintain them and, with
  // `readOnlyToo`, to a read-only user (who is told first); true = refused.
  bool Refused(bool readOnlyToo) const {
    if (readOnlyToo && pd::INREADONLY != 0) {
      ShowReadOnlyRefusal();
      return true;
    }
    if (!mayMaintain_) {
      ShowLocationAccessRefusal();
      return true;
    }
    return false;
  }

  int AskDelete() {
    if (Refused(/*readOnlyToo=*/true)) return 0;
    if (selected() == 0) return 0;
    UpdateViewRecord();
    // A first look for the message; the form's delete checks again in its transaction.
    const RecordUse use = FindLocationUse(pd::INL.LocationID.str());
    if (!use.Empty()) {
      ShowLocationInUse(use);
      return 0;
    }
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return ui::response::kCancelled;
    }
    SetConfirmDelete(false);
    const int response = Browse::Ask(ui::request::kDelete);
    SetConfirmDelete(true);
    return response;
  }

  const bool& mayMaintain_;
};

class BrowseINLocWindow : public SendToListWindow {
 public:
  BrowseINLocWindow() : SendToListWindow("BrowseINLoc") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow("BrowseINLoc") != Level::kBenign) return Level::kFatal;
    mayMaintain_ = ReadMaintainLocations();
    AddListClose(Id("?Close"));
    browse_ = std::make_unique<LocationBrowse>(*this, Id("?Browse:1"), source_, mayMaintain_);
    browse_->AddField(LocationField("LocationID"));
    browse_->AddField(LocationField("Description"));
    locator_.control = Id("?LocationLocator");
    browse_->AddSortOrder("KeyLocationID", &locator_);
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"), Id("?Select"));
    browse_->SetAskProcedure(kUpdateForm);
    SetProcedure(kUpdateForm, UpdateINLoc);
    if (request() == ui::request::kView) {
      for (const char* b : {"?Insert", "?Change", "?Delete"}) window().Disable(Id(b));
    }
    autoEntry_ = std::make_unique<AutoEntryHook>(*this, "BrowseINLoc");
    autoEntry_->Register("?LocationLocator");
    sortHeader_ = std::make_unique<ListSortHeader>(*this, *browse_);
    sortHeader_->Init({"INL:LocationID", "INL:Description"}, &view_);
    sortHeader_->USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(Id("?Browse:1"));
    // A lookup opens at the location the caller left in the buffer (when there is one).
    if (request() == ui::request::kSelect && !pd::INL.LocationID.IsBlank() &&
        pd::Access.INLOC.TryFetch("KeyLocationID") == data::Status::kOk) {
      browse_->ResetFromBuffer();
    }
    window().Alert(kAltI);
    return Level::kBenign;
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == kAltI) {
      window().Post(ui::EventKind::kAccepted, Id("?Insert"));
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level TakeSelected() override {
    // The locator shows what is typed into the list and never keeps the focus.
    if (event().control == Id("?LocationLocator")) window().Select(Id("?Browse:1"));
    return WindowManager::TakeSelected();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Training")) {
      PlayTrainingVideo("INLoc");
      window().Select(window().NextField(c, false));
      return Level::kBenign;
    }
    return SendToListWindow::TakeAccepted();
  }

 protected:
  const ui::Browse* SentBrowse() const override { return browse_.get(); }

 private:
  void SendTo() override {
    SendListContents(*browse_, window().title,
                     core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Inventory Locations", SortText());
  }
  std::string SortText() const { return sortHeader_ ? sortHeader_->GetSortString() : std::string(); }

  data::View view_{pd::Access.INLOC};
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<LocationBrowse> browse_;
  std::unique_ptr<AutoEntryHook> autoEntry_;
  std::unique_ptr<ListSortHeader> sortHeader_;
  ListColumnAutoSizer sizer_{*this};
  bool mayMaintain_ = false;
};

}  // namespace

void BrowseINLoc() {
  RegisterLocationWindows();
  BrowseINLocWindow().Run();
}
PLRIN_PROCEDURE(BrowseINLoc);

}  // namespace plr::in
