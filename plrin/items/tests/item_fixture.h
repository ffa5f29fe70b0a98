// The company of the item procedures' tests (testlib::CompanyTest) with a user with item rights, the
// system record, ledger accounts, cost codes and a vendor, and helpers that add and read rows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "suite/plrdata/access.h"
#include "testing/company_fixture.h"

namespace plr::in::testing {

class ItemsTest : public testlib::CompanyTest {
 protected:
  void SetUp() override;

  // --- rows ---
  std::uint32_t AddItem(const std::string& id, const std::string& description, bool active = true,
                        const std::string& onHand = "0", const std::string& committed = "0");
  void AddPrice(const std::string& item, int level, const std::string& price);
  void AddVendorPrice(const std::string& item, std::uint32_t vendor, const std::string& price,
                      const std::string& unit, int priority, double factor = 1);
  void AddNote(const std::string& item, const std::string& heading, const std::string& text);
  void SetUser(std::uint8_t maintainItems, const std::string& tabRights = "11111111");

  // --- reading back (the thread's buffers are left alone) ---
  std::optional<plrdata::INMASTERRecord> Item(const std::string& id);
  std::vector<plrdata::INPRICERecord> Prices(const std::string& item);
  std::vector<plrdata::NOTESRecord> Notes(const std::string& item);
  std::vector<plrdata::USERLOGRecord> ActivityRows();
  std::int64_t Rows(data::FileManager& file) { return file.Records(); }

  // Texts of a list's column as shown (1-based column).
  static std::vector<std::string> Column(ui::Window& w, const std::string& list, int column);
  static std::string Highlighted(ui::Window& w, const std::string& list, int column = 1);
  // The texts of the messages the driver was asked, in order.
  std::vector<std::string> MessageTexts() const;

  std::filesystem::path dir_;             // the company's folder
  ui::BasicEnvironment& env_ = windows_;  // the window environment of the test
};

}  // namespace plr::in::testing
