// The company of the tests of bundles, components and the vendor forms (testlib::CompanyTest) with a
// user with the item maintenance right, a vendor, and helpers that add and read rows through managers
// of their own (the thread's record buffers are left to the procedures).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "suite/plrdata/access.h"
#include "testing/company_fixture.h"

namespace plr::in::testing {

class BundlesVendorsTest : public testlib::CompanyTest {
 protected:
  void SetUp() override;

  // --- rows ---
  void AddItem(const std::string& id, const std::string& description, const std::string& type = "N",
               const std::string& unit = "EA", const std::string& defaultPrice = "0");
  // Adds a component row; answers its record id.
  std::uint32_t AddComponent(const std::string& parent, const std::string& member, double quantity,
                             const std::string& unit = "EA");
  void AddVendorPrice(const std::string& item, std::uint32_t vendor, const std::string& price, int priority,
                      const std::string& unit = "EA", double factor = 1, const std::string& catalog = "");
  void AddPrice(const std::string& item, int level, const std::string& price);
  void AddConversion(const std::string& item, const std::string& unit, double factor);
  void AddVendor(std::uint32_t id, const std::string& name);
  void SetUser(std::uint8_t maintainItems, const std::string& tabRights = "11111111");

  // --- reading back ---
  std::optional<plrdata::INMASTERRecord> Item(const std::string& id);
  std::vector<plrdata::INASMBLYRecord> Components(const std::string& parent);
  std::vector<plrdata::INVENDORRecord> VendorPrices(const std::string& item);
  std::vector<plrdata::INPRICERecord> Prices(const std::string& item);
  std::vector<plrdata::INCNVRTRecord> Conversions(const std::string& item);
  std::int64_t Count(const data::FileSchema& schema);

  // Texts of a list's column as shown (1-based).
  static std::vector<std::string> Column(ui::Window& w, const std::string& list, int column);
  // The texts of the messages the driver was asked, in order.
  std::vector<std::string> MessageTexts() const;
  std::vector<std::string> MessageTitles() const;

  std::filesystem::path dir_;             // the company's folder
  ui::BasicEnvironment& env_ = windows_;  // the window environment of the test
};

}  // namespace plr::in::testing
