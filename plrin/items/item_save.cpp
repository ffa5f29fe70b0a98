// UpdateINMaster: saving the item. Every check runs first; then domain::SaveItem writes the item's
// other rows (created rows, vendor factors, prompts, photograph, audit notes), the item itself and the
// activity row in one transaction, so a refusal or a failure writes none of them; the form shows its
// outcome.
#include "plrin/domain/items/item_save.h"
#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "plrin/frame/frame.h"
#include "plrin/items/item_form.h"
#include "plrin/items/locations_messages.h"
#include "suite/plrdata/globals.h"

namespace plr::in::detail {
namespace {

using plrdata::Access;
using plrdata::INM;

}  // namespace

// --- the item record ---

bool ItemRecordFile::Prime(bool suppressClear, std::string* error) {
  if (Access.INMASTER.TryPrimeRecord(suppressClear) == data::Status::kOk) return true;
  if (error) *error = data::LastError().Message();
  return false;
}

void ItemRecordFile::CancelPrime() {
  Access.INMASTER.CancelPrime();
}

void ItemRecordFile::TakeSnapshot() {
  asRead_ = INM;
}

ui::FormFile::Result ItemRecordFile::Insert(std::string* error) {
  plrdata::INMASTERRecord item = INM;
  const data::Status s = domain::InsertItem(item);
  if (s == data::Status::kOk) Saved(item);
  const Result r = ui::FormFileResult(s, error);
  if (r == Result::kDuplicate && error) *error = ItemExistsText(INM.ItemID.str());
  return r;
}

ui::FormFile::Result ItemRecordFile::Update(std::string* error) {
  plrdata::INMASTERRecord item = INM;
  const data::Status s = domain::MergeItem(item, asRead_);
  if (s == data::Status::kOk) Saved(item);
  return ui::FormFileResult(s, error);
}

ui::FormFile::Result ItemRecordFile::Delete(std::string* error) {
  plrdata::INMASTERRecord stored;
  data::FileManager file(plrdata::INMASTERSchema(), stored);
  stored.ItemID = INM.ItemID;
  data::Status s = file.TryFetch("KeyItemID");
  if (s == data::Status::kOk) s = file.TryDelete();
  switch (s) {
    case data::Status::kOk:
      return Result::kOk;
    case data::Status::kNotFound:
      return Result::kGone;
    default:
      if (error) *error = data::LastError().Message();
      return Result::kError;
  }
}

bool ItemRecordFile::Reload() {
  plrdata::INMASTERRecord stored;
  data::FileManager file(plrdata::INMASTERSchema(), stored);
  stored.RecordID = asRead_.RecordID;
  if (file.TryFetch("KeyRecordID") != data::Status::kOk) return false;
  INM = stored;
  asRead_ = stored;
  return true;
}

bool ItemRecordFile::Changed() const {
  return domain::ItemChanged(INM, asRead_);
}

void ItemRecordFile::Saved(const plrdata::INMASTERRecord& stored) {
  INM = stored;
  asRead_ = stored;
  // The number primed for a new item is the stored row's now.
  Access.INMASTER.CancelPrime();
}

// --- saving ---

bool ItemFormWindow::Refuse(const std::string& text, const std::string& title, const char* focus) {
  if (!text.empty()) ui::Message(text, title, ui::MessageIcon::kExclamation);
  if (HasWindow() && focus) window().Select(Id(focus));
  return false;
}

bool ItemFormWindow::Validate() {
  // The photograph is the form's own (a file chosen on it); the item's checks are the domain's.
  if (const auto refusal = CheckItemFields(INM, plrdata::COSTCODELEN)) {
    const std::string focus = "?INM:" + refusal->field;
    return Refuse(refusal->text, refusal->title, focus.c_str());
  }
  if (photoChanged_ && !core::ClipView(photoFile_).empty() && !ProbeImage(core::Clip(photoFile_)).IsImage()) {
    return Refuse("The photograph must be a picture file (BMP, GIF, JPEG or PNG):|" + core::Clip(photoFile_),
                  "Invalid Photograph", "?PHOTOFILE");
  }
  if (Adding()) {
    if (const auto duplicate = CheckNewItemId(INM)) {
      const std::string focus = "?INM:" + duplicate->field;
      return Refuse(duplicate->text, duplicate->title, focus.c_str());
    }
  }
  return true;
}

domain::ItemSaveInput ItemFormWindow::SaveInput() const {
  domain::ItemSaveInput input;
  input.adding = Adding();
  input.item = INM;
  input.asRead = record_.asRead();
  input.created = created_;
  if (plrdata::USD.RecordID != 0) input.prompts = plrdata::USD;
  if (photoChanged_) input.photo = core::Clip(photoFile_);
  input.salesBefore = salesSnapshot_;
  input.vendorsBefore = vendorSnapshot_;
  return input;
}

bool ItemFormWindow::SaveRecord() {
  if (request() == ui::request::kView) return true;
  if (request() == ui::request::kDelete) return DeleteItem();
  if (!Validate()) return false;
  INM.DefaultPickMethod = PickMethod(INM.Serialized != 0, costingMethod_);
  const domain::ItemSaveResult r = domain::SaveItem(SaveInput());
  switch (r.outcome) {
    case domain::ItemSaveOutcome::kSaved:
      record_.Saved(r.item);
      created_ = {};
      snapshotItem_ = INM.ItemID.str();
      return true;
    case domain::ItemSaveOutcome::kDuplicate:
      return Refuse(r.text, "Duplicate Item ID", "?INM:ItemID");
    case domain::ItemSaveOutcome::kChanged:
      ui::Message(
          "This item was changed by another user after you opened it, in fields you changed too.|"
          "Your changes have not been saved: the form now shows the item as it is stored.",
          "Record Changed", ui::MessageIcon::kExclamation);
      record_.Reload();
      window().Display();
      return false;
    case domain::ItemSaveOutcome::kGone:
      ui::Message(
          "This item was deleted by another user after you opened it.|Your changes have not been saved.",
          "Record Deleted", ui::MessageIcon::kExclamation);
      SetResponse(ui::response::kCancelled);
      PostClose();
      return false;
    case domain::ItemSaveOutcome::kFileError:
      in::ShowFileErrorNotice(r.text, r.suffix);
      return false;
    case domain::ItemSaveOutcome::kPictureRefused:
      if (!r.text.empty()) ui::Message(r.text, "Picture", ui::MessageIcon::kExclamation);
      return false;
  }
  return false;
}

bool ItemFormWindow::DeleteItem() {
  // One transaction checks that nothing uses the item (stock, cost layers, unposted lines, open
  // purchase order lines, bundles) and deletes it with its own prices, vendor prices, purchase
  // units, components, notes and photograph.
  const DeleteResult r = ::plr::in::DeleteItem(INM.ItemID.str());
  switch (r.outcome) {
    case DeleteOutcome::kDeleted:
      return true;
    case DeleteOutcome::kInUse:
      ShowItemInUse(r.use);
      return false;
    case DeleteOutcome::kNotFound:
      ui::Message("This item was deleted by another user.", "Record Deleted", ui::MessageIcon::kExclamation);
      return false;
    case DeleteOutcome::kFailed:
      in::ShowFileErrorNotice(core::Clip(r.error.Message()), "");
      return false;
  }
  return false;
}

void ItemFormWindow::RemoveCreatedRows() {
  if (!domain::RemoveCreatedRows(created_)) {
    in::ShowFileErrorNotice(data::LastError().text, "Deleting INPrice");
    return;
  }
  created_ = {};
}

}  // namespace plr::in::detail
