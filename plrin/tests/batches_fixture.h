// A small company for the batch-list, transfer and posting tests: the stock fixture of the domain
// tests with batches, logged-in users, a fiscal period and lines stored through the ticket service
// (so their commitments and reservations are those a ticket form would leave).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {

class BatchesTest : public testlib::StockTest {
 protected:
  void SetUp() override;

 public:
  void AddBatch(std::uint16_t id, const std::string& owner = "ADM", std::uint8_t secure = 0,
                const std::string& claim = "", std::uint32_t sortId = 0, const std::string& description = "");
  void AddNetUser(const std::string& user, const std::string& company = "PAL",
                  const std::string& activity = "");
  void AddUser(const std::string& user, const std::string& first, const std::string& last,
               std::uint8_t prePostBackup = 0);
  void AddFiscalPeriod(std::uint16_t period, const std::string& text);
  // A ticket line stored through the ticket service (commitment and serial reservation included).
  std::uint32_t AddLine(const domain::TicketFileSet& set, std::uint32_t ticketId, const std::string& item,
                        const std::string& location, const std::string& bin, const std::string& qty,
                        const std::string& type = "Job", const std::string& serial = "",
                        std::uint32_t assemblyId = 0, const std::string& to = "",
                        const std::string& toBin = "");
  std::uint32_t AddAssembly(const domain::TicketFileSet& set, std::uint32_t ticketId, const std::string& item,
                            const std::string& qty, const std::string& location, const std::string& bin);

  plrdata::INBATCHRecord Batch(std::uint16_t id);
  std::string Claim(std::uint16_t id) { return Batch(id).InUseUserID.str(); }
  plrdata::INTICKETRecord Ticket(const domain::TicketFileSet& set, std::uint32_t id);
  std::vector<plrdata::INTICKETRecord> TicketsOf(const domain::TicketFileSet& set, std::uint16_t batch);
  std::vector<domain::TicketLine> LinesOf(const domain::TicketFileSet& set, std::uint32_t ticketId);
  core::Decimal OnHand(const std::string& item, const std::string& location, const std::string& bin);
  plrdata::INMASTERRecord Item(const std::string& id);
  std::vector<plrdata::INPURCHRecord> Layers(const std::string& item);
};

// Sorted (sort id, batch id) of every batch.
std::vector<std::pair<std::uint32_t, std::uint16_t>> BatchOrder();

}  // namespace plr::in::testing
