/*
 * Hands the ticket window text to the shared resource registry.
 */
#include "plrin/tickets/ticket_windows.h"

#include "platform/ui/window_def.h"

namespace plr::in {
extern const char* const k_tickets_windows;
}

namespace plr::in::tickets {

void RegisterTicketWindows() {
  // Concurrent first callers wait here; if AddText throws, the next call retries.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_tickets_windows, "tickets.win");
    return true;
  }();
  (void)done;
}

}  // namespace plr::in::tickets
