#include "plrin/domain/tickets/ticket_service.h"

#include <charconv>

#include "platform/data/transaction.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

constexpr auto kTimeout = std::chrono::milliseconds(5000);

TicketOutcome Busy(const data::Transaction& tx) {
  TicketOutcome o;
  o.kind = tx.StartStatus() == Status::kBusy ? TicketOutcome::kBusy : TicketOutcome::kFailed;
  o.error = data::LastError();
  o.message = o.error.Message();
  return o;
}

TicketOutcome Failed() {
  TicketOutcome o;
  o.kind = TicketOutcome::kFailed;
  o.error = data::LastError();
  o.message = o.error.Message();
  return o;
}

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

TicketOutcome Commit(data::Transaction& tx) {
  if (tx.Commit() != Status::kOk) return Failed();
  return {};
}

std::vector<data::FileManager*> TxFiles(TicketFiles& files) {
  return {&files.Headers(), &files.Lines(), &files.Assemblies()};
}

// Whether a stored line commits stock: lines of posted tickets and of adjustments do not (a header
// not stored yet belongs to a new pick ticket, whose lines do).
bool Commits(TicketFiles& files, const TicketLine& line) {
  std::uint32_t ticketId = line.TicketID;
  if (line.AssemblyID != 0) {
    if (files.FetchAssembly(line.AssemblyID) != Status::kOk) return true;
    ticketId = files.assembly().TicketID;
  }
  if (ticketId == 0 || files.FetchHeader(ticketId) != Status::kOk) return true;
  return files.header().Posted == 0 && files.header().BatchID != pd::kAdjustmentBatchID;
}

std::optional<LineHold> HoldIfCommitting(TicketFiles& files, const std::optional<TicketLine>& line) {
  if (!line || !Commits(files, *line)) return std::nullopt;
  return HoldOf(*line);
}

// Deletes one line inside an open transaction.
TicketOutcome DeleteLineIn(TicketFiles& files, std::uint32_t detailId) {
  std::optional<TicketLine> stored = files.FetchLine(detailId);
  if (!stored) return {};
  StockResult r = MoveHold(HoldIfCommitting(files, stored), std::nullopt, LineLetter(*stored));
  if (!r.ok()) return FromStock(r, {});
  if (files.DeleteLineRow(detailId) != Status::kOk) return Failed();
  return {};
}

TicketOutcome DeleteAssemblyIn(TicketFiles& files, std::uint32_t recordId) {
  for (const TicketLine& c : files.LinesOfAssembly(recordId)) {
    TicketOutcome o = DeleteLineIn(files, c.DetailID);
    if (!o.ok()) return o;
  }
  if (files.FetchAssembly(recordId) == Status::kOk && files.Assemblies().TryDelete() != Status::kOk) return Failed();
  return {};
}

std::optional<std::uint64_t> NumberOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c != ' ' && c != ',') return std::nullopt;
  }
  if (digits.empty()) return 0;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::string CounterText(std::uint32_t n) { return n == 0 ? std::string() : std::to_string(n); }

struct SystemRow {
  pd::SYSTEMSRecord rec;
  data::FileManager file{pd::SYSTEMSSchema(), rec, "Systems"};
  bool Read() {
    return file.SetFileOrder() == Status::kOk && file.TryNext() == Status::kOk;
  }
};

}  // namespace

std::optional<TicketOutcome> ReadOnlyRefusal() {
  if (pd::INREADONLY == 0) return std::nullopt;
  TicketOutcome o;
  o.kind = TicketOutcome::kRefused;
  o.title = "Insufficient Access";
  o.message = "User " + pd::USERID.Clip() + " has read only privileges|in the Inventory module.";
  return o;
}

char LineLetter(const TicketLine& line) {
  return line.AssemblyID != 0 ? kComponentLineLetter : kTicketLineLetter;
}

LineHold HoldOf(const TicketLine& line) {
  LineHold h;
  h.detailId = line.DetailID;
  h.place = {line.ItemID.str(), line.LocationFrom.str(), line.BinFrom.str()};
  h.extQuantity = line.ExtQuantity;
  h.serialId = line.SerialID;
  return h;
}

TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const std::string& serialText) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return Busy(tx);
  TicketLine edited = line;
  if (line.DetailID == 0 && files.PrimeLine(edited) != Status::kOk) return Failed();
  std::optional<TicketLine> stored = files.FetchLine(edited.DetailID);
  if (!serialText.empty()) {
    data::ErrorState error;
    std::uint32_t id = SettleSerial(edited.SerialID, serialText, error);
    if (id == 0) {
      TicketOutcome o;
      o.kind = TicketOutcome::kFailed;
      o.error = error;
      o.message = error.Message();
      return o;
    }
    edited.SerialID = id;
  } else {
    edited.SerialID = 0;
  }
  StockResult r = MoveHold(HoldIfCommitting(files, stored), HoldIfCommitting(files, edited), LineLetter(edited));
  if (!r.ok()) return FromStock(r, serialText);
  if (files.StoreLine(edited) != Status::kOk) return Failed();
  TicketOutcome o = Commit(tx);
  if (o.ok()) line = edited;
  return o;
}

TicketOutcome DeleteLine(TicketFiles& files, std::uint32_t detailId) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return Busy(tx);
  TicketOutcome o = DeleteLineIn(files, detailId);
  if (!o.ok()) return o;
  return Commit(tx);
}

TicketOutcome DeleteAssembly(TicketFiles& files, std::uint32_t recordId) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return Busy(tx);
  TicketOutcome o = DeleteAssemblyIn(files, recordId);
  if (!o.ok()) return o;
  return Commit(tx);
}

TicketOutcome CancelNewTicket(TicketFiles& files, std::uint32_t ticketId) {
  if (ticketId == 0) return {};
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return Busy(tx);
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
  std::vector<std::int64_t> rows;
  note.Filename = std::string(files.Set().notesOwner);
  note.EntityID = std::to_string(ticketId);
  if (notes.SetPrefix("KeyEntityID", 2) == Status::kOk) {
    while (notes.TryNext() == Status::kOk) rows.push_back(notes.CurrentRowId());
  }
  for (std::int64_t row : rows) {
    if (notes.Reget(row) != Status::kOk || notes.TryDelete() != Status::kOk) return Failed();
  }
  if (files.FetchHeader(ticketId) == Status::kOk && files.Headers().TryDelete() != Status::kOk) return Failed();
  return Commit(tx);
}

core::Decimal ComponentExtQuantity(const TicketLine& component, const core::Decimal& assemblyQuantity) {
  // The one-unit lines of a serialized component each carry one unit, whatever the assembly count.
  if (component.SerialID != 0 && component.Quantity == core::Decimal(1) && component.ExtQuantity == core::Decimal(1)) {
    return core::Decimal(1);
  }
  return static_cast<const core::Decimal&>(component.Quantity) * assemblyQuantity;
}

TicketOutcome SetAssemblyQuantity(TicketFiles& files, std::uint32_t recordId, const core::Decimal& quantity) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  data::Transaction tx(TxFiles(files), kTimeout);
  if (!tx.Started()) return Busy(tx);
  if (files.FetchAssembly(recordId) != Status::kOk) return Failed();
  files.assembly().Quantity = quantity;
  if (files.Assemblies().TryUpdate() != Status::kOk) return Failed();
  for (TicketLine c : files.LinesOfAssembly(recordId)) {
    LineHold before = HoldOf(c);
    c.ExtQuantity = ComponentExtQuantity(c, quantity);
    StockResult r = MoveHold(before, HoldOf(c), kComponentLineLetter);
    if (!r.ok()) return FromStock(r, {});
    if (files.StoreLine(c) != Status::kOk) return Failed();
  }
  return Commit(tx);
}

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
  if (!asNumber || *asNumber != proposed) return out;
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
