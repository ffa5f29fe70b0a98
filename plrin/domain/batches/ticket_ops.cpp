#include "plrin/domain/batches/ticket_ops.h"

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/globals.h"

namespace plr::in::batches {

namespace pd = plr::plrdata;
using data::Status;

namespace {

std::vector<std::uint32_t> LineIdsBy(TicketSet set, const char* key, std::uint32_t value) {
  return WithLines(set, [&](data::FileManager& lines, auto& line) {
    std::vector<std::uint32_t> ids;
    lines.Clear();
    if (std::string_view(key) == "KeyTicketID") {
      line.TicketID = value;
    } else {
      line.AssemblyID = value;
    }
    lines.SetPrefix(key, 1);
    while (lines.TryNext() == Status::kOk) ids.push_back(line.DetailID);
    return ids;
  });
}

std::vector<std::uint32_t> AssemblyIds(TicketSet set, std::uint32_t ticketId) {
  TicketFiles f = Files(set);
  std::vector<std::uint32_t> ids;
  f.assemblies.Clear();
  f.assembly.TicketID = ticketId;
  f.assemblies.SetPrefix("KeyTicketID", 1);
  while (f.assemblies.TryNext() == Status::kOk) ids.push_back(f.assembly.RecordID);
  return ids;
}

std::vector<std::uint32_t> NoteIds(TicketSet set, std::uint32_t ticketId) {
  std::vector<std::uint32_t> ids;
  auto& notes = pd::Access.NOTES;
  notes.Clear();
  pd::NOTE.Filename = NotesOwner(set);
  pd::NOTE.EntityID = std::to_string(ticketId);
  notes.SetPrefix("KeyEntityID", 2);
  while (notes.TryNext() == Status::kOk) ids.push_back(pd::NOTE.RecordID);
  return ids;
}

void FetchLine(TicketSet set, std::uint32_t detailId) {
  WithLines(set, [&](data::FileManager& lines, auto& line) {
    lines.Clear();
    line.DetailID = detailId;
    Check(lines.TryFetch("KeyDetailID"), std::string("Getting ") + Files(set).lineLabel);
  });
}

void DeleteLine(TicketSet set, std::uint32_t detailId, char status) {
  FetchLine(set, detailId);
  ReleaseLine(set, status);
  WithLines(set, [&](data::FileManager& lines, auto&) {
    Check(lines.TryDelete(), std::string("Deleting ") + Files(set).lineLabel);
  });
}

void LogActivity(const std::string& description) {
  pd::Access.USERLOG.Clear();
  pd::USL.UserID = pd::USERID;
  pd::USL.Date = core::Today();
  pd::USL.Time = core::ClockTime();
  pd::USL.Activity = "IN Pick Tickets";
  pd::USL.Description = description;
  Check(pd::Access.USERLOG.TryInsert(), "Inserting UserLog");
}

// Deletes the ticket now in the header buffer with everything under it (inside a transaction).
void TakeBackTicket(TicketSet set, bool logActivity) {
  TicketFiles f = Files(set);
  const std::uint32_t ticketId = f.header.TicketID;
  const std::string number = f.header.TicketNumber.str();
  for (std::uint32_t d : LineIdsBy(set, "KeyTicketID", ticketId)) DeleteLine(set, d, 'T');
  for (std::uint32_t a : AssemblyIds(set, ticketId)) {
    for (std::uint32_t d : LineIdsBy(set, "KeyAssemblyID", a)) DeleteLine(set, d, 'A');
    f.assemblies.Clear();
    f.assembly.RecordID = a;
    Check(f.assemblies.TryFetch("KeyRecordID"), std::string("Getting ") + f.assemblyLabel);
    Check(f.assemblies.TryDelete(), std::string("Deleting ") + f.assemblyLabel);
  }
  for (std::uint32_t n : NoteIds(set, ticketId)) {
    pd::Access.NOTES.Clear();
    pd::NOTE.RecordID = n;
    Check(pd::Access.NOTES.TryFetch("KeyRecordID"), "Getting Notes");
    Check(pd::Access.NOTES.TryDelete(), "Deleting Notes");
  }
  f.headers.Clear();
  f.header.TicketID = ticketId;
  Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
  Check(f.headers.TryDelete(), std::string("Deleting ") + f.headerLabel);
  if (logActivity) LogActivity("Deleted pick ticket " + number);
}

std::vector<data::FileManager*> TicketTxFiles(TicketSet set) {
  TicketFiles f = Files(set);
  return WithLines(set, [&](data::FileManager& lines, auto&) {
    return std::vector<data::FileManager*>{&f.headers, &lines, &f.assemblies, &pd::Access.NOTES,
                                           &pd::Access.INITEM, &pd::Access.INPURCH, &pd::Access.INMASTER,
                                           &pd::Access.USERLOG};
  });
}

// Copies the line now in the buffer as a new line of `ticketId` / `assemblyId`: serial 0 and its
// quantity committed.
void CopyLineInBuffer(TicketSet set, std::uint32_t ticketId, std::uint32_t assemblyId) {
  WithLines(set, [&](data::FileManager& lines, auto& line) {
    line.TicketID = ticketId;
    line.AssemblyID = assemblyId;
    line.DetailID = 0;
    line.SerialID = 0;
    line.GLTransID = 0;
    Check(lines.TryInsert(), std::string("Inserting ") + Files(set).lineLabel);
    if (!line.ItemID.IsBlank()) {
      AddCommitment(line.ItemID.str(), line.LocationFrom.str(), line.BinFrom.str(), line.ExtQuantity.value());
    }
  });
}

}  // namespace

void AddCommitment(const std::string& item, const std::string& location, const std::string& area,
                   const core::Decimal& amount) {
  if (amount.IsZero()) return;
  auto& stock = pd::Access.INITEM;
  stock.Clear();
  pd::INI.ItemID = item;
  pd::INI.LocationID = location;
  pd::INI.BinID = area;
  const Status s = stock.TryFetch("KeyItemLocBin");
  if (s == Status::kOk) {
    pd::INI.Committed = pd::INI.Committed.value() + amount;
    Check(stock.TryUpdate(), "Saving INItem");
  } else if (s == Status::kNotFound) {
    stock.Clear();
    pd::INI.ItemID = item;
    pd::INI.LocationID = location;
    pd::INI.BinID = area;
    pd::INI.Committed = amount;
    Check(stock.TryInsert(), "Inserting INItem");
  } else {
    Fail("Getting INItem");
  }
  auto& items = pd::Access.INMASTER;
  items.Clear();
  pd::INM.ItemID = item;
  if (items.TryFetch("KeyItemID") == Status::kOk) {
    pd::INM.Committed = pd::INM.Committed.value() + amount;
    Check(items.TryUpdate(), "Saving INMaster");
  }
}

void ReleaseLine(TicketSet set, char reservationStatus) {
  WithLines(set, [&](data::FileManager& lines, auto& line) {
    const auto keep = line;
    if (line.SerialID != 0) {
      auto& layers = pd::Access.INPURCH;
      std::vector<std::uint32_t> held;
      layers.Clear();
      pd::INPU.ItemID = keep.ItemID;
      layers.SetPrefix("KeyItemID", 1);
      const core::Text<1> status(std::string(1, reservationStatus));
      while (layers.TryNext() == Status::kOk) {
        if (pd::INPU.Status == status && pd::INPU.DetailID == keep.DetailID && pd::INPU.SerialNo == keep.SerialID) {
          held.push_back(pd::INPU.PurchaseID);
        }
      }
      for (std::uint32_t p : held) {
        layers.Clear();
        pd::INPU.PurchaseID = p;
        Check(layers.TryFetch("KeyPurchaseID"), "Getting INPurch");
        pd::INPU.QuantityReserved = 0;
        pd::INPU.Status = "";
        pd::INPU.DetailID = 0;
        Check(layers.TryUpdate(), "Saving INPurch");
      }
    }
    if (!keep.ItemID.IsBlank()) {
      AddCommitment(keep.ItemID.str(), keep.LocationFrom.str(), keep.BinFrom.str(), -keep.ExtQuantity.value());
    }
    line = keep;
    // The line stays current for the caller's delete.
    Check(lines.TryFetch("KeyDetailID"), std::string("Getting ") + Files(set).lineLabel);
  });
}

Outcome DeleteTicket(TicketSet set, std::uint32_t ticketId, bool logActivity) {
  data::Transaction tx(TicketTxFiles(set), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  TicketFiles f = Files(set);
  try {
    f.headers.Clear();
    f.header.TicketID = ticketId;
    Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
    if (f.header.Posted != 0) return Outcome::Ok();
    TakeBackTicket(set, logActivity);
  } catch (const StepFailure& failure) {
    return Outcome::Error(failure.message);
  }
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

Outcome DeleteBatchTickets(TicketSet set, std::uint16_t batchId, bool logActivity, int* deleted) {
  TicketFiles f = Files(set);
  std::vector<std::uint32_t> ids;
  f.headers.Clear();
  f.header.BatchID = batchId;
  f.headers.SetPrefix("KeyBatchID", 1);
  while (f.headers.TryNext() == Status::kOk) {
    if (f.header.Posted == 0) ids.push_back(f.header.TicketID);
  }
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

Outcome MoveTickets(TicketSet set, const std::vector<std::uint32_t>& ticketIds, std::uint16_t targetBatch) {
  TicketFiles f = Files(set);
  data::Transaction tx({f.headers}, data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  try {
    for (std::uint32_t id : ticketIds) {
      f.headers.Clear();
      f.header.TicketID = id;
      Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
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

Outcome CopyTickets(TicketSet set, const std::vector<std::uint32_t>& ticketIds, std::uint16_t targetBatch,
                    std::vector<std::uint32_t>* newIds) {
  data::Transaction tx(TicketTxFiles(set), data::Company::BusyTimeout());
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  TicketFiles f = Files(set);
  std::vector<std::uint32_t> made;
  try {
    for (std::uint32_t id : ticketIds) {
      f.headers.Clear();
      f.header.TicketID = id;
      Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
      if (f.header.Posted != 0) continue;
      const std::vector<std::uint32_t> lines = LineIdsBy(set, "KeyTicketID", id);
      const std::vector<std::uint32_t> assemblies = AssemblyIds(set, id);
      const std::vector<std::uint32_t> notes = NoteIds(set, id);
      f.headers.Clear();
      f.header.TicketID = id;
      Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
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
