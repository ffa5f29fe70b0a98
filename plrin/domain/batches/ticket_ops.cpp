#include "plrin/domain/batches/ticket_ops.h"

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/activity_log.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::batches {

namespace pd = plr::plrdata;
using data::Status;

// Every operation reads and writes through file managers of its own (domain::TicketFiles and local
// ones), so no thread buffer a window shows is touched, and answers its outcome: a failed step
// returns, and the transaction's guard rolls back what the operation wrote.
namespace {

Outcome FromTicket(const domain::TicketOutcome& o) {
  if (o.ok()) return Outcome::Ok();
  return Outcome::Error(o.message.empty() ? o.error.Message() : o.message);
}

Outcome StepFailed(const std::string& actionAndFile) {
  return Outcome::Error(FailureText(actionAndFile));
}

Outcome Committed(data::Transaction& tx) {
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

std::vector<data::FileManager*> TxFiles(domain::TicketFiles& files, data::FileManager& notes) {
  return {&files.Headers(), &files.Lines(), &files.Assemblies(), &notes};
}

// The notes of a ticket, read through `notes` (buffer `note`).
std::vector<pd::NOTESRecord> NotesOf(const TicketSet& set, data::FileManager& notes, pd::NOTESRecord& note,
                                     std::uint32_t ticketId) {
  std::vector<pd::NOTESRecord> out;
  notes.Clear();
  note.Filename = std::string(set.notesOwner);
  note.EntityID = std::to_string(ticketId);
  if (notes.SetPrefix("KeyEntityID", 2) == Status::kOk) {
    while (notes.TryNext() == Status::kOk) out.push_back(note);
  }
  return out;
}

// Reads ticket `ticketId` for a write: the refusal when it is not on file or was posted meanwhile.
std::optional<Outcome> ReadForWrite(domain::TicketFiles& files, std::uint32_t ticketId) {
  if (files.FetchHeader(ticketId) != Status::kOk)
    return StepFailed("Getting " + std::string(files.Set().headerFile));
  if (files.header().Posted != 0) return FromTicket(domain::PostedMeanwhile(files.header()));
  return std::nullopt;
}

// Deletes one ticket in its own transaction. A ticket posted meanwhile refuses, or is passed over
// when `passPosted` (deleting whatever is still unposted in a batch).
Outcome DeleteOne(const TicketSet& set, std::uint32_t ticketId, bool logActivity, bool passPosted) {
  domain::TicketFiles files(set);
  pd::NOTESRecord note;
  data::FileManager notes(pd::NOTESSchema(), note, "Notes");
  data::Transaction tx(TxFiles(files, notes), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  if (files.FetchHeader(ticketId) == Status::kOk && files.header().Posted != 0 && passPosted)
    return Outcome::Ok();
  if (auto refused = ReadForWrite(files, ticketId)) return *refused;
  const std::string number = files.header().TicketNumber.str();
  if (Outcome o = FromTicket(domain::RemoveTicket(files, ticketId)); !o.ok) return o;
  if (logActivity &&
      domain::WriteActivityRow("IN Pick Tickets", "Deleted pick ticket " + number) != Status::kOk) {
    return StepFailed("Inserting UserLog");
  }
  return Committed(tx);
}

}  // namespace

Outcome DeleteTicket(const TicketSet& set, std::uint32_t ticketId, bool logActivity) {
  return DeleteOne(set, ticketId, logActivity, false);
}

Outcome DeleteBatchTickets(const TicketSet& set, std::uint16_t batchId, bool logActivity, int* deleted) {
  const std::vector<std::uint32_t> ids = UnpostedTicketIds(set, batchId);
  int count = 0;
  for (std::uint32_t id : ids) {
    Outcome o = DeleteOne(set, id, logActivity, true);
    if (!o.ok) {
      if (deleted != nullptr) *deleted = count;
      return o;
    }
    ++count;
  }
  if (deleted != nullptr) *deleted = count;
  return Outcome::Ok();
}

Outcome MoveTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds,
                    std::uint16_t targetBatch) {
  domain::TicketFiles files(set);
  data::Transaction tx({files.Headers()}, data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  for (std::uint32_t id : ticketIds) {
    if (auto refused = ReadForWrite(files, id)) return *refused;
    files.header().BatchID = targetBatch;
    if (files.Headers().TryUpdate() != Status::kOk)
      return StepFailed("Saving " + std::string(set.headerFile));
  }
  return Committed(tx);
}

namespace {

// Stores a copy of `line` under a new ticket or assembly: a new id, no serial, no ledger link, its
// quantity committed.
Outcome CopyLine(domain::TicketFiles& files, domain::TicketLine line, std::uint32_t ticketId,
                 std::uint32_t assemblyId) {
  line.TicketID = ticketId;
  line.AssemblyID = assemblyId;
  line.DetailID = 0;
  line.SerialID = 0;
  line.GLTransID = 0;
  const std::string inserting = "Inserting " + std::string(files.Set().lineFile);
  if (files.PrimeLine(line) != Status::kOk || files.StoreLine(line) != Status::kOk)
    return StepFailed(inserting);
  if (line.ItemID.IsBlank()) return Outcome::Ok();
  // A line of a bundle commits its components, as its line form stores it.
  domain::BundleBreaker breaker;
  const domain::StockResult r = domain::MoveLineHolds(breaker, std::nullopt, line, domain::LineLetter(line));
  return r.ok() ? Outcome::Ok() : Outcome::Error(r.error.Message());
}

// Copies ticket `ticketId` (read into files.header()) into batch `targetBatch`; answers the new id in
// `made`.
Outcome CopyOne(domain::TicketFiles& files, data::FileManager& notes, pd::NOTESRecord& note,
                std::uint32_t ticketId, std::uint16_t targetBatch, std::uint32_t& made) {
  const TicketSet& set = files.Set();
  domain::TicketHeader header = files.header();
  const std::vector<domain::TicketLine> lines = files.LinesOfTicket(ticketId);
  const std::vector<domain::AssemblyHeader> assemblies = files.AssembliesOf(ticketId);
  const std::vector<pd::NOTESRecord> copied = NotesOf(set, notes, note, ticketId);
  header.TicketID = 0;
  header.BatchID = targetBatch;
  files.header() = header;
  if (files.Headers().TryInsert() != Status::kOk)
    return StepFailed("Inserting " + std::string(set.headerFile));
  made = files.header().TicketID;
  for (const domain::TicketLine& l : lines) {
    if (Outcome o = CopyLine(files, l, made, 0); !o.ok) return o;
  }
  for (const domain::AssemblyHeader& a : assemblies) {
    const std::vector<domain::TicketLine> parts = files.LinesOfAssembly(a.RecordID);
    files.assembly() = a;
    files.assembly().RecordID = 0;
    files.assembly().TicketID = made;
    files.assembly().SerialID = 0;
    if (files.Assemblies().TryInsert() != Status::kOk) {
      return StepFailed("Inserting " + std::string(set.assemblyFile));
    }
    const std::uint32_t newAssembly = files.assembly().RecordID;
    for (const domain::TicketLine& l : parts) {
      if (Outcome o = CopyLine(files, l, 0, newAssembly); !o.ok) return o;
    }
  }
  for (const pd::NOTESRecord& n : copied) {
    note = n;
    note.RecordID = 0;
    note.EntityID = std::to_string(made);
    if (notes.TryInsert() != Status::kOk) return StepFailed("Inserting Notes");
  }
  return Outcome::Ok();
}

}  // namespace

Outcome CopyTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds,
                    std::uint16_t targetBatch, std::vector<std::uint32_t>* newIds) {
  domain::TicketFiles files(set);
  pd::NOTESRecord note;
  data::FileManager notes(pd::NOTESSchema(), note, "Notes");
  data::Transaction tx(TxFiles(files, notes), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  std::vector<std::uint32_t> made;
  for (std::uint32_t id : ticketIds) {
    if (auto refused = ReadForWrite(files, id)) return *refused;
    std::uint32_t copy = 0;
    if (Outcome o = CopyOne(files, notes, note, id, targetBatch, copy); !o.ok) return o;
    made.push_back(copy);
  }
  if (Outcome o = Committed(tx); !o.ok) return o;
  if (newIds != nullptr) newIds->insert(newIds->end(), made.begin(), made.end());
  return Outcome::Ok();
}

}  // namespace plr::in::batches
