// The company of the location, area, price level, limit set and serial history tests
// (testlib::CompanyTest) with a user with the right to maintain locations, and helpers that write and
// read rows through managers of their own (the thread's record buffers are left to the procedures).
// Windows run under the scripted driver with the library's own environment (GLOBALREQUEST,
// GLOBALRESPONSE).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "plrin/frame/environment.h"
#include "suite/plrdata/access.h"
#include "testing/company_fixture.h"

namespace plr::in::testing {

class LocationsTest : public testlib::CompanyTest {
 protected:
  void SetUp() override;

 public:
  // --- rows (public: tables of cases fill them through lambdas) ---
  void SetUser(std::uint8_t maintainLocations);
  void AddLocation(const std::string& id, const std::string& description, const std::string& type = "W");
  std::uint32_t AddArea(const std::string& location, const std::string& bin, const std::string& description);
  void AddStock(const std::string& item, const std::string& location, const std::string& bin,
                const std::string& onHand, const std::string& committed = "0");
  std::uint32_t AddNote(const std::string& file, const std::string& owner, const std::string& heading);
  std::uint32_t AddItem(const std::string& id, const std::string& description);
  // A ticket header (posted or not) with one line; answers the ticket id.
  std::uint32_t AddTicketLine(bool posted, const std::string& type, const std::string& item,
                              const std::string& locationFrom, const std::string& binFrom,
                              const std::string& locationTo = "", const std::string& binTo = "");

  // Deletes every row of the files (a table of cases starts each case on empty files).
  void Empty(std::initializer_list<const data::FileSchema*> files);

 protected:
  // --- reading back ---
  std::optional<plrdata::INLOCRecord> Location(const std::string& id);
  std::vector<std::string> AreaIds(const std::string& location);
  std::int64_t NoteCount(const std::string& file, const std::string& owner);
  std::int64_t Rows(const data::FileSchema& schema);

  // Texts of a list's column as shown (1-based column).
  static std::vector<std::string> Column(ui::Window& w, const std::string& list, int column);
  // The last message the driver was asked (empty when none).
  std::string LastMessage() const;
  std::string LastTitle() const;

  std::filesystem::path dir_;  // the company's folder
  LibraryEnvironment library_;
  ui::ScopedServices use_{{&library_, nullptr, nullptr}};
};

}  // namespace plr::in::testing
