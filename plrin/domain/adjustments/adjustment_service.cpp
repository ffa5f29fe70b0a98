/*
 * Keeps stock adjustments from creation to deletion: a header in the adjustment batch, its ticket
 * line, and the serial rows and reservations the line depends on. A new adjustment starts with
 * CreateAdjustmentHeader, which commits a header of its own; SaveAdjustment then stores the line,
 * and DiscardNewAdjustment takes the header away if the entry is abandoned. Each of these writes
 * runs in a transaction over the header and line files, and those that touch an existing
 * adjustment check in it that the ticket has not been posted. The rest supplies form defaults,
 * texts and lists of unposted adjustments.
 */
#include "plrin/domain/adjustments/adjustment_service.h"

#include <algorithm>
#include <cctype>

#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "plrin/domain/activity_log.h"
#include "plrin/domain/same_record.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

constexpr auto kTimeout = std::chrono::milliseconds(5000);

AdjustmentOutcome Refused(std::string title, std::string message) {
  AdjustmentOutcome o;
  o.kind = AdjustmentOutcome::kRefused;
  o.title = std::move(title);
  o.message = std::move(message);
  return o;
}

std::vector<data::FileManager*> TxFiles(TicketFiles& files) {
  return {&files.Headers(), &files.Lines()};
}

bool IsAddition(const TicketLine& line) {
  return line.Type == kAdjustAdd;
}

// Whether any cost layer carries a serial id (a stock serial: its row must never change from here).
bool LayerCarries(std::uint32_t serialId) {
  pd::INPURCHRecord rec;
  data::FileManager layers(pd::INPURCHSchema(), rec, "INPurch");
  rec.SerialNo = serialId;
  return layers.SetPrefix("KeySerialNo", 1) == Status::kOk && layers.TryNext() == Status::kOk;
}

// Whether an open cost layer carries a serial text.
bool SerialTextInUse(const std::string& text) {
  pd::INSERIALRecord ser;
  data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
  ser.SerialNo = text;
  if (serials.SetPrefix("KeySerialNo", 1) != Status::kOk) return false;
  // More than one serial row can carry the same text, so the ids are gathered first and the layers
  // of each are then searched.
  std::vector<std::uint32_t> ids;
  while (serials.TryNext() == Status::kOk) {
    if (ser.SerialNo == text) ids.push_back(ser.SerialID);
  }
  pd::INPURCHRecord rec;
  data::FileManager layers(pd::INPURCHSchema(), rec, "INPurch");
  for (std::uint32_t id : ids) {
    layers.Clear();
    rec.SerialNo = id;
    if (layers.SetPrefix("KeySerialNo", 1) != Status::kOk) continue;
    while (layers.TryNext() == Status::kOk) {
      // A layer is open while less than its quantity is used. With quantity 1 and used 0 the text
      // is taken; with used 1 the layer is spent and no longer blocks the text.
      if (rec.SerialNo == id && static_cast<const core::Decimal&>(rec.QuantityUsed) < rec.Quantity)
        return true;
    }
  }
  return false;
}

// The serial row this stored line created: a stored addition's serial that no cost layer carries
// (0 when the stored line is not such an addition).
std::uint32_t OwnSerialRow(const std::optional<TicketLine>& stored) {
  if (!stored || !IsAddition(*stored) || stored->SerialID == 0) return 0;
  return LayerCarries(stored->SerialID) ? 0 : stored->SerialID;
}

Status DeleteSerialRow(std::uint32_t serialId) {
  pd::INSERIALRecord ser;
  data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
  ser.SerialID = serialId;
  // A row that can't be fetched counts as already gone, so the caller's change goes on.
  if (serials.TryFetch("KeySerialID") != Status::kOk) return Status::kOk;
  return serials.TryDelete();
}

// Settles the serial row of a serialized addition; answers the serial id or an outcome.
std::optional<AdjustmentOutcome> SettleAdditionSerial(TicketLine& line,
                                                      const std::optional<TicketLine>& stored,
                                                      const std::string& text) {
  pd::INSERIALRecord ser;
  data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
  const std::uint32_t own = OwnSerialRow(stored);
  if (own != 0) {
    ser.SerialID = own;
    if (serials.TryFetch("KeySerialID") == Status::kOk && ser.SerialNo == text) {
      line.SerialID = own;
      return std::nullopt;
    }
  }
  // This check comes before both the rename and the insert, so neither can give a serial the text
  // of one still in an open layer.
  if (SerialTextInUse(text)) return Refused("Serial Number", "Serial number " + text + " already in use.");
  if (own != 0) {
    // This adjustment's own row: its text follows the form.
    serials.Clear();
    ser.SerialID = own;
    if (serials.TryFetch("KeySerialID") == Status::kOk) {
      ser.SerialNo = text;
      if (serials.TryUpdate() != Status::kOk) return LastErrorOutcome();
      line.SerialID = own;
      return std::nullopt;
    }
  }
  serials.Clear();
  ser.SerialNo = text;
  if (serials.TryInsert() != Status::kOk) return LastErrorOutcome();
  line.SerialID = ser.SerialID;
  return std::nullopt;
}

// Leaves only the fields of the chosen offset, so values typed before the offset was switched are
// not stored. A job offset, for example, keeps job, cost code and change order but loses
// equipment, cost category and account. ValueType must be settled before the call.
void ClearOtherOffsets(TicketLine& line) {
  if (!(line.ValueType == kOffsetJob)) {
    line.JobID.Clear();
    line.CostCode.Clear();
    line.ChangeOrder.Clear();
    line.ChangeOrderID = 0;
  }
  if (!(line.ValueType == kOffsetEquipment)) {
    line.EquipmentID.Clear();
    line.CostCategory.Clear();
  }
  if (!(line.ValueType == kOffsetAccount)) line.Account.Clear();
}

// Inside a transaction: the refusal of a write to adjustment `ticketId` posted meanwhile.
std::optional<AdjustmentOutcome> PostedRefusal(TicketFiles& files, std::uint32_t ticketId) {
  if (files.FetchHeader(ticketId) != Status::kOk || files.header().Posted == 0) return std::nullopt;
  return PostedMeanwhile(files.header());
}

// Must run inside the caller's transaction. With releaseSerials, a removal gives back its
// reservation and an addition deletes the serial row it created, both before the line goes,
// because the line holds the ids needed to find them. The first failure stops the loop and leaves
// the remaining lines alone.
Status DeleteLinesOf(TicketFiles& files, std::uint32_t ticketId, bool releaseSerials) {
  for (const TicketLine& l : files.LinesOfTicket(ticketId)) {
    if (releaseSerials && l.SerialID != 0) {
      if (!IsAddition(l)) {
        StockResult r = ReleaseSerial(l.ItemID.str(), l.DetailID, l.SerialID);
        if (!r.ok()) return Status::kDriverError;
      } else if (std::uint32_t own = OwnSerialRow(l); own != 0 && DeleteSerialRow(own) != Status::kOk) {
        return Status::kDriverError;
      }
    }
    if (files.DeleteLineRow(l.DetailID) != Status::kOk) return Status::kDriverError;
  }
  return Status::kOk;
}

}  // namespace

char CompanyCostingLetter() {
  return ReadLineSettings().costing;
}

void LogAdjustmentActivity(const std::string& description) {
  (void)LogUserActivity(kAdjustmentActivity, description);
}

std::string AdjustmentDescription(std::string_view prefix, const std::string& item) {
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
  rec.ItemID = item;
  std::string text(prefix);
  // An item that isn't found leaves the prefix alone; the result is cut to 50 characters either
  // way.
  if (file.TryFetch("KeyItemID") == Status::kOk) text += rec.Description.str();
  return core::Text<50>(text).str();
}

AdjustmentOutcome CreateAdjustmentHeader(TicketFiles& files, std::uint32_t& ticketId) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  files.Headers().Clear();
  if (files.Headers().TryPrimeRecord() != Status::kOk) return LastErrorOutcome();
  TicketHeader& h = files.header();
  // The batch id together with Posted at 0 is what UnpostedAdjustments searches for, so a header
  // without them would not be listed.
  h.BatchID = pd::kAdjustmentBatchID;
  h.Posted = 0;
  h.UserID = pd::USERID.str();
  h.Date = core::Today();
  if (files.Headers().TryInsert() != Status::kOk) return LastErrorOutcome();
  // The id is handed out before the commit, so the caller may rely on it only when the outcome is
  // a success.
  ticketId = h.TicketID;
  if (tx.Commit() != Status::kOk) return LastErrorOutcome();
  return {};
}

AdjustmentOutcome SaveAdjustment(TicketFiles& files, AdjustmentEdit& edit, bool isNew) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  const std::string item = edit.line.ItemID.str();
  const bool serialized = IsSerialized(item);
  // Both serial checks need only the item and the form's values, so they refuse before a
  // transaction is opened.
  if (serialized && edit.addition && edit.serialNumber.empty()) {
    return Refused("Missing Serial Number", "Please supply a serial number.");
  }
  if (serialized && !edit.addition && edit.line.SerialID == 0) {
    return Refused("Missing Serial Number", "Please select a serial number.");
  }
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  // Read inside the transaction, because the adjustment may have been deleted or posted while the
  // form was open.
  if (files.FetchHeader(edit.ticketId) != Status::kOk) return ChangedMeanwhile("adjustment", true);
  if (files.header().Posted != 0) return PostedMeanwhile(files.header());

  TicketLine line = edit.line;
  line.TicketID = edit.ticketId;
  line.AssemblyID = 0;
  line.Source.Clear();
  // A new line gets its DetailID here, ahead of the store, because ReserveSerial below records the
  // reservation under that id.
  if (line.DetailID == 0 && files.PrimeLine(line) != Status::kOk) return LastErrorOutcome();
  std::optional<TicketLine> stored = isNew ? std::nullopt : files.FetchLine(line.DetailID);
  // When the form passes the line as it first read it, the stored line must still match. Otherwise
  // someone else has changed it, and saving would overwrite their work.
  if (edit.asRead) {
    if (!stored) return ChangedMeanwhile("adjustment", true);
    if (!SameRecord(pd::INTKDETSchema(), *stored, *edit.asRead)) return ChangedMeanwhile("adjustment", false);
  }
  if (stored && !(stored->TicketID == edit.ticketId)) stored.reset();

  line.ExtQuantity = static_cast<const core::Decimal&>(line.Quantity);
  const std::string location = line.LocationFrom.str();
  const std::string bin = line.BinFrom.str();
  // The form gives its place in the From fields for both kinds. An addition moves it to the To
  // fields, where the proof listing and UnpostedAdjustmentPlaces look for it; a removal keeps it
  // in From and is always offset to an account.
  if (edit.addition) {
    line.Type = std::string(kAdjustAdd);
    line.LocationTo = location;
    line.BinTo = bin;
    line.LocationFrom.Clear();
    line.BinFrom.Clear();
    if (line.ValueType.IsBlank()) line.ValueType = std::string(kOffsetAccount);
  } else {
    line.Type = std::string(kAdjustRemove);
    line.LocationTo.Clear();
    line.BinTo.Clear();
    line.ValueType = std::string(kOffsetAccount);
  }
  ClearOtherOffsets(line);

  // The stored line's reservation goes whenever the saved line is no longer a serialized removal of
  // that serial of that item.
  if (stored && !IsAddition(*stored) && stored->SerialID != 0) {
    const bool keeps =
        !edit.addition && serialized && stored->ItemID == line.ItemID && stored->SerialID == line.SerialID;
    if (!keeps) {
      // The old reservation is released before the new one is made. Changing a removal from serial
      // 7 to serial 8 frees 7 here and reserves 8 below.
      StockResult r = ReleaseSerial(stored->ItemID.str(), stored->DetailID, stored->SerialID);
      if (!r.ok()) return LastErrorOutcome();
    }
  }
  if (serialized && edit.addition) {
    if (auto o = SettleAdditionSerial(line, stored, edit.serialNumber)) return *o;
  } else if (serialized) {
    StockResult r = ReserveSerial(item, line.DetailID, line.SerialID, 0, kTicketLineLetter);
    // A serial held by another line is something the user can correct by choosing again, so it
    // gets its own message instead of the general error.
    if (r.kind == StockResult::kSerialHeld) {
      return Refused("Serial Number", "The serial number chosen is already reserved by another line.");
    }
    if (!r.ok()) return LastErrorOutcome();
  } else {
    line.SerialID = 0;
  }
  // A serial row this adjustment created and no longer names is removed with the change.
  if (std::uint32_t own = OwnSerialRow(stored);
      own != 0 && !(edit.addition && serialized && line.SerialID == own)) {
    if (DeleteSerialRow(own) != Status::kOk) return LastErrorOutcome();
  }

  if (files.StoreLine(line) != Status::kOk) return LastErrorOutcome();
  // The header is fetched again so that the update changes its description and date on a fresh
  // copy of the row.
  if (files.FetchHeader(edit.ticketId) != Status::kOk) return LastErrorOutcome();
  std::string description = edit.description;
  if (description.empty()) description = AdjustmentDescription("Adjustment - ", item);
  files.header().Description = description;
  files.header().Date = edit.date;
  if (files.Headers().TryUpdate() != Status::kOk) return LastErrorOutcome();
  // Compares the stored line with the new one before the commit, but only to decide on the log
  // entry: the save itself goes through even when nothing differs.
  const bool changed = !stored || !(stored->ItemID == line.ItemID) || !(stored->Type == line.Type) ||
                       !(static_cast<const core::Decimal&>(stored->Quantity) == line.Quantity) ||
                       !(stored->LocationTo == line.LocationTo) ||
                       !(stored->LocationFrom == line.LocationFrom) || !(stored->BinTo == line.BinTo) ||
                       !(stored->BinFrom == line.BinFrom) || stored->UnitCost != line.UnitCost ||
                       !(stored->ValueType == line.ValueType) || !(stored->Account == line.Account) ||
                       !(stored->JobID == line.JobID) || !(stored->CostCode == line.CostCode) ||
                       !(stored->EquipmentID == line.EquipmentID) ||
                       !(stored->CostCategory == line.CostCategory) || stored->SerialID != line.SerialID;
  if (tx.Commit() != Status::kOk) return LastErrorOutcome();
  // The caller gets the line as stored, with its new ids. An addition's place is now in the To
  // fields, so it must be put back in From before the same edit is saved again.
  edit.line = line;
  edit.description = description;
  if (isNew) {
    // Logged after the commit, so a save that failed leaves no entry and a failed log write can't
    // undo the adjustment.
    LogAdjustmentActivity("Added adjustment: " + description);
  } else if (changed) {
    LogAdjustmentActivity("Changed adjustment: " + description);
  }
  return {};
}

AdjustmentOutcome DeleteAdjustment(TicketFiles& files, std::uint32_t ticketId) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  if (auto o = PostedRefusal(files, ticketId)) return *o;
  std::string description;
  // The description is read while the header still exists, since the log entry needs it after the
  // delete.
  if (files.FetchHeader(ticketId) == Status::kOk) description = files.header().Description.str();
  if (DeleteLinesOf(files, ticketId, true) != Status::kOk) return LastErrorOutcome();
  // A missing header is not an error here; the deletion of its lines is still committed.
  if (files.FetchHeader(ticketId) == Status::kOk && files.Headers().TryDelete() != Status::kOk)
    return LastErrorOutcome();
  if (tx.Commit() != Status::kOk) return LastErrorOutcome();
  LogAdjustmentActivity("Deleted adjustment: " + description);
  return {};
}

// Id 0 means no header was ever created, so there is nothing to undo. Unlike DeleteAdjustment this
// writes no activity entry, as the adjustment was never completed.
AdjustmentOutcome DiscardNewAdjustment(TicketFiles& files, std::uint32_t ticketId) {
  if (ticketId == 0) return {};
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  if (auto o = PostedRefusal(files, ticketId)) return *o;
  if (DeleteLinesOf(files, ticketId, true) != Status::kOk) return LastErrorOutcome();
  if (files.FetchHeader(ticketId) == Status::kOk && files.Headers().TryDelete() != Status::kOk)
    return LastErrorOutcome();
  if (tx.Commit() != Status::kOk) return LastErrorOutcome();
  return {};
}

// Tries the costing method's own cost first, then the current value, and replaces a zero result by
// the standard cost. With an unknown letter and a standard cost of 12.50, a current value of 3
// stays 3 and a current value of 0 becomes 12.50.
core::Decimal DefaultUnitValue(char costingLetter, const std::vector<CostLayer>& layers,
                               const ItemCosts& costs, const core::Decimal& current) {
  core::Decimal value = current;
  if (const auto method = CostingMethodFromLetter(costingLetter)) {
    value = AddedUnitCost(*method, layers, costs).value_or(current);
  }
  if (value.IsZero()) value = costs.standardCost;
  return value;
}

core::Decimal DefaultUnitValue(char costingLetter, const std::string& item, const core::Decimal& current) {
  std::vector<CostLayer> layers;
  // Only these two letters have the item's layers loaded; for the others the list stays empty and
  // the value comes from the item costs.
  if (costingLetter == 'F' || costingLetter == 'L') layers = LoadCostLayers(item);
  return DefaultUnitValue(costingLetter, layers, LoadItemCosts(item), current);
}

std::vector<SerialChoice> FillSerialList(const StockPlace& place, std::uint32_t detailId,
                                         std::uint32_t ownSerial) {
  std::vector<SerialChoice> out = SerialChoices(place, detailId, ownSerial, kTicketLineLetter);
  for (SerialChoice& c : out) c.serialNo = core::Text<20>(c.serialNo).str();
  return out;
}

std::optional<std::string> ValuationPrompt(char costingLetter) {
  const std::string head =
      "When removing items from inventory, the user does not specify a value per unit.  This value will be "
      "calculated on ";
  const std::string tail = " basis during proof listing and posting.";
  switch (costingLetter) {
    case 'F':
      return head + "a First In First Out (FIFO)" + tail;
    case 'L':
      return head + "a Last In First Out (LIFO)" + tail;
    case 'S':
      return head + "a Standard Cost" + tail;
    case 'A':
      return head + "an Average Cost" + tail;
    case 'C':
      return head + "a Last Cost" + tail;
    default:
      // An unknown letter has no prompt text, although the proof listing still values its removals
      // newest first.
      return std::nullopt;
  }
}

// Trailing blanks are dropped before the length is measured. With n at 4 and 'L' appended, "0102"
// becomes "0102L". A code one longer than n has its last character translated by position in the
// two tables, so "01022" becomes "0102M". Other lengths, and last characters not in the table,
// come back as they are.
std::string CompleteCostCode(std::string_view code, int n, char appended) {
  std::string c(code);
  while (!c.empty() && c.back() == ' ') c.pop_back();
  const auto len = static_cast<int>(c.size());
  if (n <= 0) return c;
  if (len == n) return c + appended;
  if (len == n + 1) {
    static constexpr std::string_view from = "123.69";
    static constexpr std::string_view to = "LMSEGB";
    auto pos = from.find(c.back());
    if (pos != std::string_view::npos) c.back() = to[pos];
  }
  return c;
}

std::vector<AdjustmentRow> UnpostedAdjustments(TicketFiles& files) {
  std::vector<AdjustmentRow> out;
  // The headers are copied out first, so reading the lines can't disturb the scan of the header
  // file.
  std::vector<TicketHeader> headers;
  files.Headers().Clear();
  files.header().BatchID = pd::kAdjustmentBatchID;
  if (files.Headers().SetPrefix("KeyBatchID", 1) == Status::kOk) {
    while (files.Headers().TryNext() == Status::kOk) {
      if (files.header().Posted == 0) headers.push_back(files.header());
    }
  }
  for (const TicketHeader& h : headers) {
    AdjustmentRow r;
    r.header = h;
    std::vector<TicketLine> lines = files.LinesOfTicket(h.TicketID);
    // A header without lines is still listed, with its line left empty, so callers must test it
    // before use.
    if (!lines.empty()) r.line = lines.front();
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<StockPlace> UnpostedAdjustmentPlaces(TicketFiles& files) {
  std::vector<StockPlace> out;
  const TicketFileSet& set = files.Set();
  const std::string h = std::string(set.headerPrefix) + ":";
  const std::string l = std::string(set.linePrefix) + ":";
  // The unposted headers of the batch in file order (the first set's key by posted state finds them
  // among the posted ones), each with its ticket lines in file order: the rows of one header come
  // together, its first line first.
  data::View view(files.Headers());
  view.Join(files.Lines(),
            {{l + "TicketID", h + "TicketID"}, {l + "AssemblyID", core::Value{std::int64_t{0}}}},
            data::JoinKind::kInner);
  view.Fields({h + "TicketID", h + "BatchID", h + "Posted", l + "TicketID", l + "AssemblyID", l + "Type",
               l + "ItemID", l + "LocationFrom", l + "BinFrom", l + "LocationTo", l + "BinTo"});
  view.RangeEquals(h + "Posted", core::Value{std::int64_t{0}})
      .RangeEquals(h + "BatchID", core::Value{std::int64_t{pd::kAdjustmentBatchID}});
  if (view.Open() != Status::kOk) return out;
  auto take = [&](const auto& line) {
    if (line.Type == kAdjustAdd) {
      out.push_back({line.ItemID.str(), line.LocationTo.str(), line.BinTo.str()});
    } else {
      out.push_back({line.ItemID.str(), line.LocationFrom.str(), line.BinFrom.str()});
    }
  };
  std::uint32_t last = 0;
  bool any = false;
  while (view.TryNext() == Status::kOk) {
    const std::uint32_t ticket = files.header().TicketID;
    // Relies on the rows of one header coming together: tickets 5, 5, 8 give two places. The flag
    // lets the first row through even if its ticket id equals the starting value of last.
    if (any && ticket == last) continue;  // only a header's first line, as the lists show it
    any = true;
    last = ticket;
    // The line buffer has a different record type in each file set, so the cast must follow the
    // set's index.
    if (set.index == 1) {
      take(*static_cast<const pd::INTKDETBRecord*>(files.Lines().Buffer()));
    } else {
      take(*static_cast<const pd::INTKDETRecord*>(files.Lines().Buffer()));
    }
  }
  return out;
}

// Opens no transaction, makes no checks and writes no log entry, so the caller must provide these.
// The line is inserted as given apart from its ids, so its type, place and offset must already be
// settled.
data::Status InsertAdjustmentIn(TicketFiles& files, TicketHeader header, TicketLine line) {
  files.Headers().Clear();
  Status s = files.Headers().TryPrimeRecord();
  if (s != Status::kOk) return s;
  // The primed id is saved into the header first, because the assignment below overwrites the
  // whole record buffer that holds it.
  header.TicketID = files.header().TicketID;
  header.BatchID = pd::kAdjustmentBatchID;
  header.Posted = 0;
  files.header() = header;
  s = files.Headers().TryInsert();
  if (s != Status::kOk) return s;
  line.TicketID = header.TicketID;
  line.DetailID = 0;
  s = files.PrimeLine(line);
  if (s != Status::kOk) return s;
  return files.InsertPrimedLine(line);
}

}  // namespace plr::in::domain
