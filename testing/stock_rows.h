// Rows of the inventory files that many tests set up the same way, each written through a manager
// of its own (the thread's record buffers are left to the code under test), and the readers of the
// stock rows. A failed insert fails the calling test.
//
// AddLocation and AddArea stand alone; the stock rows are static members of StockRows, which the
// stock fixture (testing/stock_fixture.h) derives from so its scenarios call them unqualified.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::testlib {

void AddLocation(const std::string& id, const std::string& description = "");
void AddArea(const std::string& location, const std::string& bin, const std::string& description = "");
// Fetches the item, lets `change` set its fields and writes it back; a failed fetch or update fails
// the calling test.
void ChangeItem(const std::string& id, const std::function<void(plrdata::INMASTERRecord&)>& change);

struct StockRows {
  // The item's INM:Committed starts as the sum of its stock rows' commitments.
  static void AddItem(const std::string& id, bool serialized = false, const std::string& location = "",
                      const std::string& bin = "");
  // A stock row; its commitment is added to the item's INM:Committed too (when the item is on file),
  // as the library keeps them.
  static void AddStock(const std::string& item, const std::string& location, const std::string& bin,
                       const std::string& onHand, const std::string& committed = "0");
  // What another library committed at the item alone: added to INM:Committed only (the stock
  // invariant is then told of it).
  static void AddOtherCommitment(const std::string& item, const std::string& committed);
  // A cost layer; with a serial text a serial row is made and the layer carries it. Answers the
  // serial id (0 without serial).
  static std::uint32_t AddLayer(const std::string& item, const std::string& location, const std::string& bin,
                                const std::string& quantity, double unitCost, const std::string& serial = "",
                                std::int32_t date = 0);
  // The system record (inserted, or updated when there is one).
  static void SetSystem(std::uint8_t autoTicket, std::uint32_t nextTicket, std::uint8_t autoPO = 0,
                        std::uint32_t nextPO = 0, const std::string& costing = "F");
  static void AddNote(const std::string& file, const std::string& owner);
  // A bundle item (INM:AssemblyType 'B'), distributing its components to their own cost codes or not.
  static void AddBundle(const std::string& id, const std::string& location = "", const std::string& bin = "",
                        bool distributes = false);
  // A member of an item's parts list.
  static void AddComponent(const std::string& parent, const std::string& member, double quantity);

  // The stock row of an item at a location and area (none when there is none).
  static std::optional<plrdata::INITEMRecord> StockRow(const std::string& item, const std::string& location,
                                                       const std::string& bin);
  // The committed quantity of a stock row (-999 when there is no row).
  static core::Decimal Committed(const std::string& item, const std::string& location,
                                 const std::string& bin);
  // The item's INM:Committed, and its available quantity INM:OnHand - INM:Committed (-999 when the
  // item is not on file).
  static core::Decimal ItemCommitted(const std::string& item);
  static core::Decimal ItemAvailable(const std::string& item);
  static bool StockRowExists(const std::string& item, const std::string& location, const std::string& bin);
  // The layer carrying a serial: its status letter and holding line (status "" and 0 when free).
  static std::pair<std::string, std::uint32_t> LayerHolder(std::uint32_t serialId);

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
};

}  // namespace plr::testlib
