/*
 * Both fills walk the item file in file order inside a transaction that covers just the file they
 * write. A failure returns through Failed before the commit, so the transaction is undone and the
 * outcome carries a count of 0. The caller can rely on count once ok is true.
 */
#include "plrin/domain/items/item_fills.h"

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;

namespace {

FillOutcome Failed(std::string action) {
  FillOutcome out;
  out.action = std::move(action);
  return out;
}

}  // namespace

FillOutcome FillCategoryDropList() {
  data::Transaction tx({pd::Access.DROPLIST});
  if (!tx.Started()) return Failed("Starting transaction DropList");
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::DROPLISTRecord value;
  data::FileManager values(pd::DROPLISTSchema(), value);
  FillOutcome out;
  items.SetFileOrder();
  while (items.TryNext() == data::Status::kOk) {
    if (item.Category.IsBlank()) continue;
    value.FieldName = "INM Category";
    value.StringVal = item.Category.str();
    // Looking up each value before adding it also handles repeats: two items in category "TOOL"
    // give one insert, as the second finds the row just added, and count rises by 1.
    if (values.TryFetch("KeyFieldValue") == data::Status::kOk) continue;
    // Clear empties the buffer the lookup used, so both key fields are set again below.
    values.Clear();
    value.FieldName = "INM Category";
    value.StringVal = item.Category.str();
    value.UserID = pd::USERID;
    value.DateAdded = core::Today();
    if (values.TryInsert() != data::Status::kOk) return Failed("Inserting DropList");  // rolled back
    ++out.count;
  }
  if (tx.Commit() != data::Status::kOk) return Failed("Committing DropList");
  out.ok = true;
  return out;
}

FillOutcome FillDefaultLocations() {
  data::Transaction tx({pd::Access.INMASTER});
  if (!tx.Started()) return Failed("Starting transaction INMaster");
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INBINRecord area;
  data::FileManager areas(pd::INBINSchema(), area);
  FillOutcome out;
  items.SetFileOrder();
  while (items.TryNext() == data::Status::kOk) {
    bool changed = false;
    // Marks the item changed only if the value really differs: blank becomes the default, "kva"
    // becomes "KVA", and "KVA" is left alone.
    auto fix = [&](auto& field, const char* blank) {
      if (field.IsBlank()) {
        field = blank;
        changed = true;
      } else if (field.Upper() != field.str()) {
        field = field.Upper();
        changed = true;
      }
    };
    fix(item.Location, "KVA");
    fix(item.Bin, "STORE");
    // Runs after the upper-casing, so "warehouse" also ends as "WHSE".
    if (item.Bin == "WAREHOUSE") {
      item.Bin = "WHSE";
      changed = true;
    }
    if (!changed) continue;
    area.LocationID = item.Location;
    area.BinID = item.Bin;
    // The new values exist only in the buffer so far; skipping the update leaves the stored item
    // as it was.
    if (areas.TryFetch("KeyLocBin") != data::Status::kOk) continue;
    ++out.count;
    const core::Now now = core::CurrentNow();
    item.ModifyDate = now.date;
    item.ModifyTime = now.time;
    if (items.TryUpdate() != data::Status::kOk) return Failed("Saving INMaster");  // rolled back
  }
  if (tx.Commit() != data::Status::kOk) return Failed("Committing INMaster");
  out.ok = true;
  return out;
}

}  // namespace plr::in::domain
