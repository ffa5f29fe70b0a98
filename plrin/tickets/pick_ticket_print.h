// PrintPickTicket / PrintPickTicketB: the pick ticket of one stored ticket (DECIMALVARIABLE holds its
// id) laid out on the report engine: the company heading with its logo, one band per ticket line,
// per component of a bundle line and per component line of the ticket's assemblies, the notes and
// the closing band. It runs in the report run frame (progress, preview or direct print, PDF, e-mail)
// like every report.
//
// The ticket's own lines print first, a line of a bundle followed by its components (indented, each
// with its quantity and the place it is taken from, as posting moves them), then its notes, then its
// assemblies' component lines. The quantity picture takes as many places as the most precise
// printed quantity needs, component lines included. The logo's bytes go straight into the report
// (no file, no shared file name), scaled by its row's percentage (50 to 250, else 100). Pages hold
// 32 lines (notes not counted): a full page ends with "Continued on next page." and the page text
// "n of P" follows that count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/page_list.h"
#include "plrin/domain/tickets/file_set.h"

namespace plr::report {
class RunFolder;
}

namespace plr::in {

void PrintPickTicket();
void PrintPickTicketB();

// The pages of a pick ticket of `lines` printed lines: one per 32, at least one.
int PickTicketPages(int lines);

// Lays out the pick ticket of `ticketId` into page files of `folder`; answers them in order (none
// when the ticket is not on file).
core::PageList BuildPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId,
                               report::RunFolder& folder);

// Runs the pick ticket of `ticketId` in the report run frame: progress, then the previewer (with its
// Print, PDF and e-mail buttons; no export) or a direct print, as `previewing` says (default: the
// user's preview option). Answers GLOBALRESPONSE: 1 when it went somewhere, else 2.
int RunPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId,
                  std::optional<bool> previewing = std::nullopt);

}  // namespace plr::in
