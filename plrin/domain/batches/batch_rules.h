// Batch records: the id rules of the batch form, saving a new or changed batch, and the manual
// order of the batch lists. Each reads and writes through file managers of its own and answers its
// outcome.
#pragma once

#include <cstdint>
#include <string>

#include "plrin/domain/batches/ticket_files.h"

namespace plr::in::batches {

inline constexpr std::uint16_t kFirstBatchID = 1;
inline constexpr std::uint16_t kLastBatchID = 65533;  // 65534 holds the adjustments

// Whether the batch holds a ticket of the set that is not posted yet.
bool HoldsUnposted(const TicketSet& set, std::uint16_t batchId);

// The message for a batch id that cannot be saved (empty when it can): out of range, or the id of
// another batch (`exceptBatchId` is the batch being changed; 0 for a new one).
std::string CheckBatchId(long long batchId, std::uint16_t exceptBatchId);

// Adds `batch` in one transaction, giving it the manual-order position after the highest one (the
// id check runs inside the transaction too); `batch` comes back as stored.
Outcome InsertBatch(plrdata::INBATCHRecord& batch);
// Saves the changed batch `edited` (read earlier with `asRead`), whose id was `oldId`. A new id
// moves every unposted ticket of both file sets with it, in the same transaction. A change by
// another station since the form read the batch is refused ("Record Changed").
Outcome ChangeBatch(const plrdata::INBATCHRecord& edited, std::uint16_t oldId,
                    const data::RecordImage& asRead);

// Manual order: 1 up one, 2 down one, 3 to the top, 4 to the bottom.
enum class MoveType : std::uint8_t { kUp = 1, kDown = 2, kTop = 3, kBottom = 4 };
struct OrderOutcome {
  bool ok = true;
  bool moved = false;        // false: already first / last
  std::uint32_t sortId = 0;  // the batch's position afterwards
  std::string stage;         // on failure: "Put Swap Out", "Shift Stage", "Final Move", "Start"
  std::string message;       // on failure: the whole "Record swap error" text
};
// Moves the batch within one transaction of 1 second over INBATCH; every write is checked, and any
// failure rolls the whole move back. The set of positions in use stays the same.
OrderOutcome MoveBatch(std::uint16_t batchId, MoveType type);

}  // namespace plr::in::batches
