// A small company in a temporary folder for the stock, costing and ticket tests: rows are written
// through managers of their own (the thread's record buffers are left to the code under test).
// Ticket window tests derive from it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/domain/tickets/file_set.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {

class StockTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  void AddItem(const std::string& id, bool serialized = false, const std::string& location = "",
               const std::string& bin = "");
  void AddStock(const std::string& item, const std::string& location, const std::string& bin,
                const std::string& onHand, const std::string& committed = "0");
  // A cost layer; with a serial text a serial row is made and the layer carries it. Answers the
  // serial id (0 without serial).
  std::uint32_t AddLayer(const std::string& item, const std::string& location, const std::string& bin,
                         const std::string& quantity, double unitCost, const std::string& serial = "",
                         std::int32_t date = 0);
  std::uint32_t AddTicket(const domain::TicketFileSet& set, std::uint16_t batch = 1, bool posted = false,
                          const std::string& type = "T");
  void SetSystem(std::uint8_t autoTicket, std::uint32_t nextTicket, std::uint8_t autoPO = 0,
                 std::uint32_t nextPO = 0, const std::string& costing = "F");
  void AddNote(const std::string& file, const std::string& owner);
  // A member of an item's parts list.
  void AddComponent(const std::string& parent, const std::string& member, double quantity);

  // The stock row of an item at a location and area (none when there is none).
  static std::optional<plrdata::INITEMRecord> StockRow(const std::string& item, const std::string& location,
                                                       const std::string& bin);
  core::Decimal Committed(const std::string& item, const std::string& location, const std::string& bin);
  bool StockRowExists(const std::string& item, const std::string& location, const std::string& bin);
  // The layer carrying a serial: its status letter and holding line (status "" and 0 when free).
  std::pair<std::string, std::uint32_t> LayerHolder(std::uint32_t serialId);
  // Inserts one row of a file, its fields set by `fill`.
  template <class R, class F>
  static void InsertRow(const data::FileSchema& schema, F&& fill) {
    R row{};
    data::FileManager file(schema, row);
    fill(row);
    ASSERT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
  }
  template <class R>
  static std::int64_t Rows(const data::FileSchema& schema) {
    R buffer;
    data::FileManager file(schema, buffer);
    return file.Records();
  }

  // Every scenario that moves stock ends with this.
  static void ExpectInvariant();

  std::filesystem::path dir_;
};

}  // namespace plr::in::testing
