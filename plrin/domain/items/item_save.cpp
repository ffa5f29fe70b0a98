/*
 * Writes an item and what belongs to it as one unit. SaveItem opens the transaction and calls the
 * helpers in a fixed order: rows of a new item get their final id first, because the later steps
 * find rows by that id, and the item row is written near the end. Helpers report failure by a
 * false result or a status and leave the details in the thread's last error, which has to be read
 * before further file work replaces it. A return before the commit undoes the steps already done.
 */
#include "plrin/domain/items/item_save.h"

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/domain/activity_log.h"
#include "plrin/domain/items/guarded_deletes.h"
// The picture bytes' store (windowless; kept in the items folder, shared with the pictures' readers).
#include "plrin/domain/items/picture_store.h"
#include "plrin/domain/same_record.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/file_dates.h"

namespace plr::in::domain {
namespace {

using data::Status;

// Fields every save writes, whatever the row as stored holds: the change stamp and the pick method
// the costing method decides.
bool AlwaysWritten(std::string_view field) {
  return field == "ModifyDate" || field == "ModifyTime" || field == "DefaultPickMethod";
}

// Moves rows of one file, found by record id, under another owner id.
bool MoveRows(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids, const char* ownerField,
              std::string_view owner) {
  return ForEachRowById(schema, ids, [&](data::FileManager& file) {
    const core::Value current = file.Get(ownerField);
    const auto* text = std::get_if<std::string>(&current);
    // A row already under the owner counts as done and is not written again.
    if (text && core::CompareText(*text, owner) == 0) return true;
    file.Set(ownerField, core::Value(std::string(owner)));
    return file.TryUpdate() == Status::kOk;
  });
}

// The prompts of the user-defined fields, written over their stored row (a row no longer stored is
// left alone).
bool WritePrompts(const plrdata::USERDEFRecord& prompts) {
  plrdata::USERDEFRecord stored;
  data::FileManager file(plrdata::USERDEFSchema(), stored);
  stored.RecordID = prompts.RecordID;
  // No record id or no stored row is not an error: there is nothing to write over, and the save
  // goes on.
  if (prompts.RecordID == 0 || file.TryFetch("KeyRecordID") != Status::kOk) return true;
  // The whole row is replaced, without the field-by-field merge the item gets, so the prompts of
  // the last save stand.
  stored = prompts;
  return file.TryUpdate() == Status::kOk;
}

// The text of the frame's file error notice for the thread's last error.
std::string LastErrorText() {
  const data::ErrorState& e = data::LastError();
  // Falls back to the general text for the error code when the error has no text of its own.
  return e.text.empty() ? std::string(data::ErrorText(e.code)) : e.text;
}

ItemSaveResult Outcome(ItemSaveOutcome outcome, std::string text = {}, std::string suffix = {}) {
  ItemSaveResult r;
  r.outcome = outcome;
  r.text = std::move(text);
  r.suffix = std::move(suffix);
  return r;
}

ItemSaveResult FileError(std::string text, std::string suffix) {
  // What keeps the company from being written (the disk is full, ...) follows on a line of its own.
  const std::string cause = data::LastError().CauseSentence();
  // The cause is joined to the action with "|", as in "Saving INPrice|" and then the cause. With
  // an empty suffix it is left out.
  if (!suffix.empty() && !cause.empty()) suffix += "|" + cause;
  return Outcome(ItemSaveOutcome::kFileError, std::move(text), std::move(suffix));
}

// The item's photograph: its IMAGES row (type "Item") with the picture's bytes, added, replaced or
// (for an empty file name) removed. No value when done.
std::optional<ItemSaveResult> WritePhoto(std::string_view itemId, const std::string& file) {
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  row.Type = kItemPhotoType;
  row.StringID = itemId;
  const bool found = images.TryFetch("KeyTypeStringID") == Status::kOk;
  if (found && file.empty()) {
    // The picture's bytes go first, while the row that identifies them is still there; if that
    // fails the row is not deleted.
    if (!DeletePictureContent(row) || images.TryDelete() != Status::kOk) {
      return FileError(LastErrorText(), "Deleting Images");
    }
    return std::nullopt;
  }
  if (file.empty()) return std::nullopt;
  if (!found) {
    // The failed lookup left its key values in the buffer. They are cleared, the new record is
    // primed, and type and id are then set again.
    images.Clear();
    if (images.TryPrimeRecord() != Status::kOk) return FileError(LastErrorText(), "Autoincrementing Images");
    row.Type = kItemPhotoType;
    row.StringID = itemId;
    row.FileDate = plrdata::GetFileDate(file);
    // A file without a readable date or time gets the current one, so a new row does not stay
    // undated.
    if (row.FileDate.IsNone()) row.FileDate = core::Today();
    row.FileTime = plrdata::GetFileTime(file);
    if (row.FileTime.IsNone()) row.FileTime = core::ClockTime();
  }
  row.Description = "Item Photograph";
  row.Kind = "Bitmap";
  row.FileName = file;
  if ((found ? images.TryUpdate() : images.TryInsert()) != Status::kOk) {
    return FileError(LastErrorText(), found ? "Saving Images" : "Inserting Images");
  }
  // The sibling library's store keeps the bytes; when it cannot, the outcome says why.
  std::string why;
  // The bytes are stored after the row. If the store refuses, SaveItem returns before its commit
  // and the row just written is undone too.
  if (!StorePictureFile(row, &why)) return Outcome(ItemSaveOutcome::kPictureRefused, std::move(why));
  return std::nullopt;
}

// The outcome of the item's own write that is not kOk.
ItemSaveResult ItemWriteOutcome(bool adding, Status s, std::string_view itemId) {
  if (s == Status::kDuplicateKey) {
    return Outcome(ItemSaveOutcome::kDuplicate,
                   adding ? ItemExistsText(itemId) : data::LastError().Message());
  }
  if (!adding && s == Status::kChanged) return Outcome(ItemSaveOutcome::kChanged);
  if (!adding && s == Status::kNotFound) return Outcome(ItemSaveOutcome::kGone);
  return FileError(data::LastError().Message(), "");
}

}  // namespace

std::vector<SalesPrice> StoredSalesPrices(std::string_view itemId) {
  std::vector<SalesPrice> out;
  plrdata::INPRICERecord row;
  data::FileManager file(plrdata::INPRICESchema(), row);
  row.ItemID = itemId;
  // The item id has to be in the buffer before this call: the prefix of one key field limits the
  // loop to rows of that id.
  file.SetPrefix("KeyItemID", 1);
  while (file.TryNext() == Status::kOk) out.push_back({row.Level, row.Price.value()});
  return out;
}

std::vector<VendorPrice> StoredVendorPrices(std::string_view itemId) {
  std::vector<VendorPrice> out;
  plrdata::INVENDORRecord row;
  data::FileManager file(plrdata::INVENDORSchema(), row);
  row.ItemID = itemId;
  file.SetPrefix("KeyItemID", 1);
  while (file.TryNext() == Status::kOk) {
    out.push_back({row.VendorID, row.Price.value(), row.PurchaseUnit.str(), row.Priority});
  }
  return out;
}

// Compares with the rows as stored at this moment, so it must run after the rows of a new item
// have moved under `itemId`; before that they would not be found and their prices would get no
// notes.
bool WriteAuditNotes(std::string_view itemId, const std::vector<SalesPrice>& salesBefore,
                     const std::vector<VendorPrice>& vendorsBefore) {
  plrdata::APVENDORRecord vendor;
  data::FileManager vendors(plrdata::APVENDORSchema(), vendor);
  const auto notes = BuildAuditNotes(
      salesBefore, StoredSalesPrices(itemId), vendorsBefore, StoredVendorPrices(itemId),
      [&](std::uint32_t vendorId) {
        vendor.VendorID = vendorId;
        // A vendor that cannot be fetched gives a blank name, and the note is still written with
        // its id.
        return vendors.TryFetch("KeyVendorID") == Status::kOk ? vendor.VendorName.str() : std::string();
      });
  plrdata::NOTESRecord note;
  data::FileManager file(plrdata::NOTESSchema(), note);
  for (const auto& n : notes) {
    // Each note is a row of its own, so the buffer is cleared and a new record primed every time
    // round.
    file.Clear();
    if (file.TryPrimeRecord() != Status::kOk) return false;
    note.Filename = kItemNotesFile;
    note.EntityID = itemId;
    note.Date = core::Today();
    note.Heading = n.heading;
    note.Note = n.text;
    if (file.TryInsert() != Status::kOk) return false;
  }
  return true;
}

bool ClearSerialFactors(std::string_view itemId) {
  plrdata::INVENDORRecord row;
  data::FileManager vendors(plrdata::INVENDORSchema(), row);
  row.ItemID = itemId;
  vendors.SetPrefix("KeyItemID", 1);
  while (vendors.TryNext() == Status::kOk) {
    // Rows already at 0 are passed over, which avoids needless writes.
    if (row.ConversionFactor == 0) continue;
    row.ConversionFactor = 0;
    if (vendors.TryUpdate() != Status::kOk) return false;
  }
  return true;
}

// --- the item row ---

bool ItemFieldDisplayOnly(std::string_view field) {
  return field == "OnHand" || field == "Committed" || field == "OnOrder" || field == "Quantity";
}

// The change stamp is left out because SaveItem renews it on each save; otherwise no save would
// count as unchanged.
bool ItemChanged(const plrdata::INMASTERRecord& item, const plrdata::INMASTERRecord& asRead) {
  for (const auto& f : plrdata::INMASTERSchema().fields) {
    if (f.name == "ModifyDate" || f.name == "ModifyTime") continue;
    if (!SameValue(f, &item, &asRead)) return true;
  }
  return false;
}

Status InsertItem(plrdata::INMASTERRecord& item) {
  // The insert works on a copy, so a failed one leaves the caller's item as it was.
  plrdata::INMASTERRecord row = item;
  data::FileManager file(plrdata::INMASTERSchema(), row);
  const Status s = file.TryInsert();
  if (s == Status::kOk) item = row;
  return s;
}

// Compares three versions of each field: as read, as on the form and as stored now. If "Bolt" was
// read and the form says "Bolt M8", a stored "Bolt" is overwritten, a stored "Bolt M8" is accepted
// since both users made the same change, and a stored "Bolt M6" returns kChanged.
Status MergeItem(plrdata::INMASTERRecord& item, const plrdata::INMASTERRecord& asRead) {
  const data::FileSchema& schema = plrdata::INMASTERSchema();
  plrdata::INMASTERRecord stored;
  data::FileManager file(schema, stored);
  stored.RecordID = asRead.RecordID;
  if (const Status read = file.TryFetch("KeyRecordID"); read != Status::kOk) return read;
  // The image must be taken before the loop alters the buffer. The conditional update below checks
  // the stored row against it, which catches a change made between this read and the write.
  const data::RecordImage image = file.Snapshot();
  for (const auto& f : schema.fields) {
    if (f.name == "RecordID" || ItemFieldDisplayOnly(f.name)) continue;
    if (AlwaysWritten(f.name)) {
      f.set(&stored, f.get(&item));
      continue;
    }
    if (SameValue(f, &item, &asRead)) continue;  // not changed on the form: the stored value stays
    // Returning halfway is harmless to the data: the fields set so far are only in the private
    // buffer.
    if (!SameValue(f, &stored, &asRead) && !SameValue(f, &stored, &item)) return Status::kChanged;
    f.set(&stored, f.get(&item));
  }
  const Status s = file.TryUpdateIfUnchanged(image);
  // The caller's item takes over the merged row, including other users' values in fields the form
  // did not change.
  if (s == Status::kOk) item = stored;
  return s;
}

// --- rows a new item's lists wrote ---

bool MoveCreatedRows(const CreatedRows& rows, std::string_view itemId) {
  return MoveRows(plrdata::INPRICESchema(), rows.prices, "ItemID", itemId) &&
         MoveRows(plrdata::INVENDORSchema(), rows.vendors, "ItemID", itemId) &&
         MoveRows(plrdata::INCNVRTSchema(), rows.conversions, "ItemID", itemId) &&
         MoveRows(plrdata::INASMBLYSchema(), rows.components, "ItemID", itemId) &&
         MoveRows(plrdata::NOTESSchema(), rows.notes, "EntityID", itemId);
}

bool RekeyCreatedRows(const CreatedRows& rows, std::string_view itemId) {
  auto& a = plrdata::Access;
  data::Transaction tx({a.INPRICE, a.INVENDOR, a.INCNVRT, a.INASMBLY, a.NOTES});
  // The commit is last in the chain: a failed start or move skips it, and the transaction is
  // undone as it goes out of scope.
  return tx.Started() && MoveCreatedRows(rows, itemId) && tx.Commit() == Status::kOk;
}

bool RemoveCreatedRows(const CreatedRows& rows) {
  auto& a = plrdata::Access;
  data::Transaction tx({a.INPRICE, a.INVENDOR, a.INCNVRT, a.INASMBLY, a.NOTES});
  // Deletes by record id rather than item id, so only rows listed in `rows` go, even if others
  // share the item's id.
  return tx.Started() && DeleteRowsById(plrdata::INPRICESchema(), rows.prices) &&
         DeleteRowsById(plrdata::INVENDORSchema(), rows.vendors) &&
         DeleteRowsById(plrdata::INCNVRTSchema(), rows.conversions) &&
         DeleteRowsById(plrdata::INASMBLYSchema(), rows.components) &&
         DeleteRowsById(plrdata::NOTESSchema(), rows.notes) && tx.Commit() == Status::kOk;
}

// --- the save ---

ItemSaveResult SaveItem(const ItemSaveInput& input) {
  auto& a = plrdata::Access;
  data::Transaction tx(
      {a.INMASTER, a.INVENDOR, a.INPRICE, a.INCNVRT, a.INASMBLY, a.IMAGES, a.NOTES, a.USERDEF, a.USERLOG});
  if (!tx.Started()) return FileError(LastErrorText(), "Saving INMaster");
  // Every return before the commit rolls the transaction back (its destructor).
  plrdata::INMASTERRecord item = input.item;
  const std::string id = item.ItemID.str();
  if (input.adding && !MoveCreatedRows(input.created, id))
    return FileError(data::LastError().text, "Saving INPrice");
  // Comes after the move, so that the vendor rows of a new serialized item are found under its id.
  if (item.Serialized != 0 && !ClearSerialFactors(id))
    return FileError(data::LastError().text, "Saving INVendor");
  if (input.prompts && !WritePrompts(*input.prompts))
    return FileError(data::LastError().text, "Saving UserDef");
  // No value means the photograph was not touched; an empty name is a value and removes it.
  if (input.photo) {
    if (auto refused = WritePhoto(id, *input.photo)) return std::move(*refused);
  }
  if (!WriteAuditNotes(id, input.salesBefore, input.vendorsBefore)) {
    return FileError(data::LastError().text, "Inserting Notes");
  }
  // Date and time come from one reading of the clock, so they belong together even around
  // midnight.
  const core::Now now = core::CurrentNow();
  item.ModifyDate = now.date;
  item.ModifyTime = now.time;
  const Status written = input.adding ? InsertItem(item) : MergeItem(item, input.asRead);
  if (written != Status::kOk) return ItemWriteOutcome(input.adding, written, id);
  // The activity is recorded with the save it describes, once the item has been written.
  if (input.adding || ItemChanged(input.item, input.asRead)) {
    LogUserActivity(kItemActivity, ItemActivityText(input.adding, item.ItemID.str(), item.Description.str()));
  }
  if (tx.Commit() != Status::kOk) return FileError(LastErrorText(), "Saving INMaster");
  ItemSaveResult saved = Outcome(ItemSaveOutcome::kSaved);
  saved.item = item;
  return saved;
}

}  // namespace plr::in::domain
