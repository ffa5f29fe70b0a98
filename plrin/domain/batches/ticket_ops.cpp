#include "plrin/domain/batches/ticket_ops.h"

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/activity_log.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "suite/plrdata/globals.h"

namespace plr::in::batches {

namespace pd = plr::plrdata;
using data::Status;

namespace {

std::vector<std::uint32_t> LineIdsBy(const TicketSet& set, const char* key, std::uint32_t value) {
  return WithLines(set, [&](data::FileManager& lines, auto& line) {
    std::vector<std::uint32_t> ids;
    ForEachLine(lines, line, key, value, [&] { ids.push_back(line.DetailID); });
    return ids;
  });
}

std::vector<std::uint32_t> AssemblyIds(const TicketSet& set, std::uint32_t ticketId) {
  TicketFiles f = Files(set);
  std::vector<std::uint32_t> ids;
  ForEachAssembly(f, ticketId, [&] { ids.push_back(f.assembly.RecordID); });
  return ids;
}

std::vector<std::uint32_t> NoteIds(const TicketSet& set, std::uint32_t ticketId) {
  std::vector<std::uint32_t> ids;
  auto& notes = pd::Access.NOTES;
  notes.Clear();
  pd::NOTE.Filename = NotesOwner(set);
  pd::NOTE.EntityID = std::to_string(ticketId);
  notes.SetPrefix("KeyEntityID", 2);
  while (notes.TryNext() == Status::kOk) ids.push_back(pd::NOTE.RecordID);
  return ids;
}

void FetchLine(const TicketSet& set, std::uint32_t detailId) {
  WithLines(set, [&](data::FileManager& lines, auto& line) {
    lines.Clear();
    line.DetailID = detailId;
    Check(lines.TryFetch("KeyDetailID"), std::string("Getting ") + Files(set).lineLabel);
  });
}

void Require(const domain::TicketOutcome& o) {
  if (!o.ok()) throw StepFailure{o.message.empty() ? o.error.Message() : o.message};
}

void LogActivity(const std::string& description) {
  Check(domain::WriteActivityRow("IN Pick Tickets", description), "Inserting UserLog");
}

// Deletes the ticket now in the header buffer with everything under it (inside a transaction).
void TakeBackTicket(const TicketSet& set, bool logActivity) {
  TicketFiles f = Files(set);
  const std::uint32_t ticketId = f.header.TicketID;
  const std::string number = f.header.TicketNumber.str();
  domain::TicketFiles files(set);
  for (std::uint32_t d : LineIdsBy(set, "KeyTicketID", ticketId)) Require(domain::DeleteLine(files, d));
  for (std::uint32_t a : AssemblyIds(set, ticketId)) Require(domain::DeleteAssembly(files, a));
  for (std::uint32_t n : NoteIds(set, ticketId)) {
    pd::Access.NOTES.Clear();
    pd::NOTE.RecordID = n;
    Check(pd::Access.NOTES.TryFetch("KeyRecordID"), "Getting Notes");
    Check(pd::Access.NOTES.TryDelete(), "Deleting Notes");
  }
  FetchTicket(f, ticketId);
  Check(f.headers.TryDelete(), std::string("Deleting ") + f.headerLabel);
  if (logActivity) LogActivity("Deleted pick ticket " + number);
}

std::vector<data::FileManager*> TicketTxFiles(const TicketSet& set) {
  TicketFiles f = Files(set);
  return WithLines(set, [&](data::FileManager& lines, auto&) {
    return std::vector<data::FileManager*>{&f.headers, &lines, &f.assemblies, &pd::Access.NOTES,
                                           &pd::Access.INITEM, &pd::Access.INPURCH, &pd::Access.INMASTER,
                                           &pd::Access.USERLOG};
  });
}

// Copies the line now in the buffer as a new line of `ticketId` / `assemblyId`: serial 0 and its
// quantity committed.
void CopyLineInBuffer(const TicketSet& set, std::uint32_t ticketId, std::uint32_t assemblyId) {
  WithLines(set, [&](data::FileManager& lines, auto& line) {
    line.TicketID = ticketId;
    line.AssemblyID = assemblyId;
    line.DetailID = 0;
    line.SerialID = 0;
    line.GLTransID = 0;
    Check(lines.TryInsert(), std::string("Inserting ") + Files(set).lineLabel);
    if (!line.ItemID.IsBlank()) {
      const domain::StockResult r = domain::AddCommitment(
          domain::StockPlace{line.ItemID.str(), line.LocationFrom.str(), line.BinFrom.str()}, line.ExtQuantity.value());
      if (!r.ok()) throw StepFailure{r.error.Message()};
    }
  });
}

}  // namespace

Outcome DeleteTicket(const TicketSet& set, std::uint32_t ticketId, bool logActivity) {
  data::Transaction tx(TicketTxFiles(set), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  TicketFiles f = Files(set);
  try {
    FetchTicket(f, ticketId);
    if (f.header.Posted != 0) return Outcome::Ok();
    TakeBackTicket(set, logActivity);
  } catch (const StepFailure& failure) {
    return Outcome::Error(failure.message);
  }
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

Outcome DeleteBatchTickets(const TicketSet& set, std::uint16_t batchId, bool logActivity, int* deleted) {
  const std::vector<std::uint32_t> ids = UnpostedTicketIds(set, batchId);
  int count = 0;
  for (std::uint32_t id : ids) {
    Outcome o = DeleteTicket(set, id, logActivity);
    if (!o.ok) {
      if (deleted != nullptr) *deleted = count;
      return o;
    }
    ++count;
  }
  if (deleted != nullptr) *deleted = count;
  return Outcome::Ok();
}

Outcome MoveTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds, std::uint16_t targetBatch) {
  TicketFiles f = Files(set);
  data::Transaction tx({f.headers}, data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  try {
    for (std::uint32_t id : ticketIds) {
      FetchTicket(f, id);
      if (f.header.Posted != 0) continue;
      f.header.BatchID = targetBatch;
      Check(f.headers.TryUpdate(), std::string("Saving ") + f.headerLabel);
    }
  } catch (const StepFailure& failure) {
    return Outcome::Error(failure.message);
  }
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

Outcome CopyTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds, std::uint16_t targetBatch,
                    std::vector<std::uint32_t>* newIds) {
  data::Transaction tx(TicketTxFiles(set), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  TicketFiles f = Files(set);
  std::vector<std::uint32_t> made;
  try {
    for (std::uint32_t id : ticketIds) {
      FetchTicket(f, id);
      if (f.header.Posted != 0) continue;
      const std::vector<std::uint32_t> lines = LineIdsBy(set, "KeyTicketID", id);
      const std::vector<std::uint32_t> assemblies = AssemblyIds(set, id);
      const std::vector<std::uint32_t> notes = NoteIds(set, id);
      FetchTicket(f, id);
      f.header.TicketID = 0;
      f.header.BatchID = targetBatch;
      Check(f.headers.TryInsert(), std::string("Inserting ") + f.headerLabel);
      const std::uint32_t newTicket = f.header.TicketID;
      made.push_back(newTicket);
      for (std::uint32_t d : lines) {
        FetchLine(set, d);
        CopyLineInBuffer(set, newTicket, 0);
      }
      for (std::uint32_t a : assemblies) {
        const std::vector<std::uint32_t> parts = LineIdsBy(set, "KeyAssemblyID", a);
        f.assemblies.Clear();
        f.assembly.RecordID = a;
        Check(f.assemblies.TryFetch("KeyRecordID"), std::string("Getting ") + f.assemblyLabel);
        f.assembly.RecordID = 0;
        f.assembly.TicketID = newTicket;
        f.assembly.SerialID = 0;
        Check(f.assemblies.TryInsert(), std::string("Inserting ") + f.assemblyLabel);
        const std::uint32_t newAssembly = f.assembly.RecordID;
        for (std::uint32_t d : parts) {
          FetchLine(set, d);
          CopyLineInBuffer(set, 0, newAssembly);
        }
      }
      for (std::uint32_t n : notes) {
        pd::Access.NOTES.Clear();
        pd::NOTE.RecordID = n;
        Check(pd::Access.NOTES.TryFetch("KeyRecordID"), "Getting Notes");
        pd::NOTE.RecordID = 0;
        pd::NOTE.EntityID = std::to_string(newTicket);
        Check(pd::Access.NOTES.TryInsert(), "Inserting Notes");
      }
    }
  } catch (const StepFailure& failure) {
    return Outcome::Error(failure.message);
  }
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  if (newIds != nullptr) newIds->insert(newIds->end(), made.begin(), made.end());
  return Outcome::Ok();
}

}  // namespace plr::in::batches
