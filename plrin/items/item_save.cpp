// UpdateINMaster: saving the item. Every check runs first; then the item's other rows (photograph,
// audit notes, prompts, vendor factors, activity record) and the item itself are written in one
// transaction, so a refusal or a failure writes none of them.
#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/file_dates.h"
#include "suite/plrdata/globals.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/frame.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/item_form.h"
#include "plrin/items/locations_messages.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/items/picture_store.h"

namespace plr::in::detail {
namespace {

using plrdata::Access;
using plrdata::INM;

bool SameValue(const data::FieldDef& f, const void* a, const void* b) {
  return core::CompareValues(f.get(a), f.get(b)) == 0;
}

bool AlwaysWritten(std::string_view field) {
  return field == "ModifyDate" || field == "ModifyTime" || field == "DefaultPickMethod";
}

// Deletes rows of one file by record id (rows already gone are skipped).
bool DeleteRows(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids) {
  auto record = schema.makeRecord();
  data::FileManager file(schema, record.get());
  for (std::uint32_t id : ids) {
    file.Clear();
    file.Set("RecordID", core::Value(std::int64_t{id}));
    const data::Status s = file.TryFetch("KeyRecordID");
    if (s == data::Status::kNotFound) continue;
    if (s != data::Status::kOk || file.TryDelete() != data::Status::kOk) return false;
  }
  return true;
}

}  // namespace

// --- the item record ---

bool ItemRecordFile::DisplayOnly(std::string_view field) {
  return field == "OnHand" || field == "Committed" || field == "OnOrder" || field == "Quantity";
}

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
  switch (Access.INMASTER.TryInsert()) {
    case data::Status::kOk:
      asRead_ = INM;
      return Result::kOk;
    case data::Status::kDuplicateKey:
      if (error) *error = "Item " + INM.ItemID.str() + " already exists in the Item Price File.";
      return Result::kDuplicate;
    case data::Status::kBusy:
      if (error) *error = data::LastError().Message();
      return Result::kBusy;
    default:
      if (error) *error = data::LastError().Message();
      return Result::kError;
  }
}

ui::FormFile::Result ItemRecordFile::Update(std::string* error) {
  const data::FileSchema& schema = plrdata::INMASTERSchema();
  plrdata::INMASTERRecord stored;
  data::FileManager file(schema, stored);
  stored.RecordID = asRead_.RecordID;
  switch (file.TryFetch("KeyRecordID")) {
    case data::Status::kOk:
      break;
    case data::Status::kNotFound:
      return Result::kGone;
    default:
      if (error) *error = data::LastError().Message();
      return Result::kError;
  }
  const data::RecordImage image = file.Snapshot();
  for (const auto& f : schema.fields) {
    if (f.name == "RecordID" || DisplayOnly(f.name)) continue;
    if (AlwaysWritten(f.name)) {
      f.set(&stored, f.get(&INM));
      continue;
    }
    if (SameValue(f, &INM, &asRead_)) continue;  // not changed on the form: the stored value stays
    if (!SameValue(f, &stored, &asRead_) && !SameValue(f, &stored, &INM)) return Result::kChanged;
    f.set(&stored, f.get(&INM));
  }
  const data::Status s = file.TryUpdateIfUnchanged(image);
  switch (s) {
    case data::Status::kOk:
      INM = stored;
      asRead_ = stored;
      return Result::kOk;
    case data::Status::kChanged:
      return Result::kChanged;
    case data::Status::kNotFound:
      return Result::kGone;
    case data::Status::kDuplicateKey:
      if (error) *error = data::LastError().Message();
      return Result::kDuplicate;
    case data::Status::kBusy:
      if (error) *error = data::LastError().Message();
      return Result::kBusy;
    default:
      if (error) *error = data::LastError().Message();
      return Result::kError;
  }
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
  for (const auto& f : plrdata::INMASTERSchema().fields) {
    if (f.name == "ModifyDate" || f.name == "ModifyTime") continue;
    if (!SameValue(f, &INM, &asRead_)) return true;
  }
  return false;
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

bool ItemFormWindow::SaveRecord() {
  if (request() == ui::request::kView) return true;
  if (request() == ui::request::kDelete) return DeleteItem();
  if (!Validate()) return false;
  INM.DefaultPickMethod = PickMethod(INM.Serialized != 0, costingMethod_);
  const bool changed = !Adding() && record_.Changed();

  data::Transaction tx({Access.INMASTER, Access.INVENDOR, Access.INPRICE, Access.INCNVRT, Access.INASMBLY,
                        Access.IMAGES, Access.NOTES, Access.USERDEF, Access.USERLOG});
  if (!tx.Started()) {
    bridge::ShowLastFileError("Saving INMaster");
    return false;
  }
  auto fail = [&](std::string_view suffix) {
    const data::ErrorState error = data::LastError();
    tx.Rollback();
    in::ShowFileErrorNotice(error.text, suffix);
    return false;
  };
  if (Adding() && !WriteCreatedRowKeys()) return fail("Saving INPrice");
  if (!WriteSerialFactors()) return fail("Saving INVendor");
  // The prompts of the user-defined fields.
  {
    plrdata::USERDEFRecord stored;
    data::FileManager prompts(plrdata::USERDEFSchema(), stored);
    stored.RecordID = plrdata::USD.RecordID;
    if (plrdata::USD.RecordID != 0 && prompts.TryFetch("KeyRecordID") == data::Status::kOk) {
      const std::uint32_t id = stored.RecordID;
      stored = plrdata::USD;
      stored.RecordID = id;
      if (prompts.TryUpdate() != data::Status::kOk) return fail("Saving UserDef");
    }
  }
  if (!WritePhoto()) {
    // The photograph's own failures have been shown (a picture that could not be stored, a row
    // that could not be written).
    tx.Rollback();
    return false;
  }
  if (!WriteAuditNotes()) return fail("Inserting Notes");
  const core::Now now = core::CurrentNow();
  INM.ModifyDate = now.date;
  INM.ModifyTime = now.time;

  std::string error;
  const ui::FormFile::Result r = Adding() ? record_.Insert(&error) : record_.Update(&error);
  switch (r) {
    case ui::FormFile::Result::kOk:
      break;
    case ui::FormFile::Result::kDuplicate:
      tx.Rollback();
      return Refuse(error, "Duplicate Item ID", "?INM:ItemID");
    case ui::FormFile::Result::kChanged:
      tx.Rollback();
      ui::Message(
          "This item was changed by another user after you opened it, in fields you changed too.|"
          "Your changes have not been saved: the form now shows the item as it is stored.",
          "Record Changed", ui::MessageIcon::kExclamation);
      record_.Reload();
      window().Display();
      return false;
    case ui::FormFile::Result::kGone:
      tx.Rollback();
      ui::Message(
          "This item was deleted by another user after you opened it.|Your changes have not been saved.",
          "Record Deleted", ui::MessageIcon::kExclamation);
      SetResponse(ui::response::kCancelled);
      PostClose();
      return false;
    default:
      tx.Rollback();
      in::ShowFileErrorNotice(error, "");
      return false;
  }
  // The activity is recorded with the save it describes, once the item has been written.
  if (Adding() || changed) {
    bridge::WriteUserActivity("IN Maintain Item Price File",
                              ItemActivityText(Adding(), INM.ItemID.str(), INM.Description.str()));
  }
  if (tx.Commit() != data::Status::kOk) {
    bridge::ShowLastFileError("Saving INMaster");
    return false;
  }
  created_ = {};
  snapshotItem_ = INM.ItemID.str();
  return true;
}

bool ItemFormWindow::WriteSerialFactors() {
  return INM.Serialized == 0 || domain::ClearSerialFactors(INM.ItemID.str());
}

bool ItemFormWindow::WritePhoto() {
  if (!photoChanged_) return true;
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  row.Type = "Item";
  row.StringID = INM.ItemID;
  const bool found = images.TryFetch("KeyTypeStringID") == data::Status::kOk;
  const std::string file = core::Clip(photoFile_);
  auto failed = [](std::string_view suffix) {
    bridge::ShowLastFileError(suffix);
    return false;
  };
  if (found && file.empty()) {
    if (!DeletePictureContent(row) || images.TryDelete() != data::Status::kOk)
      return failed("Deleting Images");
    return true;
  }
  if (file.empty()) return true;
  if (found) {
    row.Description = "Item Photograph";
    row.Kind = "Bitmap";
    row.FileName = file;
    if (images.TryUpdate() != data::Status::kOk) return failed("Saving Images");
    return StorePictureFile(row);
  }
  images.Clear();
  if (images.TryPrimeRecord() != data::Status::kOk) return failed("Autoincrementing Images");
  row.Type = "Item";
  row.StringID = INM.ItemID;
  row.Description = "Item Photograph";
  row.Kind = "Bitmap";
  row.FileName = file;
  row.FileDate = plrdata::GetFileDate(file);
  if (row.FileDate.IsNone()) row.FileDate = core::Today();
  row.FileTime = plrdata::GetFileTime(file);
  if (row.FileTime.IsNone()) row.FileTime = core::ClockTime();
  if (images.TryInsert() != data::Status::kOk) return failed("Inserting Images");
  return StorePictureFile(row);
}

bool ItemFormWindow::WriteAuditNotes() {
  return domain::WriteAuditNotes(INM.ItemID.str(), salesSnapshot_, vendorSnapshot_);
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
  data::Transaction tx({Access.INPRICE, Access.INVENDOR, Access.INCNVRT, Access.INASMBLY, Access.NOTES});
  const bool ok = tx.Started() && DeleteRows(plrdata::INPRICESchema(), created_.prices) &&
                  DeleteRows(plrdata::INVENDORSchema(), created_.vendors) &&
                  DeleteRows(plrdata::INCNVRTSchema(), created_.conversions) &&
                  DeleteRows(plrdata::INASMBLYSchema(), created_.components) &&
                  DeleteRows(plrdata::NOTESSchema(), created_.notes) && tx.Commit() == data::Status::kOk;
  if (!ok) {
    const data::ErrorState error = data::LastError();
    tx.Rollback();
    in::ShowFileErrorNotice(error.text, "Deleting INPrice");
    return;
  }
  created_ = {};
}

}  // namespace plr::in::detail
