#include "plrin/domain/batches/batch_rules.h"

#include <chrono>
#include <vector>

#include "platform/data/transaction.h"

namespace plr::in::batches {

bool HoldsUnposted(const TicketSet& set, std::uint16_t batchId) {
  return !UnpostedTicketIds(set, batchId, 1).empty();
}

namespace pd = plr::plrdata;
using data::Status;

namespace {

bool BatchExists(std::uint16_t id) {
  pd::INBATCHRecord keep = pd::INB;
  pd::Access.INBATCH.Clear();
  pd::INB.BatchID = id;
  const bool found = pd::Access.INBATCH.TryFetch("KeyBatchID") == Status::kOk;
  pd::INB = keep;
  return found;
}

std::uint32_t HighestSortID() {
  pd::INBATCHRecord keep = pd::INB;
  std::uint32_t highest = 0;
  if (pd::Access.INBATCH.TryLast("KeySortID") == Status::kOk) highest = pd::INB.SortID;
  pd::INB = keep;
  return highest;
}

// Moves the unposted tickets of one set from batch `from` to `to`.
void MoveTickets(const TicketSet& set, std::uint16_t from, std::uint16_t to) {
  TicketFiles f = Files(set);
  for (std::uint32_t id : UnpostedTicketIds(set, from)) {
    FetchTicket(f, id);
    f.header.BatchID = to;
    Check(f.headers.TryUpdate(), std::string("Saving ") + f.headerLabel);
  }
}

}  // namespace

std::string CheckBatchId(long long batchId, std::uint16_t exceptBatchId) {
  if (batchId < kFirstBatchID || batchId > kLastBatchID) {
    return "The batch number must be between 1 and 65533.";
  }
  const auto id = static_cast<std::uint16_t>(batchId);
  if (id != exceptBatchId && BatchExists(id)) {
    return "Batch " + std::to_string(id) + " already exists. Please enter another batch number.";
  }
  return {};
}

Outcome InsertBatch() {
  data::Transaction tx({pd::Access.INBATCH});
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  if (std::string m = CheckBatchId(pd::INB.BatchID, 0); !m.empty()) return Outcome::Error(m);
  pd::INB.SortID = HighestSortID() + 1;
  if (pd::Access.INBATCH.TryInsert() != Status::kOk) return Outcome::Error(data::LastError().Message());
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

Outcome ChangeBatch(std::uint16_t oldId, const data::RecordImage& asRead) {
  data::Transaction tx({pd::Access.INBATCH, pd::Access.INTICKET, pd::Access.INTICKB});
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  if (std::string m = CheckBatchId(pd::INB.BatchID, oldId); !m.empty()) return Outcome::Error(m);
  const pd::INBATCHRecord edited = pd::INB;
  try {
    if (edited.BatchID != oldId) {
      MoveTickets(domain::FirstTicketSet(), oldId, edited.BatchID);
      MoveTickets(domain::SecondTicketSet(), oldId, edited.BatchID);
    }
    pd::INB = edited;
    pd::Access.INBATCH.Reget(asRead.RowId());
    pd::INB = edited;
    const Status s = pd::Access.INBATCH.TryUpdateIfUnchanged(asRead);
    if (s == Status::kChanged) return Outcome::Error("Record Changed");
    Check(s, "Saving INBatch");
  } catch (const StepFailure& f) {
    pd::INB = edited;
    return Outcome::Error(f.message);
  }
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

Outcome DeleteBatchRecord(std::uint16_t batchId) {
  pd::Access.INBATCH.Clear();
  pd::INB.BatchID = batchId;
  if (pd::Access.INBATCH.TryFetch("KeyBatchID") != Status::kOk ||
      pd::Access.INBATCH.TryDelete() != Status::kOk) {
    return Outcome::Error(data::LastError().Message() + "");
  }
  return Outcome::Ok();
}

OrderOutcome MoveBatch(std::uint16_t batchId, MoveType type) {
  OrderOutcome out;
  auto& file = pd::Access.INBATCH;
  data::Transaction tx({file}, std::chrono::milliseconds(1000));
  if (!tx.Started()) {
    out.ok = false;
    out.stage = "Start";
    out.message = data::LastError().Message();
    return out;
  }
  // The order as it stands: (sort id, batch id) ascending.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> order;
  file.Clear();
  file.SetOrder("KeySortID");
  while (file.TryNext() == Status::kOk) order.emplace_back(pd::INB.SortID, pd::INB.BatchID);
  std::size_t at = order.size();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].second == batchId) at = i;
  }
  if (at == order.size()) {
    out.ok = false;
    out.message = "Record Not Found Getting INBatch";
    return out;
  }
  const bool backwards = type == MoveType::kUp || type == MoveType::kTop;
  const bool one = type == MoveType::kUp || type == MoveType::kDown;
  if ((backwards && at == 0) || (!backwards && at + 1 == order.size())) {
    out.sortId = order[at].first;
    tx.Commit();
    return out;
  }
  const std::size_t end = one ? (backwards ? at - 1 : at + 1) : (backwards ? 0 : order.size() - 1);
  const std::uint32_t park = order.back().first + 1;
  std::string stage;
  auto write = [&](std::uint16_t id, std::uint32_t sortId, const char* st) {
    stage = st;
    file.Clear();
    pd::INB.BatchID = id;
    Check(file.TryFetch("KeyBatchID"), "Getting INBatch");
    pd::INB.SortID = sortId;
    Check(file.TryUpdate(), "Saving INBatch");
  };
  try {
    write(batchId, park, "Put Swap Out");
    // Every batch between shifts one place towards the moving batch's old position.
    if (backwards) {
      for (std::size_t i = at; i > end; --i) write(order[i - 1].second, order[i].first, "Shift Stage");
    } else {
      for (std::size_t i = at; i < end; ++i) write(order[i + 1].second, order[i].first, "Shift Stage");
    }
    write(batchId, order[end].first, "Final Move");
  } catch (const StepFailure& f) {
    tx.Rollback();
    out.ok = false;
    out.stage = stage;
    out.message = "Record swap error: \r" + f.message + "\rINBatch, INB:KeySortID\rKey Field INB:SortID = " +
                  std::to_string(pd::INB.SortID) + "\rSection = " + stage + "\r";
    return out;
  }
  if (tx.Commit() != Status::kOk) {
    out.ok = false;
    out.stage = "Commit";
    out.message = data::LastError().Message();
    return out;
  }
  out.moved = true;
  out.sortId = order[end].first;
  return out;
}

}  // namespace plr::in::batches
