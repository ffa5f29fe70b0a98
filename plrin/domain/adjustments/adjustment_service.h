// Inventory adjustments: one header in the reserved batch 65534 with exactly one line of type "Add"
// or "Remove", in either ticket file set.
//
//   addition  the stock goes to LocationTo/BinTo; the value per unit and the total value are the
//             line's; the offset is a ledger account, a job and cost code (optional change order)
//             or a piece of equipment and cost category; a serialized item names a new serial row
//   removal   the stock comes from LocationFrom/BinFrom; the value comes from the cost layers at
//             proof listing and posting; the offset is always a ledger account; a serialized item
//             holds the cost layer of the chosen serial ('T' reservation)
//
// Adjustments commit no stock (INI:Committed moves only for pick tickets); the only stock-side writes
// before posting are the serial reservation of a removal and the serial row of an addition. Every
// write of this file runs in one transaction with the line and its header, refuses read-only users,
// and writes nothing when the transaction cannot start.
//
// Serial rows are guarded: an edit renames or deletes only an INSERIAL row that this adjustment
// created (its stored addition names it and no cost layer carries it), and a new serial text that an
// open cost layer already carries is refused ("serial number already in use").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/items/jobs.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"

namespace plr::in::domain {

inline constexpr std::string_view kAdjustAdd = "Add";
inline constexpr std::string_view kAdjustRemove = "Remove";
inline constexpr std::string_view kOffsetAccount = "GL Account";
inline constexpr std::string_view kOffsetJob = "Job";
inline constexpr std::string_view kOffsetEquipment = "Equipment";
inline constexpr std::string_view kAdjustmentActivity = "IN Adjustments";

using AdjustmentOutcome = TicketOutcome;

// What the adjustment form holds at OK. The location and area are in LocationFrom/BinFrom whatever
// the direction (the form edits one place); SaveAdjustment moves them for an addition.
struct AdjustmentEdit {
  std::uint32_t ticketId = 0;  // the header (created by CreateAdjustmentHeader)
  TicketLine line;             // DetailID 0 for a new line
  bool addition = true;
  std::string serialNumber;          // addition of a serialized item: the serial text typed
  std::string description;           // TransDescription; blank gives "Adjustment - " + item description
  core::Date date;                   // TransactionDate
  std::optional<TicketLine> asRead;  // a change: the stored line as the form read it
};

// Creates the header of a new adjustment (batch 65534, unposted, today, the current user) and
// answers its ticket id in `ticketId`.
AdjustmentOutcome CreateAdjustmentHeader(TicketFiles& files, std::uint32_t& ticketId);

// The checks of the form's OK that refuse with a message (read-only, serial number missing); the
// focus-only checks of required entries are the window's. Then, in one transaction: the serial row
// or reservation, the line (offset fields of the other kinds cleared), the header's date and
// description, and the activity record. `edit.line` comes back as stored. An adjustment posted
// meanwhile, or a stored line that differs from `edit.asRead`, refuses (kStale); so do the deletes.
AdjustmentOutcome SaveAdjustment(TicketFiles& files, AdjustmentEdit& edit, bool isNew);

// Deletes an adjustment: releases its serial reservation, deletes its lines (and the serial row it
// created), its header, and writes the activity record "Deleted adjustment: ...". One transaction.
AdjustmentOutcome DeleteAdjustment(TicketFiles& files, std::uint32_t ticketId);
// Removes the header of a new adjustment whose form was cancelled (and any line stored under it).
AdjustmentOutcome DiscardNewAdjustment(TicketFiles& files, std::uint32_t ticketId);

// The default value per unit of an addition by the costing letter, from the costing service's rule
// for it (AddedUnitCost: 'L' the oldest open layer's cost, 'F' the newest open layer's, the layer the
// method consumes last; 'S', 'A', 'C' the item's standard, average and last cost); any other letter,
// or no open layer, keeps `current`; a result of 0 becomes the standard cost.
core::Decimal DefaultUnitValue(char costingLetter, const std::vector<CostLayer>& layers,
                               const ItemCosts& costs, const core::Decimal& current);
// The same from the stored layers and item.
core::Decimal DefaultUnitValue(char costingLetter, const std::string& item, const core::Decimal& current);

// The serials a removal may take at its place: free layers not consumed, or the one this line holds.
std::vector<SerialChoice> FillSerialList(const StockPlace& place, std::uint32_t detailId,
                                         std::uint32_t ownSerial);

// The valuation text of a removal shown on the form (nullopt for an unknown letter).
std::optional<std::string> ValuationPrompt(char costingLetter);

// Cost code completion with n = COSTCODELEN: n characters get `appended` (adjustments "L", ticket
// lines "M"); n characters and one of "1 2 3 . 6 9" become n characters and "L M S E G B"; anything
// else stays.
std::string CompleteCostCode(std::string_view code, int n, char appended = 'L');

// SYS:CostingMethod of the company (blank when no system row).
char CompanyCostingLetter();

// Writes a USERLOG row when activity logging is on (GLO:LOGUSERACTIVITY 2); errors are not reported.
void LogAdjustmentActivity(const std::string& description);

// "Adjustment - " / "Physical Count - " + the item's description, cut to 50 characters.
std::string AdjustmentDescription(std::string_view prefix, const std::string& item);

// The unposted adjustments of a set, header and line, in header file order (the lists and the
// count's omission rule read them).
struct AdjustmentRow {
  TicketHeader header;
  std::optional<TicketLine> line;
};
std::vector<AdjustmentRow> UnpostedAdjustments(TicketFiles& files);
// The places the unposted adjustments of a set touch (the count's omission rule): of each one's first
// line, the receiving place of an addition, the giving place otherwise. One walk over the unposted
// headers and their lines, reading only the fields the rule needs; in no particular order.
std::vector<StockPlace> UnpostedAdjustmentPlaces(TicketFiles& files);

// Inside an open transaction (counts and imports): inserts a new adjustment, header then line, with
// ids drawn here; the header's batch is set to 65534 and the line's ticket id to the header's.
data::Status InsertAdjustmentIn(TicketFiles& files, TicketHeader header, TicketLine line);

}  // namespace plr::in::domain
