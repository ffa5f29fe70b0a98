// Stock commitments and serial reservations: the one place that writes INI:Committed and the
// reservation fields of INPURCH. Every change of a stock row's INI:Committed moves the item's
// INM:Committed by the same amount in the same call, inside the caller's transaction
// (PostMovement), so the item's available quantity (INM:OnHand - INM:Committed) follows its rows;
// what other libraries committed at the item is never recomputed or written back.
//
// The rule is single: every stored unposted ticket or component line commits its ExtQuantity at its
// item, source location and source area, and a serialized line holds the cost layer of its serial.
// Callers describe a line's hold before and after a change (LineHold) and the service moves the
// difference:
//
//   commitment   the old amount comes off the old place and the new goes onto the new, by relative
//                updates of the stored value (never a stale buffer written back); a place without a
//                stock row gets one with quantity 0 to carry the commitment
//   reservation  a layer is taken only when it is free or already held by this line; a layer held by
//                another line is refused (nothing written) so two workstations never hold one serial
//
// Every write runs inside the caller's transaction (the functions assert one is open), so the line,
// its commitment and its reservation are stored or refused together.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/status.h"

namespace plr::in::domain {

// Reservation status letters of INPU:Status.
inline constexpr char kTicketLineLetter = 'T';
inline constexpr char kComponentLineLetter = 'A';

struct StockPlace {
  std::string item;
  std::string location;
  std::string bin;
  friend bool operator==(const StockPlace&, const StockPlace&) = default;
};

// What one line holds: its commitment and its serial.
struct LineHold {
  std::uint32_t detailId = 0;
  StockPlace place;
  core::Decimal extQuantity;
  std::uint32_t serialId = 0;  // INS:SerialID, 0 when none
};

struct StockResult {
  enum Kind {
    kOk,
    kSerialHeld,  // the serial's layer is held by another line: nothing written
    kFailed,      // a read or write failed (see error)
  };
  Kind kind = kOk;
  data::ErrorState error;
  bool ok() const { return kind == kOk; }
};

// One row of a line form's serial choice list.
struct SerialChoice {
  std::string serialNo;  // INS:SerialNo
  std::uint32_t purchaseId = 0;
  std::uint32_t serialId = 0;
  bool heldByLine = false;  // the layer is reserved by the asking line
};

// Quantity on hand, committed and available (on hand - committed) at a place; zeros when no row.
struct StockLevel {
  core::Decimal onHand;
  core::Decimal committed;
  core::Decimal available() const { return onHand - committed; }
  bool exists = false;
};
StockLevel ReadStock(const StockPlace& place);

// Adds `delta` to INI:Committed at `place`, creating the row (quantity 0) when missing, and to the
// item's INM:Committed.
StockResult AddCommitment(const StockPlace& place, const core::Decimal& delta);
// Posting's move at `place`: adds `onHand` to INI:Quantity and `committed` to INI:Committed in one
// write, creating the row when missing (nothing for a blank item or two zeros); `committed` moves the
// item's INM:Committed too (an item not on file has none to move). INM:OnHand is the caller's.
StockResult PostMovement(const StockPlace& place, const core::Decimal& onHand,
                         const core::Decimal& committed);

// Moves a line's commitment and reservation from `before` (nullopt for a new line) to `after`
// (nullopt for a deleted line). `letter` is 'T' for ticket lines, 'A' for component lines.
// The reservation is checked first: kSerialHeld writes nothing.
StockResult MoveHold(const std::optional<LineHold>& before, const std::optional<LineHold>& after,
                     char letter);

// Reserves the layers of `item` carrying `serialId` for line `detailId` (free or already this
// line's), releasing any other layer this line held. kSerialHeld when a layer of that serial is
// held by another line or its letter differs.
// `previousSerial` is the serial the line held before (its layer is freed when it differs).
StockResult ReserveSerial(const std::string& item, std::uint32_t detailId, std::uint32_t serialId,
                          std::uint32_t previousSerial, char letter);
// Frees the layers of `item` carrying `serialId` that line `detailId` holds (status 'T' or 'A').
StockResult ReleaseSerial(const std::string& item, std::uint32_t detailId, std::uint32_t serialId);

// The free serialized layers at a place for a line (and the one it holds): not consumed, not held by
// another line, status blank or the line's letter, serial not in `used` unless it is the line's own.
// Sorted by serial number text.
std::vector<SerialChoice> SerialChoices(const StockPlace& place, std::uint32_t detailId,
                                        std::uint32_t ownSerial, char letter,
                                        const std::set<std::uint32_t>& used = {});

// Finds or creates the INSERIAL row for a serial text: the line's current serial id is kept when its
// row carries that text; otherwise a row with that text is looked up, else created (a stored serial
// row is never renamed from a line: its layers and history keep their number).
// Answers the serial id (0 on failure, with `error` set).
std::uint32_t SettleSerial(std::uint32_t currentSerialId, const std::string& serialText,
                           data::ErrorState& error);

// Whether an item is serialized (INM:Serialized).
bool IsSerialized(const std::string& item);

}  // namespace plr::in::domain
