// The rules that bind locations, areas and items to the rows that name them.
//
// A location, an area or an item may only go while nothing that moves or holds stock still names
// it. Every delete below runs in one transaction together with its check, so a stock row posted
// by another workstation between the check and the delete still stops it, and a failure part-way
// leaves every row as it was. The rows that belong to the deleted record go with it in the same
// transaction:
//
//   location  refused while stock rows (INITEM, whatever their quantities) or lines and assemblies
//             of unposted tickets and adjustments name it; its areas and notes go with it
//   area      the same, for the pair (location, area)
//   item      refused while stock rows, cost layers, unposted ticket lines or assemblies, open
//             purchase order lines or bundles and assemblies that use it as a component exist;
//             its prices, vendor prices, purchase units, own components, notes and photograph go
//             with it
//
// The checks read through private record buffers: the calling thread's buffers (what a form shows
// and what a lookup answers) are never touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/status.h"

namespace plr::data {
class FileManager;
class FileSchema;
}  // namespace plr::data

namespace plr::in {

// Notes of a location are filed under this owner file name.
inline constexpr std::string_view kLocationNotesFile = "INLoc";
inline constexpr std::string_view kItemNotesFile = "INMaster";
inline constexpr std::string_view kItemPhotoType = "Item";

struct StockRowUse {
  std::string itemId;
  core::Decimal quantity;
};

// What still names a location, an area or an item.
struct RecordUse {
  std::vector<StockRowUse> stockRows;  // in key order
  std::int64_t unpostedLines = 0;      // lines and assemblies of unposted tickets and adjustments
  std::int64_t costLayers = 0;         // items only
  std::int64_t openOrderLines = 0;     // items only: purchase order lines with an open amount
  std::int64_t componentOf = 0;        // items only: bundle and assembly rows using it as a component
  bool Empty() const {
    return stockRows.empty() && unpostedLines == 0 && costLayers == 0 && openOrderLines == 0 &&
           componentOf == 0;
  }
};

// The checks alone (outside a transaction: a snapshot for messages before asking the user).
RecordUse FindLocationUse(std::string_view locationId);
RecordUse FindAreaUse(std::string_view locationId, std::string_view binId);
RecordUse FindItemUse(std::string_view itemId);

enum class DeleteOutcome {
  kDeleted,
  kInUse,     // the check found rows naming the record: nothing deleted (see `use`)
  kNotFound,  // the record is no longer there (another user deleted it)
  kFailed,    // the transaction could not start in time or a write failed: nothing deleted (see `error`)
};

struct DeleteResult {
  DeleteOutcome outcome = DeleteOutcome::kFailed;
  RecordUse use;
  data::ErrorState error;  // for kFailed: what failed ("File Is Already Locked Starting transaction ...")
};

// Deletes the location with its areas and notes.
DeleteResult DeleteLocation(std::string_view locationId);
// Deletes one area of a location.
DeleteResult DeleteArea(std::string_view locationId, std::string_view binId);
// Deletes the item with its prices, vendor prices, purchase units, own components, notes and photograph.
DeleteResult DeleteItem(std::string_view itemId);

// Removes the rows a new location wrote before it was abandoned: notes and areas by record id
// (rows already gone are skipped). One transaction; kDeleted when done.
DeleteResult RemoveRowsOf(const std::vector<std::uint32_t>& noteIds,
                          const std::vector<std::uint32_t>& areaIds);

// Hands each row of one file with one of these record ids (found through its unique key on the
// record id; ids no longer there are skipped) to `row` in a private buffer. False when a read fails
// or `row` answers false (a failed write; the thread's error state says why).
bool ForEachRowById(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids,
                    const std::function<bool(data::FileManager&)>& row);
// Deletes the rows with these record ids (ids no longer there are skipped).
bool DeleteRowsById(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids);

// Whether a location with this id is stored.
bool LocationExists(std::string_view locationId);

}  // namespace plr::in
