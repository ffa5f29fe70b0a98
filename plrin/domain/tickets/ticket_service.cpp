/*
 * Saves, changes and deletes tickets, their lines and their assemblies, moving the stock holds of
 * lines in the same transaction as the rows. A typical write opens a transaction over the ticket
 * files, refuses if the stored ticket is posted, stores a missing owner, moves holds, writes the
 * rows and commits last; a return before the commit abandons the whole write. The steps share the
 * header and assembly buffers of TicketFiles, so a value read there lasts only until the next
 * fetch. Automatic ticket and purchase order numbers come from counters in the system row, which
 * are read and advanced together.
 */
#include "plrin/domain/tickets/ticket_service.h"

#include <algorithm>
#include <charconv>

#include "platform/data/transaction.h"
#include "plrin/domain/same_record.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// Five seconds, handed to each transaction opened here; a start that ends in kBusy is reported by
// NotStarted as busy and not as a failure.
constexpr auto kTimeout = std::chrono::milliseconds(5000);

// Call this only with a result that is not ok, since it has no success path. A held serial becomes
// a refusal with its own wording; any other kind becomes a failure carrying the stock error.
TicketOutcome FromStock(const StockResult& r, const std::string& serialText) {
  if (r.kind == StockResult::kSerialHeld) {
    TicketOutcome o;
    o.kind = TicketOutcome::kRefused;
    o.title = "Serial Number";
    o.message = "Serial number " + serialText + " is already reserved by another line.";
    return o;
  }
  TicketOutcome o;
  o.kind = TicketOutcome::kFailed;
  o.error = r.error;
  o.message = r.error.Message();
  return o;
}

// A default TicketOutcome counts as success, which is why `{}` is returned for "done" throughout.
TicketOutcome Commit(data::Transaction& tx) {
  if (tx.Commit() != Status::kOk) return LastErrorOutcome();
  return {};
}

std::vector<data::FileManager*> TxFiles(TicketFiles& files) {
  return {&files.Headers(), &files.Lines(), &files.Assemblies()};
}

// Whether a stored line commits stock: lines of posted tickets and of adjustments do not (a header
// not stored yet belongs to a new pick ticket, whose lines do).
bool Commits(TicketFiles& files, const TicketLine& line) {
  // The lookups below go through the shared assembly and header buffers, so a caller cannot count
  // on what those held before this call.
  std::uint32_t ticketId = line.TicketID;
  if (line.AssemblyID != 0) {
    if (files.FetchAssembly(line.AssemblyID) != Status::kOk) return true;
    ticketId = files.assembly().TicketID;
  }
  if (ticketId == 0 || files.FetchHeader(ticketId) != Status::kOk) return true;
  return files.header().Posted == 0 && files.header().BatchID != pd::kAdjustmentBatchID;
}

// SaveAssembly uses this for both sides of a hold move, so a line that commits no stock gives
// nothing back and takes nothing.
std::optional<LineHold> HoldIfCommitting(TicketFiles& files, const std::optional<TicketLine>& line) {
  if (!line || !Commits(files, *line)) return std::nullopt;
  return HoldOf(*line);
}

// The line when it commits stock (its holds move with it), else nothing.
std::optional<TicketLine> IfCommitting(TicketFiles& files, const std::optional<TicketLine>& line) {
  if (!line || !Commits(files, *line)) return std::nullopt;
  return line;
}

// Inside a transaction: the refusal of a write under ticket `ticketId` when its stored header is
// posted (nothing when the ticket is not stored).
std::optional<TicketOutcome> PostedRefusal(TicketFiles& files, std::uint32_t ticketId) {
  if (ticketId == 0 || files.FetchHeader(ticketId) != Status::kOk || files.header().Posted == 0)
    return std::nullopt;
  return PostedMeanwhile(files.header());
}

// The ticket an assembly belongs to (0 when the assembly is not stored).
std::uint32_t TicketOfAssembly(TicketFiles& files, std::uint32_t recordId) {
  return files.FetchAssembly(recordId) == Status::kOk ? files.assembly().TicketID : 0;
}

// Inside a transaction, before a line or assembly is written under ticket `ticketId`: a posted
// ticket refuses; a ticket not stored yet is stored from `entry` (the new ticket's form) with its
// number, so the line never stands without its ticket.
std::optional<TicketOutcome> SettleTicket(TicketFiles& files, std::uint32_t ticketId,
                                          const TicketInEntry* entry) {
  // An empty result from this function means the write may go on, whether the ticket was found,
  // was just stored, or there was nothing to store it from.
  if (ticketId == 0) return std::nullopt;
  if (files.FetchHeader(ticketId) == Status::kOk) {
    if (files.header().Posted != 0) return PostedMeanwhile(files.header());
    return std::nullopt;
  }
  // The entry is used only when it is for this very ticket; otherwise another ticket's header
  // would be stored for the line.
  if (entry == nullptr || entry->header.TicketID != ticketId) return std::nullopt;
  TicketHeader header = entry->header;
  if (entry->proposedNumber) {
    NumberOutcome n = AssignTicketNumber(*entry->proposedNumber, header.TicketNumber.str());
    if (!n.ok) {
      // AssignTicketNumber returns its error in its result, so it is put back as the last error
      // for LastErrorOutcome to pick up.
      data::SetError(n.error);
      return LastErrorOutcome();
    }
    header.TicketNumber = n.number;
  }
  // 1 is the status SaveTicket gives a ticket on which nothing is filled yet.
  header.Status = 1;
  files.header() = header;
  if (files.Headers().TryInsert() != Status::kOk) return LastErrorOutcome();
  return std::nullopt;
}

// The same for the assembly a component line is written under: a stored one's ticket is settled; one
// not stored yet is stored from `entry` (the new assembly's form) after its ticket.
std::optional<TicketOutcome> SettleAssembly(TicketFiles& files, std::uint32_t recordId,
                                            const AssemblyHeader* entry, const TicketInEntry* ticket) {
  if (recordId == 0) return std::nullopt;
  if (files.FetchAssembly(recordId) == Status::kOk)
    return SettleTicket(files, files.assembly().TicketID, ticket);
  if (entry == nullptr || entry->RecordID != recordId) return std::nullopt;
  if (auto o = SettleTicket(files, entry->TicketID, ticket)) return o;
  files.assembly() = *entry;
  if (files.Assemblies().TryInsert() != Status::kOk) return LastErrorOutcome();
  return std::nullopt;
}

// Deletes one line inside an open transaction.
TicketOutcome DeleteLineIn(TicketFiles& files, std::uint32_t detailId) {
  std::optional<TicketLine> stored = files.FetchLine(detailId);
  // A line that is already gone counts as deleted.
  if (!stored) return {};
  BundleBreaker breaker;
  // Moving the stored line's holds to nothing gives them back. The line was copied out first,
  // because its item, place and quantity are needed to know what to release.
  StockResult r = MoveLineHolds(breaker, IfCommitting(files, stored), std::nullopt, LineLetter(*stored));
  if (!r.ok()) return FromStock(r, {});
  if (files.DeleteLineRow(detailId) != Status::kOk) return LastErrorOutcome();
  return {};
}

TicketOutcome DeleteAssemblyIn(TicketFiles& files, std::uint32_t recordId) {
  // Components go before their assembly: Commits finds a component's ticket through the assembly
  // row, and without that row it would answer true even for a line of an adjustment, releasing
  // holds that were never taken.
  for (const TicketLine& c : files.LinesOfAssembly(recordId)) {
    TicketOutcome o = DeleteLineIn(files, c.DetailID);
    if (!o.ok()) return o;
  }
  if (files.FetchAssembly(recordId) == Status::kOk && files.Assemblies().TryDelete() != Status::kOk)
    return LastErrorOutcome();
  return {};
}

// Reads a ticket number as typed, ignoring blanks and commas: "1,234" gives 1234 and blank text
// gives 0. Any other character, or a value too large for 64 bits, gives nothing, so "A12" is no
// number.
std::optional<std::uint64_t> NumberOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != ' ' && c != ',')
      return std::nullopt;
  }
  if (digits.empty()) return 0;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// A counter of 0 is shown as blank text, which NumberOf reads back as 0.
std::string CounterText(std::uint32_t n) {
  return n == 0 ? std::string() : std::to_string(n);
}

// The settings are taken from the first row in file order. `rec` must stay declared before `file`,
// which is constructed on it, and Read must have succeeded before the row is updated.
struct SystemRow {
  pd::SYSTEMSRecord rec;
  data::FileManager file{pd::SYSTEMSSchema(), rec, "Systems"};
  bool Read() { return file.SetFileOrder() == Status::kOk && file.TryNext() == Status::kOk; }
};

}  // namespace

std::optional<TicketOutcome> ReadOnlyRefusal() {
  if (pd::INREADONLY == 0) return std::nullopt;
  TicketOutcome o;
  o.kind = TicketOutcome::kRefused;
  o.title = pd::ReadOnlyRefusalTitle();
  o.message = pd::ReadOnlyRefusalText();
  return o;
}

// The outcome is kStale and not kRefused, because the form's copy no longer matches what is
// stored. Adjustments get their own wording, recognized by their batch id.
TicketOutcome PostedMeanwhile(const TicketHeader& stored) {
  TicketOutcome o;
  o.kind = TicketOutcome::kStale;
  if (stored.BatchID == pd::kAdjustmentBatchID) {
    o.title = "Adjustment Posted";
    o.message = "This adjustment was posted by another user; nothing was saved.";
  } else {
    o.title = "Ticket Posted";
    const std::string number = stored.TicketNumber.Clip();
    // A stored number of 1042 starts the message with "Ticket 1042"; a blank number starts it with
    // "This ticket".
    o.message = (number.empty() ? std::string("This ticket") : "Ticket " + number) +
                " was posted by another user; nothing was saved.";
  }
  return o;
}

TicketOutcome ChangedMeanwhile(std::string_view what, bool deleted) {
  TicketOutcome o;
  o.kind = TicketOutcome::kStale;
  o.title = deleted ? "Record Deleted" : "Record Changed";
  o.message = "This " + std::string(what) + " was " + (deleted ? "deleted" : "changed") +
              " by another user after you opened it; nothing was saved.";
  return o;
}

// Reads the last error at the moment of the call, so it belongs directly after the step that
// failed.
TicketOutcome LastErrorOutcome() {
  TicketOutcome o;
  o.kind = TicketOutcome::kFailed;
  o.error = data::LastError();
  o.message = o.error.Message();
  return o;
}

TicketOutcome NotStarted(const data::Transaction& tx) {
  TicketOutcome o = LastErrorOutcome();
  if (tx.StartStatus() == Status::kBusy) o.kind = TicketOutcome::kBusy;
  return o;
}

// DeleteLineIn and SaveLine take the letter from here, while the assembly code passes
// kComponentLineLetter directly; the two must agree for the same line.
char LineLetter(const TicketLine& line) {
  return line.AssemblyID != 0 ? kComponentLineLetter : kTicketLineLetter;
}

// The hold is for the extended quantity, not the quantity per assembly, so a component needed 2 at
// a time for 3 assemblies holds 6.
LineHold HoldOf(const TicketLine& line) {
  LineHold h;
  h.detailId = line.DetailID;
  h.place = {line.ItemID.str(), line.LocationFrom.str(), line.BinFrom.str()};
  h.extQuantity = line.ExtQuantity;
  h.serialId = line.SerialID;
  return h;
}

// Saves without a copy to compare against and without a new ticket or assembly to store, so no
// check for changes by another user is made.
TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const std::string& serialText) {
  LineContext context;
  context.serialText = serialText;
  return SaveLine(files, line, context);
}

TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const LineContext& context) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  const std::string& serialText = context.serialText;
  // The work is done on a copy and handed back only after the commit, so after a failed save the
  // caller's line is unchanged and a new one still has id 0.
  TicketLine edited = line;
  // A new line draws its id first, because its hold and any reservation are recorded under that
  // id.
  if (line.DetailID == 0 && files.PrimeLine(edited) != Status::kOk) return LastErrorOutcome();
  // For a newly drawn id this finds nothing; the posted check on the old owner is then skipped and
  // the hold move starts from nothing.
  std::optional<TicketLine> stored = files.FetchLine(edited.DetailID);
  // The line's owners: the stored line's (it may not move from a posted ticket) and the edited one's,
  // stored first when they are the new ticket or assembly being entered.
  if (stored) {
    const std::uint32_t was =
        stored->AssemblyID != 0 ? TicketOfAssembly(files, stored->AssemblyID) : stored->TicketID;
    if (auto o = PostedRefusal(files, was)) return *o;
  }
  // `asRead` is the line as the form opened it. Comparing it with the stored row inside the
  // transaction keeps this save from overwriting a change another user made in between.
  if (context.asRead) {
    if (!stored) return ChangedMeanwhile("line", true);
    if (!SameRecord(pd::INTKDETSchema(), *stored, *context.asRead)) return ChangedMeanwhile("line", false);
  }
  // A component line settles its assembly, which settles the ticket in turn; a ticket line settles
  // its ticket directly.
  if (edited.AssemblyID != 0) {
    if (auto o = SettleAssembly(files, edited.AssemblyID, context.assembly, context.ticket)) return *o;
  } else if (auto o = SettleTicket(files, edited.TicketID, context.ticket)) {
    return *o;
  }
  if (!serialText.empty()) {
    data::ErrorState error;
    std::uint32_t id = SettleSerial(edited.SerialID, serialText, error);
    // SettleSerial answers 0 when it fails, with the reason in `error`.
    if (id == 0) {
      TicketOutcome o;
      o.kind = TicketOutcome::kFailed;
      o.error = error;
      o.message = error.Message();
      return o;
    }
    edited.SerialID = id;
  } else {
    // Clearing the serial text on the form removes the serial from the line.
    edited.SerialID = 0;
  }
  // A line of a bundle holds its components; one that cannot be broken down whole is refused.
  BundleBreaker breaker;
  // This is asked only after the owners are settled. If the new ticket is in the adjustment batch,
  // its header is stored by now and Commits can see that its lines take no stock; before that it
  // would answer true.
  const std::optional<TicketLine> committing = IfCommitting(files, edited);
  if (committing && IsBundleLine(breaker, edited)) {
    BundleFault fault;
    // Called for the fault alone; the holds themselves are taken by MoveLineHolds below.
    LineHolds(breaker, edited, &fault);
    if (fault) {
      TicketOutcome o;
      o.kind = TicketOutcome::kRefused;
      o.title = kBundleFaultTitle;
      o.message = BundleFaultMessage(edited.ItemID.str(), fault);
      return o;
    }
  }
  // Old and new holds go in as one move, so a change of item, place, quantity or serial releases
  // the stored line's stock and takes the edited line's together. Either side is empty when that
  // version of the line commits no stock.
  StockResult r = MoveLineHolds(breaker, IfCommitting(files, stored), committing, LineLetter(edited));
  if (!r.ok()) return FromStock(r, serialText);
  if (files.StoreLine(edited) != Status::kOk) return LastErrorOutcome();
  TicketOutcome o = Commit(tx);
  // Hands the drawn id and the settled serial id back to the caller.
  if (o.ok()) line = edited;
  return o;
}

namespace {

// A write of its own: refused for a read-only user, else `step` in one transaction over the ticket
// files, committed when it succeeds.
template <class F>
TicketOutcome WriteAlone(TicketFiles& files, F&& step) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  TicketOutcome o = step();
  // Returning without the commit drops whatever `step` had written before it failed, so a step can
  // stop at its first error without undoing anything itself.
  if (!o.ok()) return o;
  return Commit(tx);
}

}  // namespace

TicketOutcome DeleteLine(TicketFiles& files, std::uint32_t detailId) {
  return WriteAlone(files, [&] {
    // A line that is no longer stored skips the posted check, and DeleteLineIn then answers
    // success.
    if (std::optional<TicketLine> stored = files.FetchLine(detailId)) {
      const std::uint32_t ticket =
          stored->AssemblyID != 0 ? TicketOfAssembly(files, stored->AssemblyID) : stored->TicketID;
      if (auto o = PostedRefusal(files, ticket)) return *o;
    }
    return DeleteLineIn(files, detailId);
  });
}

TicketOutcome DeleteAssembly(TicketFiles& files, std::uint32_t recordId) {
  return WriteAlone(files, [&] {
    // An assembly that is not stored gives ticket 0, which PostedRefusal lets through;
    // DeleteAssemblyIn then still deletes any component lines left under that id.
    if (auto o = PostedRefusal(files, TicketOfAssembly(files, recordId))) return *o;
    return DeleteAssemblyIn(files, recordId);
  });
}

TicketOutcome RemoveTicket(TicketFiles& files, std::uint32_t ticketId) {
  if (ticketId == 0) return {};
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  if (auto o = PostedRefusal(files, ticketId)) return *o;
  // The lines are read completely into a vector before the first delete, so deleting does not
  // disturb the walk.
  for (const TicketLine& l : files.LinesOfTicket(ticketId)) {
    TicketOutcome o = DeleteLineIn(files, l.DetailID);
    if (!o.ok()) return o;
  }
  for (const AssemblyHeader& a : files.AssembliesOf(ticketId)) {
    TicketOutcome o = DeleteAssemblyIn(files, a.RecordID);
    if (!o.ok()) return o;
  }
  pd::NOTESRecord note;
  data::FileManager notes(pd::NOTESSchema(), note, "Notes");
  // Row ids are gathered first and deleted in a second loop, for the same reason as the lines
  // above.
  std::vector<std::int64_t> rows;
  note.Filename = std::string(files.Set().notesOwner);
  note.EntityID = std::to_string(ticketId);
  // Both key components are matched, the owner name and the ticket id as text, so the notes of
  // other records with the same number are left alone.
  if (notes.SetPrefix("KeyEntityID", 2) == Status::kOk) {
    while (notes.TryNext() == Status::kOk) rows.push_back(notes.CurrentRowId());
  }
  for (std::int64_t row : rows) {
    if (notes.Reget(row) != Status::kOk || notes.TryDelete() != Status::kOk) return LastErrorOutcome();
  }
  // The header goes last because Commits reads it while the lines are deleted; without it the
  // lines of an adjustment would be taken for lines that hold stock.
  if (files.FetchHeader(ticketId) == Status::kOk && files.Headers().TryDelete() != Status::kOk)
    return LastErrorOutcome();
  return Commit(tx);
}

// Extends a component for the number of assemblies, kept to four places: 0.3333 per assembly for a
// quantity of 1.25 is 0.416625, stored as 0.4166.
core::Decimal ComponentExtQuantity(const TicketLine& component, const core::Decimal& assemblyQuantity) {
  return (static_cast<const core::Decimal&>(component.Quantity) * assemblyQuantity).Round(4);
}

TicketOutcome SetAssemblyQuantity(TicketFiles& files, std::uint32_t recordId, const core::Decimal& quantity) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  if (files.FetchAssembly(recordId) != Status::kOk) return LastErrorOutcome();
  if (auto o = PostedRefusal(files, files.assembly().TicketID)) return *o;
  if (files.FetchAssembly(recordId) != Status::kOk) return LastErrorOutcome();
  files.assembly().Quantity = quantity;
  if (files.Assemblies().TryUpdate() != Status::kOk) return LastErrorOutcome();
  for (TicketLine c : files.LinesOfAssembly(recordId)) {
    // The old hold is captured before the quantity changes, so that the move sees the difference.
    // With 2 per assembly and a change from 3 to 5 assemblies, the hold goes from 6 to 10.
    LineHold before = HoldOf(c);
    c.ExtQuantity = ComponentExtQuantity(c, quantity);
    StockResult r = MoveHold(before, HoldOf(c), kComponentLineLetter);
    if (!r.ok()) return FromStock(r, {});
    if (files.StoreLine(c) != Status::kOk) return LastErrorOutcome();
  }
  return Commit(tx);
}

TicketOutcome GenerateComponents(TicketFiles& files, const AssemblyHeader& header,
                                 const TicketInEntry* ticket) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  // An assembly that already has component lines is left as it is and reported as success, so
  // calling this again does not double them.
  if (!files.LinesOfAssembly(header.RecordID).empty()) return {};
  // The assembly, and its ticket if that is new too, are stored before any component, so no line
  // is written without its owner.
  if (auto o = SettleAssembly(files, header.RecordID, &header, ticket)) return *o;
  pd::INASMBLYRecord part;
  data::FileManager parts(pd::INASMBLYSchema(), part, "INAsmbly");
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
  std::vector<pd::INASMBLYRecord> rows;
  part.ItemID = header.ItemID;
  if (parts.SetPrefix("KeyItemID", 1) == Status::kOk) {
    while (parts.TryNext() == Status::kOk) rows.push_back(part);
  }
  for (const pd::INASMBLYRecord& r : rows) {
    item.ItemID = r.MemberItemID;
    // A member without an item record still gets its line, but with no source location or bin, and
    // it is treated as not serialized.
    const bool found = items.TryFetch("KeyItemID") == Status::kOk;
    TicketLine line;
    line.AssemblyID = header.RecordID;
    line.ItemID = r.MemberItemID;
    if (found) {
      line.LocationFrom = item.Location;
      line.BinFrom = item.Bin;
    }
    const core::Decimal per = core::Decimal::FromDouble(r.Quantity);
    const core::Decimal total = per * static_cast<const core::Decimal&>(header.Quantity);
    int count = 1;
    if (found && item.Serialized != 0) {
      // Serialized units need a line each, since a line holds one serial: a total of 3 gives three
      // lines of quantity 1. Otherwise 2 per assembly for 3 assemblies gives one line with
      // Quantity 2 and ExtQuantity 6. A serialized total of 0 writes no line.
      count = static_cast<int>(total.ToInt64());
      line.Quantity = 1;
      line.ExtQuantity = 1;
    } else {
      line.Quantity = per;
      line.ExtQuantity = total;
    }
    for (int i = 0; i < count; ++i) {
      // Each unit starts from a fresh copy and draws its own id before its hold is taken, so the
      // holds of serialized units stay separate.
      TicketLine l = line;
      if (files.PrimeLine(l) != Status::kOk) return LastErrorOutcome();
      StockResult moved = MoveHold(std::nullopt, HoldOf(l), kComponentLineLetter);
      if (!moved.ok()) return FromStock(moved, {});
      if (files.StoreLine(l) != Status::kOk) return LastErrorOutcome();
    }
  }
  return Commit(tx);
}

TicketOutcome SaveAssembly(TicketFiles& files, AssemblyHeader& header, const std::string& serialText,
                           const std::optional<AssemblyHeader>& asRead, const TicketInEntry* ticket) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return NotStarted(tx);
  if (files.FetchAssembly(header.RecordID) == Status::kOk) {
    if (auto o = PostedRefusal(files, files.assembly().TicketID)) return *o;
    if (files.FetchAssembly(header.RecordID) != Status::kOk) return LastErrorOutcome();
    if (asRead && !SameRecord(pd::INASHDSchema(), files.assembly(), *asRead))
      return ChangedMeanwhile("assembly", false);
  } else if (asRead) {
    return ChangedMeanwhile("assembly", true);
  }
  if (auto o = SettleTicket(files, header.TicketID, ticket)) return *o;
  AssemblyHeader edited = header;
  // The serial id is always worked out anew from the text; an item that is not serialized, or a
  // blank text, leaves the assembly without one.
  edited.SerialID = 0;
  if (IsSerialized(edited.ItemID.str()) && !serialText.empty()) {
    pd::INSERIALRecord ser;
    data::FileManager serials(pd::INSERIALSchema(), ser, "INSerial");
    ser.SerialNo = serialText;
    if (serials.TryFetch("KeySerialNo") == Status::kOk) {
      // A serial that an open cost layer carries belongs to a unit in stock.
      pd::INPURCHRecord layer;
      data::FileManager layers(pd::INPURCHSchema(), layer, "INPurch");
      // In a cost layer SerialNo holds the id of the serial record, not the printed number.
      layer.SerialNo = ser.SerialID;
      bool inUse = false;
      if (layers.SetPrefix("KeySerialNo", 1) == Status::kOk) {
        while (layers.TryNext() == Status::kOk) {
          // A layer is open while some of it is unused: quantity 1 with 0 used blocks the serial,
          // quantity 1 with 1 used does not.
          if (static_cast<const core::Decimal&>(layer.Quantity) - layer.QuantityUsed > core::Decimal(0))
            inUse = true;
        }
      }
      if (inUse) {
        TicketOutcome o;
        o.kind = TicketOutcome::kRefused;
        o.title = "Serial Number";
        o.message = "Serial number " + serialText + " is already in use.";
        return o;
      }
      edited.SerialID = ser.SerialID;
    } else {
      // The buffer is cleared after the failed lookup so that the new serial record carries
      // nothing but its number; the insert leaves the new id in `ser`.
      serials.Clear();
      ser.SerialNo = serialText;
      if (serials.TryInsert() != Status::kOk) return LastErrorOutcome();
      edited.SerialID = ser.SerialID;
    }
  }
  // This read decides between update and insert, makes the row current for the update, and
  // supplies the stored quantity for the comparison below.
  const bool stored = files.FetchAssembly(edited.RecordID) == Status::kOk;
  // The component lines are extended again only when the assembly count changed: the one-unit
  // lines written for a serialized component keep their unit until then.
  const bool recount = !stored || !(static_cast<const core::Decimal&>(files.assembly().Quantity) ==
                                    static_cast<const core::Decimal&>(edited.Quantity));
  // The edited header may replace the buffer only now, because `recount` was worked out from the
  // stored quantity in it.
  files.assembly() = edited;
  if ((stored ? files.Assemblies().TryUpdate() : files.Assemblies().TryInsert()) != Status::kOk)
    return LastErrorOutcome();
  // Taken from the buffer after the write, so that the components are looked up under the id the
  // row was stored with.
  edited.RecordID = files.assembly().RecordID;
  for (TicketLine c : recount ? files.LinesOfAssembly(edited.RecordID) : std::vector<TicketLine>{}) {
    const core::Decimal ext = ComponentExtQuantity(c, edited.Quantity);
    // A component whose extended quantity comes out the same needs no hold move and no write.
    if (ext == static_cast<const core::Decimal&>(c.ExtQuantity)) continue;
    std::optional<LineHold> before = HoldIfCommitting(files, c);
    c.ExtQuantity = ext;
    StockResult r = MoveHold(before, HoldIfCommitting(files, c), kComponentLineLetter);
    if (!r.ok()) return FromStock(r, {});
    if (files.StoreLine(c) != Status::kOk) return LastErrorOutcome();
  }
  TicketOutcome o = Commit(tx);
  // The caller's header gets the settled serial and record id only once the commit has succeeded.
  if (o.ok()) header = edited;
  return o;
}

TicketSaved SaveTicket(TicketFiles& files, const TicketSave& save) {
  TicketSaved out;
  if (auto refused = ReadOnlyRefusal()) {
    out.outcome = *refused;
    return out;
  }
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) {
    out.outcome = NotStarted(tx);
    return out;
  }
  // A failed step: the transaction rolls everything back and the outcome says why.
  auto failed = [&out](TicketOutcome o) {
    out.outcome = std::move(o);
    return out;
  };
  TicketHeader header = save.header;
  const std::uint32_t id = header.TicketID;
  const bool stored = files.FetchHeader(id) == Status::kOk;
  if (stored) {
    if (files.header().Posted != 0) return failed(PostedMeanwhile(files.header()));
    // Compared before anything is written, so a form opened before another user's change cannot
    // overwrite it.
    if (save.asRead && !SameRecord(pd::INTICKETSchema(), files.header(), *save.asRead)) {
      return failed(ChangedMeanwhile("ticket", false));
    }
  } else if (save.asRead) {
    return failed(ChangedMeanwhile("ticket", true));
  }
  // The type decides what the ticket keeps. Saving as "A" deletes its plain lines, and saving as
  // any other type deletes the components of its assemblies that are not bundles; both go through
  // DeleteLineIn, so their holds are given back.
  const bool assemblies = header.Type == "A";
  int examined = 0, filled = 0;
  // The filled flag a line or assembly is to have (tagged on the form), counted for the status.
  auto fill = [&](const std::vector<std::uint32_t>& tags, std::uint32_t x) -> std::uint8_t {
    const std::uint8_t want = std::find(tags.begin(), tags.end(), x) != tags.end() ? 1 : 0;
    ++examined;
    filled += want;
    return want;
  };
  if (!assemblies) {
    // A pick ticket keeps its bundle headers' components; those of assemblies to be built go.
    for (const AssemblyHeader& a : files.AssembliesOf(id)) {
      if (IsBundleHeader(files.Set(), a)) continue;
      // Only the component lines are deleted here; the assembly row itself stays.
      for (const TicketLine& c : files.LinesOfAssembly(a.RecordID)) {
        TicketOutcome o = DeleteLineIn(files, c.DetailID);
        if (!o.ok()) return failed(o);
      }
    }
    for (TicketLine l : files.LinesOfTicket(id)) {
      const std::uint8_t want = fill(save.filledLines, l.DetailID);
      // Lines whose flag already matches are not written, though `fill` has counted them for the
      // status.
      if (l.Filled == want) continue;
      l.Filled = want;
      if (files.StoreLine(l) != Status::kOk) return failed(LastErrorOutcome());
    }
  } else {
    for (const TicketLine& l : files.LinesOfTicket(id)) {
      TicketOutcome o = DeleteLineIn(files, l.DetailID);
      if (!o.ok()) return failed(o);
    }
    for (AssemblyHeader a : files.AssembliesOf(id)) {
      const std::uint8_t want = fill(save.filledAssemblies, a.RecordID);
      if (a.Filled == want) continue;
      // `a` is a copy from the walk, so the row is fetched again to make it current, and only its
      // flag is changed before the update.
      if (files.FetchAssembly(a.RecordID) != Status::kOk) return failed(LastErrorOutcome());
      files.assembly().Filled = want;
      if (files.Assemblies().TryUpdate() != Status::kOk) return failed(LastErrorOutcome());
    }
  }
  // 3 means everything is filled, 2 some of it and 1 nothing: with three lines, three tagged gives
  // 3, one tagged gives 2 and none gives 1. A ticket without lines or assemblies also gives 1,
  // because of the test on `examined`.
  header.Status = static_cast<std::uint8_t>(examined > 0 && filled == examined ? 3 : filled > 0 ? 2 : 1);
  // A new ticket's number is taken when its header is first stored (here, or with its first line).
  if (save.isNew && save.proposedNumber && !stored) {
    NumberOutcome n = AssignTicketNumber(*save.proposedNumber, header.TicketNumber.str());
    if (!n.ok) {
      data::SetError(n.error);
      return failed(LastErrorOutcome());
    }
    header.TicketNumber = n.number;
    // Set when the counter had moved on since the form was opened, so that the caller can tell the
    // user about the new number.
    out.numberChangedFrom = n.changedFrom;
  }
  // The steps above can read headers through the same buffer, so the stored row is made current
  // again right before its update.
  if (stored && files.FetchHeader(id) != Status::kOk) return failed(LastErrorOutcome());
  files.header() = header;
  if ((stored ? files.Headers().TryUpdate() : files.Headers().TryInsert()) != Status::kOk) {
    return failed(LastErrorOutcome());
  }
  out.number = header.TicketNumber.str();
  out.outcome = Commit(tx);
  return out;
}

TicketOutcome SetAssemblyExpanded(TicketFiles& files, std::uint32_t recordId, bool expanded) {
  return WriteAlone(files, [&] {
    if (auto o = PostedRefusal(files, TicketOfAssembly(files, recordId))) return *o;
    // TicketOfAssembly answers 0 for an assembly it cannot read and so passes the posted check;
    // this second read is what reports it as an error.
    if (files.FetchAssembly(recordId) != Status::kOk) return LastErrorOutcome();
    files.assembly().Expanded = expanded ? 1 : 0;
    if (files.Assemblies().TryUpdate() != Status::kOk) return LastErrorOutcome();
    return TicketOutcome{};
  });
}

LineSettings ReadLineSettings() {
  pd::SYSTEMSRecord sys;
  data::FileManager file(pd::SYSTEMSSchema(), sys);
  LineSettings s;
  // Without a system row the defaults of LineSettings apply.
  if (file.SetFileOrder() != data::Status::kOk || file.TryNext() != data::Status::kOk) return s;
  s.manualCogs = sys.ManualCOGS != 0;
  s.changeOrders = sys.ChangeOrders != 0;
  // Only the first letter of the costing method is used; a blank one gives a space, which also
  // avoids indexing empty text.
  s.costing = sys.CostingMethod.IsBlank() ? ' ' : sys.CostingMethod.str()[0];
  return s;
}

// Only shows the next number and does not reserve it, so two forms open at once can propose the
// same one; AssignTicketNumber settles that when the ticket is stored. Nothing is answered when
// automatic numbering is off.
std::optional<std::uint32_t> ProposedTicketNumber() {
  SystemRow sys;
  if (!sys.Read() || sys.rec.AutoTicketNumber == 0) return std::nullopt;
  return sys.rec.NextTicketNumber;
}

NumberOutcome AssignTicketNumber(std::uint32_t proposed, const std::string& typed) {
  NumberOutcome out;
  out.number = typed;
  SystemRow sys;
  if (!sys.Read() || sys.rec.AutoTicketNumber == 0) return out;
  std::optional<std::uint64_t> asNumber = NumberOf(typed);
  // A number the user typed over the proposal is kept as it is, and the counter does not move.
  if (!asNumber || *asNumber != proposed) return out;
  // The counter moved while the form was open, so the current value is used instead. With 1041
  // proposed and the counter now at 1043, the ticket gets "1043", `changedFrom` is "1041" and the
  // counter goes to 1044.
  if (sys.rec.NextTicketNumber != proposed) {
    out.changedFrom = typed;
    out.number = CounterText(sys.rec.NextTicketNumber);
  }
  sys.rec.NextTicketNumber += 1;
  if (sys.file.TryUpdate() != Status::kOk) {
    out.ok = false;
    out.error = data::LastError();
  }
  return out;
}

// Opens no transaction of its own, so the counter can be rolled back together with the order only
// when the caller has one open. With automatic numbering off, or no system row, the number stays
// as NumberOutcome starts it and no error is set.
NumberOutcome TakePONumber() {
  NumberOutcome out;
  SystemRow sys;
  if (!sys.Read() || sys.rec.AutoPONumber == 0) return out;
  out.number = std::to_string(sys.rec.NextPONumber);
  sys.rec.NextPONumber += 1;
  if (sys.file.TryUpdate() != Status::kOk) {
    out.ok = false;
    out.error = data::LastError();
  }
  return out;
}

std::string TicketNumberChangeText(const std::string& from, const std::string& to) {
  return "The automatically assigned Ticket Number will be changed |from " + from + " to " + to + ".";
}

}  // namespace plr::in::domain
