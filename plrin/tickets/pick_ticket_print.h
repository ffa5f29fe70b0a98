// PrintPickTicket / PrintPickTicketB: the pick ticket of one stored ticket (DECIMALVARIABLE holds its
// id) laid out on the report engine: the company heading with its logo, one band per ticket line
// and per component line of the ticket's assemblies, the notes and the closing band.
//
// The quantity picture takes as many places as the most precise printed quantity needs, component
// lines included. The logo's bytes go straight into the report (no file, no shared file name).
// The page count is known before the first page prints: the ticket is laid out once to count the
// pages, then printed.
#pragma once

#include <filesystem>
#include <vector>

#include "plrin/domain/tickets/file_set.h"

namespace plr::report {
class RunFolder;
}

namespace plr::in {

void PrintPickTicket();
void PrintPickTicketB();

// Lays out the pick ticket of `ticketId` into page files of `folder`; answers them in order (none
// when the ticket is not on file).
std::vector<std::filesystem::path> BuildPickTicket(const domain::TicketFileSet& set, std::uint32_t ticketId,
                                                   report::RunFolder& folder);

// Where the procedures hand their pages (the report run: preview, print, PDF). Until one is set the
// pages are laid out and removed. The handler owns nothing: the folder is removed after it returns.
using PickTicketOutput = void (*)(const domain::TicketFileSet& set, const std::vector<std::filesystem::path>& pages);
void SetPickTicketOutput(PickTicketOutput output);

}  // namespace plr::in
