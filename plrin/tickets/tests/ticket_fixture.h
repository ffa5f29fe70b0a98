// The stock company of the domain tests (testlib::StockTest, with its scripted driver) and the
// library's window environment (request, response and options from the shared values), for the
// pick ticket windows.
#pragma once

#include "platform/ui/environment.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/environment.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {

class TicketWindowsTest : public testlib::StockTest {
 protected:
  void SetUp() override;

  // Opens a procedure with a request (the batch in the INBATCH buffer) and answers the response.
  int Call(void (*procedure)(), int request);
  // A stored line of a set through the service (commitment included).
  domain::TicketLine StoreLine(const domain::TicketFileSet& set, std::uint32_t ticket,
                               const std::string& item, const std::string& loc, const std::string& bin,
                               const std::string& qty, std::uint32_t assembly = 0);
  // An assembly to be built, or with `bundle` a bundle header shown among a pick ticket's lines.
  std::uint32_t StoreAssembly(const domain::TicketFileSet& set, std::uint32_t ticket, const std::string& item,
                              const std::string& qty, bool bundle = false);
  std::vector<domain::TicketLine> Lines(const domain::TicketFileSet& set, std::uint32_t ticket);
  // Scripts a new ticket ("Job site") whose first line takes 5 BOLT from its item's default place
  // to EAST/B1 through the line form; the ticket form stays open for the caller's script.
  // A new ticket's description and its first line; the line form closes unless the batch inserts
  // repetitively (`closes` false), when it stays open for the next line.
  void EnterNewTicketFirstLine(bool closes = true);

  LibraryEnvironment library_;
  ui::ScopedServices use_{{&library_, nullptr, nullptr}};
};

}  // namespace plr::in::testing
