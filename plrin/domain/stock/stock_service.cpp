/*
 * Keeps a line's hold on stock in step across the INITEM row, the item's INM:Committed and the
 * reserved serial layers of INPURCH. MoveHold takes a line from its old hold to its new one: the
 * serial first, through ReserveSerial or ReleaseSerial, then the commitment, through AddCommitment
 * and PostMovement. A failure partway returns without undoing earlier writes, so the functions
 * that move stock or reservations assert an open transaction, which the caller must roll back.
 * Each call works through buffers of its own.
 */
#include "plrin/domain/stock/stock_service.h"

#include <algorithm>
#include <cassert>

#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// Call it straight after the failing operation, as it copies the error data::LastError() gives at
// that moment.
StockResult Failed() {
  StockResult r;
  r.kind = StockResult::kFailed;
  r.error = data::LastError();
  return r;
}

// Only the item decides: a blank location or bin still names a place with a row of its own.
bool IsBlankPlace(const StockPlace& p) {
  return p.item.empty();
}

struct Layers {
  // Must stay declared before file, which is bound to it on construction; members are initialized
  // in declaration order.
  pd::INPURCHRecord rec;
  data::FileManager file{pd::INPURCHSchema(), rec, "INPurch"};
  // Row ids of the item's layers in key order.
  std::vector<std::int64_t> RowsOf(const std::string& item) {
    // Ids are gathered before anything is written, so callers can update layers without disturbing
    // the walk that finds them.
    std::vector<std::int64_t> rows;
    file.Clear();
    rec.ItemID = item;
    if (file.SetPrefix("KeyItemID", 1) != Status::kOk) return rows;
    while (file.TryNext() == Status::kOk) rows.push_back(file.CurrentRowId());
    return rows;
  }
};

bool Free(const pd::INPURCHRecord& l) {
  return l.Status.IsBlank() && l.QuantityReserved == core::Decimal(0);
}
// Line id and letter name the holder together; the same id under another letter is another holder.
bool HeldBy(const pd::INPURCHRecord& l, std::uint32_t detailId, char letter) {
  return l.DetailID == detailId && l.Status == std::string(1, letter);
}

// Works on the layer now in the buffer, so read it first. SerialNo stays, which lets the serial be
// picked again.
Status ReleaseLayer(Layers& layers) {
  layers.rec.QuantityReserved = 0;
  layers.rec.Status.Clear();
  layers.rec.DetailID = 0;
  return layers.file.TryUpdate();
}

}  // namespace

StockLevel ReadStock(const StockPlace& place) {
  pd::INITEMRecord rec;
  data::FileManager file(pd::INITEMSchema(), rec, "INItem");
  rec.ItemID = place.item;
  rec.LocationID = place.location;
  rec.BinID = place.bin;
  StockLevel level;
  if (file.TryFetch("KeyItemLocBin") == Status::kOk) {
    level.exists = true;
    level.onHand = rec.Quantity;
    level.committed = rec.Committed;
  }
  return level;
}

StockResult AddCommitment(const StockPlace& place, const core::Decimal& delta) {
  assert(data::Transaction::Depth() > 0 && "commitments are written inside the line's transaction");
  return PostMovement(place, core::Decimal(0), delta);
}

namespace {

// Moves the item's INM:Committed by what one of its stock rows' INI:Committed moved, so the item's
// available quantity (INM:OnHand - INM:Committed) follows its rows. A relative update: what other
// libraries committed at the item stays as it is. An item not on file has no figure to move.
StockResult MoveItemCommitment(const std::string& item, const core::Decimal& delta) {
  // A movement of on hand alone stops here and never touches INMASTER.
  if (delta.IsZero()) return {};
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
  rec.ItemID = item;
  const Status s = file.TryFetch("KeyItemID");
  if (s == Status::kNotFound) return {};
  if (s != Status::kOk) return Failed();
  rec.Committed = static_cast<const core::Decimal&>(rec.Committed) + delta;
  return file.TryUpdate() == Status::kOk ? StockResult{} : Failed();
}

}  // namespace

// Both amounts are changes, not new values, and may be negative. Posting a pick of 4 from a row
// with 10 on hand and 4 committed passes -4 and -4, leaving 6 and 0, and lowers INM:Committed by
// 4. INM:OnHand is not moved here.
StockResult PostMovement(const StockPlace& place, const core::Decimal& onHand,
                         const core::Decimal& committed) {
  assert(data::Transaction::Depth() > 0 && "stock is moved inside the caller's transaction");
  // Returning early also keeps a zero movement from creating an empty stock row.
  if (IsBlankPlace(place) || (onHand == core::Decimal(0) && committed == core::Decimal(0))) return {};
  if (StockResult r = MoveItemCommitment(place.item, committed); !r.ok()) return r;
  pd::INITEMRecord rec;
  data::FileManager file(pd::INITEMSchema(), rec, "INItem");
  rec.ItemID = place.item;
  rec.LocationID = place.location;
  rec.BinID = place.bin;
  Status s = file.TryFetch("KeyItemLocBin");
  if (s == Status::kOk) {
    rec.Quantity = static_cast<const core::Decimal&>(rec.Quantity) + onHand;
    rec.Committed = static_cast<const core::Decimal&>(rec.Committed) + committed;
    return file.TryUpdate() == Status::kOk ? StockResult{} : Failed();
  }
  // Only a missing row leads to an insert; any other status is a failure, so a read error cannot
  // add a second row for the place.
  if (s != Status::kNotFound) return Failed();
  // Clear drops whatever the buffer held, so the key fields must be set again. The new row starts
  // at the changes themselves: committing 3 at a new place gives 0 on hand and 3 committed.
  file.Clear();
  rec.ItemID = place.item;
  rec.LocationID = place.location;
  rec.BinID = place.bin;
  rec.Quantity = onHand;
  rec.Committed = committed;
  return file.TryInsert() == Status::kOk ? StockResult{} : Failed();
}

// The first pass only sorts layers into take and release, so a refusal with kSerialHeld comes
// before any write. A serial without an unused layer is not refused: nothing is reserved and the
// result is ok. A serialId of 0 just gives up the previous serial.
StockResult ReserveSerial(const std::string& item, std::uint32_t detailId, std::uint32_t serialId,
                          std::uint32_t previousSerial, char letter) {
  assert(data::Transaction::Depth() > 0 && "reservations are written inside the line's transaction");
  Layers layers;
  std::vector<std::int64_t> take, release;
  for (std::int64_t row : layers.RowsOf(item)) {
    if (layers.file.Reget(row) != Status::kOk) return Failed();
    const pd::INPURCHRecord& l = layers.rec;
    // Layers without a serial or already used are passed over, so a spent layer of the same serial
    // neither blocks nor receives the reservation.
    if (l.SerialNo == 0 || l.QuantityUsed > core::Decimal(0)) continue;
    if (serialId != 0 && l.SerialNo == serialId) {
      if (!Free(l) && !HeldBy(l, detailId, letter)) {
        StockResult r;
        r.kind = StockResult::kSerialHeld;
        return r;
      }
      take.push_back(row);
    } else if (previousSerial != 0 && l.SerialNo == previousSerial && HeldBy(l, detailId, letter)) {
      // Reached only for a serial other than the new one, so keeping the same serial never
      // releases it. A previous serial that another line holds is left alone.
      release.push_back(row);
    }
  }
  for (std::int64_t row : release) {
    if (layers.file.Reget(row) != Status::kOk || ReleaseLayer(layers) != Status::kOk) return Failed();
  }
  for (std::int64_t row : take) {
    // The scan left the buffer on the item's last layer, so the row is read again before it is
    // changed.
    if (layers.file.Reget(row) != Status::kOk) return Failed();
    layers.rec.QuantityReserved = 1;
    layers.rec.Status = std::string(1, letter);
    layers.rec.DetailID = detailId;
    if (layers.file.TryUpdate() != Status::kOk) return Failed();
  }
  return {};
}

// Takes no letter, so a hold under either "T" or "A" is released. Finding nothing to release is a
// success, which makes a repeated call harmless.
StockResult ReleaseSerial(const std::string& item, std::uint32_t detailId, std::uint32_t serialId) {
  assert(data::Transaction::Depth() > 0 && "reservations are written inside the line's transaction");
  if (serialId == 0 || detailId == 0) return {};
  Layers layers;
  for (std::int64_t row : layers.RowsOf(item)) {
    if (layers.file.Reget(row) != Status::kOk) return Failed();
    const pd::INPURCHRecord& l = layers.rec;
    if (l.SerialNo != serialId || l.DetailID != detailId) continue;
    if (!(l.Status == "T" || l.Status == "A")) continue;
    if (ReleaseLayer(layers) != Status::kOk) return Failed();
  }
  return {};
}

// No before means a new line, no after a removed one. Going from 5 to 3 at one place writes a
// single change of -2; going to 3 at another place writes -5 there and +3 here.
StockResult MoveHold(const std::optional<LineHold>& before, const std::optional<LineHold>& after,
                     char letter) {
  // Reservation first: a refusal must leave everything as it was (the caller rolls back anyway).
  if (after && after->serialId != 0) {
    std::uint32_t previous = 0;
    // ReserveSerial searches only the new item's layers, so a previous serial of another item is
    // released separately below.
    if (before && before->place.item == after->place.item) previous = before->serialId;
    StockResult r = ReserveSerial(after->place.item, after->detailId, after->serialId, previous, letter);
    if (!r.ok()) return r;
    if (before && before->serialId != 0 && before->place.item != after->place.item) {
      r = ReleaseSerial(before->place.item, before->detailId, before->serialId);
      if (!r.ok()) return r;
    }
  } else if (before && before->serialId != 0) {
    StockResult r = ReleaseSerial(before->place.item, before->detailId, before->serialId);
    if (!r.ok()) return r;
  }
  if (before && after && before->place == after->place) {
    // When only the serial changed, the difference is zero and PostMovement writes nothing.
    return AddCommitment(after->place, after->extQuantity - before->extQuantity);
  }
  if (before) {
    StockResult r = AddCommitment(before->place, -before->extQuantity);
    if (!r.ok()) return r;
  }
  if (after) return AddCommitment(after->place, after->extQuantity);
  return {};
}

std::vector<SerialChoice> SerialChoices(const StockPlace& place, std::uint32_t detailId,
                                        std::uint32_t ownSerial, char letter,
                                        const std::set<std::uint32_t>& used) {
  std::vector<SerialChoice> out;
  Layers layers;
  pd::INSERIALRecord ser;
  data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
  layers.file.Clear();
  layers.rec.ItemID = place.item;
  if (layers.file.SetPrefix("KeyItemID", 1) != Status::kOk) return out;
  while (layers.file.TryNext() == Status::kOk) {
    const pd::INPURCHRecord& l = layers.rec;
    if (l.SerialNo == 0 || !(l.LocationID == place.location) || !(l.BinID == place.bin)) continue;
    if (l.QuantityUsed != core::Decimal(0)) continue;
    // Id 0 is ruled out because released layers carry DetailID 0 and must not count as held by a
    // line that has no id.
    bool mine = detailId != 0 && HeldBy(l, detailId, letter);
    if (!Free(l) && !mine) continue;
    // Serials in used are left out, except the line's own, which must stay on offer.
    if (l.SerialNo != ownSerial && used.count(l.SerialNo) != 0) continue;
    ser.SerialID = l.SerialNo;
    SerialChoice c;
    c.purchaseId = l.PurchaseID;
    c.serialId = l.SerialNo;
    c.heldByLine = mine;
    // Without a serial record the choice is still listed, with its text left as it was.
    if (serials.TryFetch("KeySerialID") == Status::kOk) c.serialNo = ser.SerialNo.str();
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SerialChoice& a, const SerialChoice& b) { return a.serialNo < b.serialNo; });
  return out;
}

// Tries the current id, then the text, then adds a record. Checking the current id first keeps a
// line on its own record when its text is unchanged, even if another record has the same text. It
// returns 0 and fills error only when the insert fails.
std::uint32_t SettleSerial(std::uint32_t currentSerialId, const std::string& serialText,
                           data::ErrorState& error) {
  pd::INSERIALRecord ser;
  data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
  if (currentSerialId != 0) {
    ser.SerialID = currentSerialId;
    if (serials.TryFetch("KeySerialID") == Status::kOk && ser.SerialNo == serialText) return currentSerialId;
  }
  serials.Clear();
  ser.SerialNo = serialText;
  if (serials.TryFetch("KeySerialNo") == Status::kOk) return ser.SerialID;
  serials.Clear();
  ser.SerialNo = serialText;
  if (serials.TryInsert() != Status::kOk) {
    error = data::LastError();
    return 0;
  }
  return ser.SerialID;
}

bool IsSerialized(const std::string& item) {
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
  rec.ItemID = item;
  // An item not on file counts as not serialized.
  return file.TryFetch("KeyItemID") == Status::kOk && rec.Serialized != 0;
}

}  // namespace plr::in::domain
