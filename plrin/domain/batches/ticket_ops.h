// Deleting, moving and copying unposted tickets of one file set.
//
// Each ticket is deleted in its own transaction: its lines and its assemblies with their component
// lines (each through the ticket service's delete line, which releases the serial reservation and
// the commitment), its notes and the header go together or not at all. A move or a copy of tickets
// between batches is one transaction: the first failure rolls it back and is reported once; when the
// transaction cannot start nothing is written. A ticket that another user posted since the list was
// read is refused inside the transaction ("Ticket 100 was posted by another user; nothing was
// saved."), and nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plrin/domain/batches/ticket_files.h"

namespace plr::in::batches {

// Takes back and deletes one unposted ticket (activity row when `logActivity`). A posted ticket
// refuses.
Outcome DeleteTicket(const TicketSet& set, std::uint32_t ticketId, bool logActivity);
// Deletes every unposted ticket of the batch, one transaction per ticket (a ticket posted meanwhile is
// passed over); stops at the first failure (the tickets before it stay deleted). `deleted` counts the tickets
// deleted.
Outcome DeleteBatchTickets(const TicketSet& set, std::uint16_t batchId, bool logActivity,
                           int* deleted = nullptr);

// Moves the tickets to the target batch (their lines, assemblies and notes follow them).
Outcome MoveTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds,
                    std::uint16_t targetBatch);
// Copies the tickets into the target batch: new ticket ids, the same ticket numbers, lines with new
// ids, serial id 0 and their quantities committed, assemblies with their component lines, notes.
// The ids of the new tickets are appended to `newIds` when given.
Outcome CopyTickets(const TicketSet& set, const std::vector<std::uint32_t>& ticketIds,
                    std::uint16_t targetBatch, std::vector<std::uint32_t>* newIds = nullptr);

}  // namespace plr::in::batches
