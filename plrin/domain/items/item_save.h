// Saving an item without a window. SaveItem runs every write of a save in one transaction: the rows
// a new item's lists wrote move under its id, a serialized item's vendor factors are cleared, the
// prompts of the user-defined fields are written, the photograph is stored or removed, the audit
// notes of the price changes are added, the item itself is added or its changes are merged onto the
// row as stored now, and the activity row is added. On any outcome but kSaved nothing is written.
//
// The pieces are here as well, for the item form's record file and lists and for tests: the item's
// write rules (InsertItem, MergeItem), the moves and removals of the rows a new item's lists wrote,
// and the writes that run inside a caller's transaction (audit notes, serial factors). Each of those
// answers false on a failed write, with the thread's error state telling what failed; rows are read
// and written through private buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/status.h"
#include "plrin/domain/items/item_rules.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

// The activity of the rows an item save adds to the user activity log.
inline constexpr std::string_view kItemActivity = "IN Maintain Item Price File";

std::vector<SalesPrice> StoredSalesPrices(std::string_view itemId);
std::vector<VendorPrice> StoredVendorPrices(std::string_view itemId);

// Writes the audit notes (NOTES under "INMaster", dated today) of the price changes between the
// snapshots taken when the form opened and the rows stored now.
bool WriteAuditNotes(std::string_view itemId, const std::vector<SalesPrice>& salesBefore,
                     const std::vector<VendorPrice>& vendorsBefore);

// A serialized item buys in single units: every vendor price of the item gets conversion factor 0.
bool ClearSerialFactors(std::string_view itemId);

// --- the item row ---

// Fields an item save never writes: the quantities posting and purchase orders keep up to date.
bool ItemFieldDisplayOnly(std::string_view field);
// Whether `item` differs from `asRead` in the fields a save writes (its change stamp aside).
bool ItemChanged(const plrdata::INMASTERRecord& item, const plrdata::INMASTERRecord& asRead);

// Adds `item` as a new row (a record id primed for it is kept; 0 takes the next number): kOk with
// `item` as stored, kDuplicateKey when its id is stored already, another status on a failure.
data::Status InsertItem(plrdata::INMASTERRecord& item);
// Writes what the form changed (`item` against `asRead`) onto the row as it is stored now (found by
// record id): a field the form did not change keeps its stored value, display-only fields are never
// written, ModifyDate, ModifyTime and DefaultPickMethod always are. kOk with `item` as stored;
// kChanged when another user changed a field the form changed too (or changed the row between the
// read and the write); kNotFound when another user deleted it; another status on a failure. Nothing
// is written unless kOk.
data::Status MergeItem(plrdata::INMASTERRecord& item, const plrdata::INMASTERRecord& asRead);

// --- rows a new item's lists wrote ---

// Rows of the item's other files that the item form's lists wrote while the item was new, by record
// id: they follow a changed item id, and a new item that is not saved takes them with it.
struct CreatedRows {
  std::vector<std::uint32_t> prices, vendors, conversions, components, notes;
  bool Empty() const {
    return prices.empty() && vendors.empty() && conversions.empty() && components.empty() && notes.empty();
  }
};

// Moves the created rows under `itemId` (rows deleted meanwhile are skipped), inside the caller's
// transaction.
bool MoveCreatedRows(const CreatedRows& rows, std::string_view itemId);
// The same in a transaction of its own (the id of a new item was changed on the form): false, with
// nothing moved, when it cannot start or a write fails.
bool RekeyCreatedRows(const CreatedRows& rows, std::string_view itemId);
// Deletes the created rows (rows already gone are skipped) in a transaction of its own (a new item
// was cancelled): false, with nothing deleted, when it cannot start or a write fails.
bool RemoveCreatedRows(const CreatedRows& rows);

// --- the save ---

struct ItemSaveInput {
  bool adding = false;                            // a new item (else a change of a stored one)
  plrdata::INMASTERRecord item;                   // the item as on the form
  plrdata::INMASTERRecord asRead;                 // a change: the item as the form read it
  CreatedRows created;                            // a new item: rows its lists wrote, moved under its id
  std::optional<plrdata::USERDEFRecord> prompts;  // the prompts row, written over the stored row
  std::optional<std::string> photo;     // the photograph's file name when it changed; empty: removed
  std::vector<SalesPrice> salesBefore;  // the prices when the form opened (for the audit notes)
  std::vector<VendorPrice> vendorsBefore;
};

enum class ItemSaveOutcome {
  kSaved,
  kDuplicate,       // another item has the id (see `text`)
  kChanged,         // another user changed a field the form changed too
  kGone,            // another user deleted the item
  kFileError,       // a transaction or write failed (see `text` and `suffix`)
  kPictureRefused,  // the picture could not be stored: `text` says why (title "Picture")
};

struct ItemSaveResult {
  ItemSaveOutcome outcome = ItemSaveOutcome::kFileError;
  plrdata::INMASTERRecord item;  // kSaved: the item as stored
  std::string text;              // kDuplicate: the refusal; kFileError: the error text; kPictureRefused: why
  std::string suffix;            // kFileError: the action and file after it ("Saving INPrice"), or empty
};

// Saves the item: the writes above in one transaction over INMASTER, INVENDOR, INPRICE, INCNVRT,
// INASMBLY, IMAGES, NOTES, USERDEF and USERLOG. The change stamp is set to now; the activity row
// ("Added item ..." or, when the item changed, "Changed item ..."; written when the log is on, its
// failure never holds up the save) describes the item as stored.
ItemSaveResult SaveItem(const ItemSaveInput& input);

}  // namespace plr::in::domain
