// The batch lists of both ticket file sets (BrowseINBatch, BrowseINBatchB), the batch form
// (UpdateINBatch) and the ticket proof listings (PrintINTicketProof, PrintINTicketProofB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plrin/domain/tickets/file_set.h"

namespace plr::in {

// Runs the batch list of a file set.
void RunBatchList(const domain::TicketFileSet& set);

// Prints the proof listing of the unposted tickets of `batches` (ascending ids) of a file set: to
// the previewer when `preview`, else straight to the printer. The tags stay the caller's.
void PrintTicketProof(const domain::TicketFileSet& set, const std::vector<std::int32_t>& batches,
                      bool preview);

// The rows the proof listing prints (also what its export rows carry), for tests and the print.
struct ProofRow {
  bool ticketTotal = false;  // a "Ticket Totals:" row
  bool grandTotal = false;   // the "Grand Totals:" row
  bool first = false;        // the first row of a ticket (carries the ticket columns)
  std::string ticketNumber;
  std::string date;  // mm/dd/yy, blank when none
  std::string description;
  std::string item;
  std::string fromLocation;
  std::string fromArea;
  std::string destination;
  std::string quantity;  // with 4 places, minus sign allowed
  std::string error;     // an error row: why posting would refuse the line above (nothing else is set)
};
std::vector<ProofRow> BuildTicketProof(const domain::TicketFileSet& set,
                                       const std::vector<std::int32_t>& batches);

}  // namespace plr::in
