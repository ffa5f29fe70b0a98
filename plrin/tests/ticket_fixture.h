// The stock company of the domain tests (testlib::StockTest, with its scripted driver) and the
// library's window environment (request, response and options from the shared values), for the
// pick ticket windows.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/text.h"
#include "platform/ui/environment.h"
#include "platform/ui/window.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/environment.h"
#include "plrin/tickets/ticket_windows.h"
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
  // The inventory account 1200 the adjustments offset to.
  static void AddInventoryAccount();
  // What a posting from a list needs: this user logged in to company "PAL" and a fiscal period
  // (1) of today's month.
  static void ReadyToPost();
  // An import source ("Counts file") reading `file` as item, location, area, quantity, unit cost and
  // account, as the import window's form stores it.
  static void AddImportSource(const std::filesystem::path& file);

  LibraryEnvironment library_;
  ui::ScopedServices use_{{&library_, nullptr, nullptr}};
};

// A scenario in one ticket file set: the parameter is the set's index (0 the first, 1 the second),
// and the windows are those of that set.
class TicketSetWindowsTest : public TicketWindowsTest, public ::testing::WithParamInterface<int> {
 protected:
  const domain::TicketFileSet& Set() const { return *domain::AllTicketSets()[GetParam()]; }
  bool First() const { return GetParam() == 0; }
  void (*LineProcedure() const)() { return First() ? &UpdateINTkDet : &UpdateINTkDetB; }
  void (*ComponentProcedure() const)() { return First() ? &UpdateINTkDetA : &UpdateINTkDetBA; }
  void (*TicketProcedure() const)() { return First() ? &UpdateINTicket : &UpdateINTickB; }
  void (*AssemblyProcedure() const)() { return First() ? &UpdateINAsHd : &UpdateINAsHdB; }

  // A removal from MAIN / A1 offset to account 1200, stored as the adjustment form's OK stores it;
  // answers it as stored (its header in ticketId).
  domain::AdjustmentEdit StoreRemoval(const std::string& item, int quantity, std::uint32_t serial = 0,
                                      const std::string& description = "");
};

// The name of a case in a set: "First" or "Second".
inline std::string SetName(const ::testing::TestParamInfo<int>& p) {
  return p.param == 0 ? "First" : "Second";
}

// A scripted step: the control shows `text` (trailing blanks aside).
inline auto Shows(const char* equate, std::string text) {
  return [equate, text](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(equate))), text) << equate; };
}

}  // namespace plr::in::testing
