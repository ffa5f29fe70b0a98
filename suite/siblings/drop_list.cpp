// UPDATEDROPLIST: the value form of a drop-down list kept in DROPLIST.
#include "platform/core/datetime.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/resources.h"

namespace plr::siblings {

namespace {

using plrdata::DPL;

class UpdateDropListWindow : public ui::WindowManager {
 public:
  // The list name is taken from REPORTFILTER once, at construction; Init replaces it with the
  // row's own name unless a row is being added.
  UpdateDropListWindow() : WindowManager("UpdateDropList"), listName_(plrdata::REPORTFILTER.str()) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    SetPrimary(record_);
    if (OpenWindow("UpdateDropList") != ui::Level::kBenign) return ui::Level::kFatal;
    if (request() == ui::request::kInsert) window().title = "Adding a Value";
    if (request() == ui::request::kChange) window().title = "Changing a Value";
    if (request() != ui::request::kInsert) listName_ = DPL.FieldName;
    return ui::Level::kBenign;
  }
  void BindControls() override {
    window().Bind("DPL:StringVal", ui::BindField(plrdata::DROPLISTSchema(), "StringVal", &DPL));
    window().Bind("LOC:ListName", ui::BindVar(listName_));
  }
  void PrimeFields() override {
    // A new row gets its list name here, before the duplicate check in SaveRecord looks for the
    // value under that name.
    DPL.FieldName = listName_.str();
    DPL.UserID = plrdata::USERID;
    DPL.DateAdded = core::Today();
  }

 protected:
  bool SaveRecord() override {
    // Other requests, such as a delete, skip the duplicate check.
    if (request() == ui::request::kInsert || request() == ui::request::kChange) {
      if (InList()) {
        ui::Message(
            "The value " + DPL.StringVal.str() + " is already in the list " + DPL.FieldName.str() + ".",
            "Duplicate Value", ui::MessageIcon::kExclamation);
        window().Select(Id("?DPL:StringVal"));
        return false;
      }
    }
    return WindowManager::SaveRecord();
  }

 private:
  // Whether another row of the list holds the value (the buffer is kept as it is).
  bool InList() {
    data::FileManager& f = plrdata::Access.DROPLIST;
    // DPL is also the buffer TryNext reads into, so the user's entries are copied out before the
    // walk and put back after it.
    const plrdata::DROPLISTRecord keep = DPL;
    const std::int64_t keepRow = f.CurrentRowId();
    bool found = false;
    if (f.SetPosition("KeyFieldValue", data::FileManager::kAllComponents, 2) == data::Status::kOk) {
      while (f.TryNext() == data::Status::kOk) {
        // The row being changed may find itself. With row 7 saved under an unaltered value, the
        // walk meets row 7, skips it, and reports a duplicate only if another row follows.
        if (DPL.RecordID != keep.RecordID) {
          found = true;
          break;
        }
      }
    }
    DPL = keep;
    // The walk also moved the file's current row, so it is set back before SaveRecord goes on to
    // save the edited one.
    f.SetCurrentRowId(keepRow);
    return found;
  }

  core::Text<20> listName_;
  ui::FileManagerRecord record_{plrdata::Access.DROPLIST};
};

}  // namespace

void UPDATEDROPLIST() {
  UpdateDropListWindow().Run();
}

}  // namespace plr::siblings
