// UpdateINLoc: the form of one location with its areas, edited in place, and its notes.
//
// Areas and notes are written at once, not when the location is saved. So that nothing is left
// behind under an id that never became a location, the form keeps the record ids of the areas and
// notes it wrote while adding a location and removes exactly those when the new location is
// abandoned; rows of a stored location are never touched. An id that belongs to a stored location
// is refused as soon as it is typed, and once an area or note has been written under the typed id
// the id is fixed. A stored location keeps its id, and an area keeps its id once written.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/edit_in_place.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/form_helpers.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/text_case.h"
#include "plrin/items/item_common.h"
#include "plrin/items/locations.h"
#include "plrin/items/locations_common.h"
#include "plrin/items/locations_messages.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {
namespace {

namespace pd = plr::plrdata;
using ui::Level;

constexpr int kNotesForm = 1;
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
constexpr const char* kCaseField = "INL:Description";

std::vector<std::uint32_t> NoteIdsOf(std::string_view locationId) {
  pd::NOTESRecord note;
  data::FileManager notes(pd::NOTESSchema(), note);
  note.Filename = std::string(kLocationNotesFile);
  note.EntityID = std::string(locationId);
  std::vector<std::uint32_t> ids;
  if (notes.SetPosition("KeyEntityID", 2, 2) != data::Status::kOk) return ids;
  while (notes.TryNext() == data::Status::kOk) ids.push_back(note.RecordID);
  return ids;
}

class UpdateINLocWindow;

// The areas of the location: a new row takes the location id of the form (the list's range), and an
// area written once keeps its id (Change edits its description).
class AreaEditInPlace : public ui::EditInPlace {
 public:
  using EditInPlace::EditInPlace;
  int request() const { return request_; }
};

class AreaIdEditor : public ui::EditEntry {
 public:
  explicit AreaIdEditor(const AreaEditInPlace*& eip) : eip_(eip) {}
  ui::Control MakeControl() const override {
    ui::Control c = EditEntry::MakeControl();
    c.readOnly = eip_ != nullptr && eip_->request() != ui::request::kInsert;
    return c;
  }

 private:
  const AreaEditInPlace*& eip_;
};

class AreaRecord : public ui::FileManagerRecord {
 public:
  explicit AreaRecord(std::function<void(std::uint32_t)> written)
      : FileManagerRecord(pd::Access.INBIN), written_(std::move(written)) {}
  Result Insert(std::string* error) override {
    const Result r = FileManagerRecord::Insert(error);
    if (r == Result::kOk) written_(pd::INBN.RecordID);
    return r;
  }

 private:
  std::function<void(std::uint32_t)> written_;
};

class UpdateINLocWindow : public ui::WindowManager {
 public:
  UpdateINLocWindow() : WindowManager("UpdateINLoc") {}

  Level Init() override;
  void BindControls() override {
    for (const char* f : {"LocationID", "Description", "Type"})
      window().Bind(std::string("INL:") + f, LocationField(f));
  }
  Level TakeEvent() override;
  Level TakeAccepted() override;
  Level TakeFieldEvent() override;
  void Reset(bool force) override;
  Level Kill() override;

  // Whether areas and notes may be written under the id in the form now; refuses with a message.
  bool MayWriteUnderId();
  // An area or note was written under the id: while adding, the id is fixed from now on.
  void Wrote();
  bool viewing() const { return request() == ui::request::kView; }
  std::vector<std::uint32_t> ownNotes;
  std::vector<std::uint32_t> ownAreas;

 protected:
  bool SaveRecord() override;

 private:
  void SendAreas();
  void SendNotes();
  void CheckTypedId();
  std::string LocationText() const {
    return "(" + core::Clip(pd::INL.LocationID.str()) + ") " + pd::INL.Description.str();
  }

  ui::FileManagerRecord record_{pd::Access.INLOC};
  AreaRecord areaRecord_{[this](std::uint32_t id) {
    ownAreas.push_back(id);
    Wrote();
  }};
  data::View areaView_{pd::Access.INBIN};
  ui::ViewRowSource areaSource_{areaView_};
  data::View noteView_{pd::Access.NOTES};
  ui::ViewRowSource noteSource_{noteView_};
  std::unique_ptr<ui::Browse> areas_;
  std::unique_ptr<AreaEditInPlace> areaEdit_;
  const AreaEditInPlace* areaEditPtr_ = nullptr;
  std::unique_ptr<ui::Browse> notes_;
  std::unique_ptr<ListSortHeader> areaSort_;
  std::unique_ptr<AutoEntryHook> autoEntry_;
  std::string acceptedId_;  // the id last accepted in the form
  FieldNavigator navigator_{*this};
  ListColumnAutoSizer sizer_{*this};
  TextCaseMenu textCase_{*this};  // the description's Ctrl+click case menu
};

// Area commands: refused for a read-only user; an area that stock rows or unposted lines name is
// not deleted (the check and the delete are one transaction).
class AreaBrowse : public ui::Browse {
 public:
  AreaBrowse(UpdateINLocWindow& form, int list, ui::RowSource& source)
      : Browse(form, list, source), form_(form) {}
  int Ask(int request) override {
    if (form_.viewing()) return ui::response::kCancelled;
    if (RefuseReadOnly()) return 0;
    if (request == ui::request::kDelete) return AskDelete();
    if (!form_.MayWriteUnderId()) return 0;
    return Browse::Ask(request);
  }

 private:
  int AskDelete() {
    if (selected() == 0) return 0;
    UpdateViewRecord();
    // A first look for the message; the delete checks again in its transaction.
    if (const RecordUse use = FindAreaUse(pd::INBN.LocationID.str(), pd::INBN.BinID.str()); !use.Empty()) {
      ShowAreaInUse(use);
      return 0;
    }
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return ui::response::kCancelled;
    }
    const DeleteResult r = in::DeleteArea(pd::INBN.LocationID.str(), pd::INBN.BinID.str());
    if (r.outcome != DeleteOutcome::kDeleted) {
      ShowDeleteRefused(r, /*area=*/true);
      ResetFromView();
      return ui::response::kCancelled;
    }
    std::erase(form_.ownAreas, pd::INBN.RecordID);
    ResetFromView();
    return ui::response::kCompleted;
  }

  UpdateINLocWindow& form_;
};

// Note commands go to the note form of the suite; the notes this form adds while adding a location
// are remembered so that abandoning the location removes them.
class NoteBrowse : public ui::Browse {
 public:
  NoteBrowse(UpdateINLocWindow& form, int list, ui::RowSource& source)
      : Browse(form, list, source), form_(form) {}
  int Ask(int request) override {
    if (form_.viewing()) return ui::response::kCancelled;
    if (RefuseReadOnly()) return 0;
    if (request != ui::request::kInsert) return Browse::Ask(request);
    if (!form_.MayWriteUnderId()) return 0;
    const std::string id = pd::INL.LocationID.str();
    const std::vector<std::uint32_t> before = NoteIdsOf(id);
    pd::JOBFIELD = std::string(kLocationNotesFile);
    pd::REPORTFILTER = id;
    const int response = Browse::Ask(request);
    const std::set<std::uint32_t> had(before.begin(), before.end());
    bool wrote = false;
    for (std::uint32_t noteId : NoteIdsOf(id)) {
      if (!had.count(noteId)) {
        form_.ownNotes.push_back(noteId);
        wrote = true;
      }
    }
    if (wrote) form_.Wrote();
    return response;
  }

 private:
  UpdateINLocWindow& form_;
};

Level UpdateINLocWindow::Init() {
  if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
  SetPrimary(record_);
  navigator_.Init();
  if (OpenWindow("UpdateINLoc") != Level::kBenign) return Level::kFatal;
  ui::Window& w = window();
  navigator_.ExcludeControl(Id("?OK"));
  SetRequestTitle(w, request(), "Adding a Location  (New)",
                  "Changing a Location  (" + core::Clip(pd::INL.Description.str()) + ")");
  // A stored location keeps its id: stock rows, tickets and areas name it.
  if (request() != ui::request::kInsert) w.Disable(Id("?INL:LocationID"));
  acceptedId_ = pd::INL.LocationID.str();
  for (const char* c : {"?INL:LocationID", "?INL:Description", "?INL:Type"}) AddHistoryField(Id(c));

  // Areas.
  areas_ = std::make_unique<AreaBrowse>(*this, Id("?AreaList"), areaSource_);
  areas_->AddField(AreaField("BinID"));
  areas_->AddField(AreaField("Description"));
  areas_->AddSortOrder("KeyLocBin");
  areas_->AddRange("INBN:LocationID", LocationField("LocationID"));
  areas_->AddResetField(LocationField("LocationID"));
  areas_->SetButtons(Id("?InsertArea"), Id("?ChangeArea"), Id("?DeleteArea"));
  areaEdit_ = std::make_unique<AreaEditInPlace>(*this, *areas_, areaRecord_);
  areaEditPtr_ = areaEdit_.get();
  auto areaId = std::make_unique<AreaIdEditor>(areaEditPtr_);
  areaId->field = AreaField("BinID");
  areaId->picture = "@s10";
  areaId->upper = true;
  areaEdit_->AddEditor(1, std::move(areaId));
  auto areaDescription = std::make_unique<ui::EditEntry>();
  areaDescription->field = AreaField("Description");
  areaDescription->picture = "@s60";
  areaDescription->capitalise = true;
  areaEdit_->AddEditor(2, std::move(areaDescription));
  areaSort_ = std::make_unique<ListSortHeader>(*this, *areas_);
  areaSort_->Init({"INBN:BinID", "INBN:Description"}, &areaView_);
  areaSort_->USESORTCOLORS = 0;

  // Notes.
  notes_ = std::make_unique<NoteBrowse>(*this, Id("?NoteList"), noteSource_);
  notes_->AddField(NoteField("Date"));
  notes_->AddField(NoteField("Heading"));
  notes_->AddField(NoteField("Note"));
  notes_->AddSortOrder("KeyEntityID");
  notes_->AddRange("NOTE:Filename",
                   std::make_shared<ui::ValueBinding>(core::Value(std::string(kLocationNotesFile))));
  notes_->AddRange("NOTE:EntityID", LocationField("LocationID"));
  notes_->AddResetField(LocationField("LocationID"));
  notes_->SetButtons(Id("?InsertNote"), Id("?ChangeNote"), Id("?DeleteNote"));
  notes_->SetAskProcedure(kNotesForm);
  notes_->SetConfirmDelete(false);  // the note form asks itself
  SetProcedure(kNotesForm, siblings::UPDATENOTES);

  if (viewing()) {
    for (const char* b :
         {"?InsertArea", "?ChangeArea", "?DeleteArea", "?InsertNote", "?ChangeNote", "?DeleteNote"}) {
      w.Disable(Id(b));
    }
  }

  // Text case of the description, as the user chose it last; Ctrl+click opens its menu.
  textCase_.Add(Id("?INL:Description"), kCaseField);

  autoEntry_ = std::make_unique<AutoEntryHook>(*this, "UpdateINLoc");
  autoEntry_->Register("?INL:LocationID");
  autoEntry_->Register("?INL:Description");
  autoEntry_->RegisterEditor([this] { return areaEdit_ ? areaEdit_->EditorControl(1) : 0; },
                             "EIP:INBN:BinID");
  autoEntry_->RegisterEditor([this] { return areaEdit_ ? areaEdit_->EditorControl(2) : 0; },
                             "EIP:INBN:Description");

  sizer_.Init();
  sizer_.AddListBox(Id("?AreaList"));
  sizer_.AddListBox(Id("?NoteList"));
  w.Alert(ui::key::kInsert);
  w.Alert(kAltI);
  w.Alert(ui::key::kMouseRight);
  navigator_.SetAlerts(0);
  return Level::kBenign;
}

bool UpdateINLocWindow::MayWriteUnderId() {
  window().Update(Id("?INL:LocationID"));
  const std::string id = pd::INL.LocationID.str();
  if (id.empty()) {
    ui::Message("Enter the Location ID before adding areas or notes.", "Location ID Required",
                ui::MessageIcon::kExclamation, "&OK");
    window().Select(Id("?INL:LocationID"));
    return false;
  }
  if (request() == ui::request::kInsert && ownAreas.empty() && ownNotes.empty() && LocationExists(id)) {
    CheckTypedId();
    return false;
  }
  return true;
}

void UpdateINLocWindow::Wrote() {
  if (request() == ui::request::kInsert) window().Disable(Id("?INL:LocationID"));
}

// While adding: an id that belongs to a stored location is refused at once, before anything is
// written under it, and the id accepted before comes back.
void UpdateINLocWindow::CheckTypedId() {
  const std::string id = pd::INL.LocationID.str();
  if (request() != ui::request::kInsert || id.empty() || !LocationExists(id)) {
    acceptedId_ = id;
    return;
  }
  ui::Message("Location " + core::Clip(id) + " already exists.|Enter another Location ID.",
              "Duplicate Location", ui::MessageIcon::kExclamation, "&OK");
  pd::INL.LocationID = acceptedId_;
  window().Display(Id("?INL:LocationID"));
  window().Select(Id("?INL:LocationID"));
}

Level UpdateINLocWindow::TakeEvent() {
  const ui::Event& e = event();
  if (e.kind == ui::EventKind::kAlertKey && (e.key == ui::key::kInsert || e.key == kAltI) &&
      e.control != Id("?AreaList") && e.control != Id("?NoteList")) {
    const bool notesShowing = window().Ctl(Id("?Sheet")).selected == 2;
    window().Post(ui::EventKind::kAccepted, Id(notesShowing ? "?InsertNote" : "?InsertArea"));
    return Level::kBenign;
  }
  // A right click outside the lists: the edit context menu.
  if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight && e.control != Id("?AreaList") &&
      e.control != Id("?NoteList")) {
    if (EditContextMenu(*this) >= 0) return Level::kBenign;
  }
  return WindowManager::TakeEvent();
}

Level UpdateINLocWindow::TakeAccepted() {
  const int c = event().control;
  if (c == Id("?OK")) {
    if (RefuseReadOnly()) return Level::kNotify;
  } else if (c == Id("?INL:LocationID")) {
    CheckTypedId();
    return Level::kBenign;
  } else if (c == Id("?SendToAreas")) {
    SendAreas();
    return Level::kBenign;
  } else if (c == Id("?SendToNotes")) {
    SendNotes();
    return Level::kBenign;
  }
  return WindowManager::TakeAccepted();
}

Level UpdateINLocWindow::TakeFieldEvent() {
  const ui::Event& e = event();
  if (e.kind == ui::EventKind::kAlertKey) {
    if (e.key == ui::key::kMouseRight && (e.control == Id("?AreaList") || e.control == Id("?NoteList"))) {
      if (ListContextMenuWantsSendTo()) e.control == Id("?AreaList") ? SendAreas() : SendNotes();
    }
  }
  return WindowManager::TakeFieldEvent();
}

void UpdateINLocWindow::Reset(bool force) {
  WindowManager::Reset(force);
  if (!HasWindow() || killed()) return;
  if (areas_) EnableWhileRows(window(), Id("?SendToAreas"), *areas_);
  if (notes_) EnableWhileRows(window(), Id("?SendToNotes"), *notes_);
}

void UpdateINLocWindow::SendAreas() {
  SendListContents(*areas_, "Areas at Location " + LocationText(),
                   core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Areas by Location",
                   areaSort_ ? areaSort_->GetSortString() : std::string());
}

void UpdateINLocWindow::SendNotes() {
  SendListContents(*notes_, "Notes for Location " + LocationText(),
                   core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Inventory Location Notes",
                   "Date Entered");
}

bool UpdateINLocWindow::SaveRecord() {
  if (request() != ui::request::kDelete) return WindowManager::SaveRecord();
  // The location goes with its areas and notes, in one transaction with the check that nothing
  // holds or moves stock there.
  const DeleteResult r = DeleteLocation(pd::INL.LocationID.str());
  if (r.outcome == DeleteOutcome::kDeleted) return true;
  ShowDeleteRefused(r, /*area=*/false);
  return false;
}

Level UpdateINLocWindow::Kill() {
  const bool abandoned = request() == ui::request::kInsert && response() != ui::response::kCompleted;
  const Level l = WindowManager::Kill();
  if (abandoned && (!ownNotes.empty() || !ownAreas.empty())) {
    const DeleteResult r = RemoveRowsOf(ownNotes, ownAreas);
    if (r.outcome != DeleteOutcome::kDeleted) ShowDeleteRefused(r, /*area=*/false);
    ownNotes.clear();
    ownAreas.clear();
  }
  return l;
}

}  // namespace

void UpdateINLoc() {
  RegisterLocationWindows();
  UpdateINLocWindow().Run();
}
PLRIN_PROCEDURE(UpdateINLoc);

}  // namespace plr::in
