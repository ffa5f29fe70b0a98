/*
 * Validates batch ids, stores new and changed batches and rearranges their manual order, which is
 * the SortID of each INBATCH record. The writing functions open a transaction first and do their
 * checks and reads inside it; a return before Commit leaves the rollback to the transaction's
 * guard. CheckBatchId serves both insert and change, and a changed id takes the unposted tickets
 * along before the batch record itself is saved. MoveBatch renumbers only the moving batch and
 * those between its old and new place.
 */
#include "plrin/domain/batches/batch_rules.h"

#include <chrono>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::batches {

// A limit of 1 ends the walk at the first unposted ticket, which is enough for a yes or no.
bool HoldsUnposted(const TicketSet& set, std::uint16_t batchId) {
  return !UnpostedTicketIds(set, batchId, 1).empty();
}

namespace pd = plr::plrdata;
using data::Status;

// Every rule reads and writes through file managers of its own and answers its outcome; the thread's
// INB buffer (the batch form's record) is read only where a function says so.
namespace {

struct BatchFile {
  pd::INBATCHRecord row;
  data::FileManager file{pd::INBATCHSchema(), row, "INBatch"};
};

bool BatchExists(std::uint16_t id) {
  BatchFile b;
  b.row.BatchID = id;
  return b.file.TryFetch("KeyBatchID") == Status::kOk;
}

// Gives 0 for an empty file, so the first batch inserted gets position 1.
std::uint32_t HighestSortID() {
  BatchFile b;
  return b.file.TryLast("KeySortID") == Status::kOk ? b.row.SortID : 0;
}

// Moves the unposted tickets of one set from batch `from` to `to` (inside the caller's transaction).
Outcome MoveTickets(const TicketSet& set, std::uint16_t from, std::uint16_t to) {
  domain::TicketFiles files(set);
  // The ids are collected in full before the first update, because changing BatchID moves a ticket
  // within the key the list was read by. Posted tickets keep the old batch number.
  for (std::uint32_t id : UnpostedTicketIds(set, from)) {
    if (files.FetchHeader(id) != Status::kOk)
      return Outcome::Error(FailureText("Getting " + std::string(set.headerFile)));
    files.header().BatchID = to;
    if (files.Headers().TryUpdate() != Status::kOk) {
      return Outcome::Error(FailureText("Saving " + std::string(set.headerFile)));
    }
  }
  return Outcome::Ok();
}

}  // namespace

std::string CheckBatchId(long long batchId, std::uint16_t exceptBatchId) {
  // Tested on the wide type before narrowing: 65537 cast to 16 bits would become 1 and pass.
  if (batchId < kFirstBatchID || batchId > kLastBatchID) {
    return "The batch number must be between 1 and 65533.";
  }
  const auto id = static_cast<std::uint16_t>(batchId);
  // Since 0 is already out of range, an exceptBatchId of 0 exempts no id and a new batch is always
  // looked up.
  if (id != exceptBatchId && BatchExists(id)) {
    return "Batch " + std::to_string(id) + " already exists. Please enter another batch number.";
  }
  return {};
}

Outcome InsertBatch(pd::INBATCHRecord& batch) {
  BatchFile b;
  data::Transaction tx({b.file});
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  if (std::string m = CheckBatchId(batch.BatchID, 0); !m.empty()) return Outcome::Error(m);
  b.row = batch;
  // HighestSortID reads into a BatchFile of its own, so the record waiting in b.row is not
  // overwritten. With 7 as the highest position in use, the new batch gets 8.
  b.row.SortID = HighestSortID() + 1;
  if (b.file.TryInsert() != Status::kOk) return Outcome::Error(data::LastError().Message());
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  // Copied back only after the commit, so a failed insert leaves the caller's record as it was.
  batch = b.row;
  return Outcome::Ok();
}

Outcome ChangeBatch(const pd::INBATCHRecord& edited, std::uint16_t oldId, const data::RecordImage& asRead) {
  BatchFile b;
  data::Transaction tx({b.file});
  if (!tx.Started()) return Outcome::Error(data::LastError().Message());
  if (std::string m = CheckBatchId(edited.BatchID, oldId); !m.empty()) return Outcome::Error(m);
  if (edited.BatchID != oldId) {
    for (const TicketSet* set : {&domain::FirstTicketSet(), &domain::SecondTicketSet()}) {
      if (Outcome o = MoveTickets(*set, oldId, edited.BatchID); !o.ok) return o;
    }
  }
  b.row = edited;
  const Status s = b.file.TryUpdateIfUnchanged(asRead);
  if (s == Status::kChanged) return Outcome::Error("Record Changed");
  if (s != Status::kOk) return Outcome::Error(FailureText("Saving INBatch"));
  if (tx.Commit() != Status::kOk) return Outcome::Error(data::LastError().Message());
  return Outcome::Ok();
}

OrderOutcome MoveBatch(std::uint16_t batchId, MoveType type) {
  OrderOutcome out;
  BatchFile b;
  data::FileManager& file = b.file;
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
  while (file.TryNext() == Status::kOk) order.emplace_back(b.row.SortID, b.row.BatchID);
  // order.size() stands for "not found", since no valid index reaches it.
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
    // Already at the end asked for: nothing has been written, ok stays true and moved stays false.
    tx.Commit();
    return out;
  }
  // Index in order of the place the batch ends up in. From index 2 of 5, up gives 1, down 3, top 0
  // and bottom 4.
  const std::size_t end = one ? (backwards ? at - 1 : at + 1) : (backwards ? 0 : order.size() - 1);
  // One above the highest position is unused, so the moving batch can wait there without sharing a
  // SortID while its old position is given away.
  const std::uint32_t park = order.back().first + 1;
  // One write of the move; on failure the stage and message say where, and the transaction's guard
  // rolls the whole move back.
  auto write = [&](std::uint16_t id, std::uint32_t sortId, const char* stage) {
    // Each write reads the record afresh by id, so only SortID differs from what is stored when it
    // is saved.
    file.Clear();
    b.row.BatchID = id;
    std::string failed;
    if (file.TryFetch("KeyBatchID") != Status::kOk) {
      failed = FailureText("Getting INBatch");
    } else {
      b.row.SortID = sortId;
      if (file.TryUpdate() != Status::kOk) failed = FailureText("Saving INBatch");
    }
    if (failed.empty()) return true;
    out.ok = false;
    out.stage = stage;
    out.message = "Record swap error: \r" + failed +
                  "\rINBatch, INB:KeySortID\rKey Field INB:SortID = " + std::to_string(b.row.SortID) +
                  "\rSection = " + stage + "\r";
    return false;
  };
  if (!write(batchId, park, "Put Swap Out")) return out;
  // Every batch between shifts one place towards the moving batch's old position.
  if (backwards) {
    // Starts next to the gap, because each step fills the position freed by the one before. With
    // positions 10, 20, 30 for batches 1, 2, 3 and batch 3 going to the top: it parks at 31, batch
    // 2 gets 30, batch 1 gets 20, and the final write gives batch 3 position 10.
    for (std::size_t i = at; i > end; --i) {
      if (!write(order[i - 1].second, order[i].first, "Shift Stage")) return out;
    }
  } else {
    // The mirror case: when batch 1 of the same three goes to the bottom, batch 2 takes 10 and
    // batch 3 takes 20, which leaves 30 for batch 1.
    for (std::size_t i = at; i < end; ++i) {
      if (!write(order[i + 1].second, order[i].first, "Shift Stage")) return out;
    }
  }
  if (!write(batchId, order[end].first, "Final Move")) return out;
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
