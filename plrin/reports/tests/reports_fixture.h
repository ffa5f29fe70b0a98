// A small company in a temporary folder for the report tests, the scripted driver as window host
// and prompter, a recording desktop (printing), and row helpers that write through managers of
// their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/limits.h"
#include "suite/siblings/desktop.h"

namespace plr::in::reports::testing {

// The first column of a saved-limits browse's rows as shown (the sets' titles).
inline std::vector<std::string> Titles(ui::Window& w) {
  std::vector<std::string> out;
  const ui::Control& list = w.Ctl("?Browse:1");
  for (int i = 0; i < list.list->RowCount(); ++i) out.push_back(list.list->Row(i).cells.at(0).text);
  return out;
}

// What a limit report run to memory produced: its answer, export rows, limit lines and title, and its
// pages as text (those previewed, or those printed when it printed straight away).
struct Printed {
  int response = 0;
  std::vector<std::string> rows, limits;
  std::string title;
  std::string dump;
  int pages = 0;  // pages printed
};

// Runs `hooks` over the saved set `set` into memory with no progress window: previewed, or printed
// straight away when `previewing` is false.
Printed RunToMemory(LimitReport& hooks, std::uint32_t set, bool previewing = false);

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  void AddUser(const std::string& id, const std::string& signature = "");
  void AddItem(const std::string& id, const std::string& description, double averageCost,
               const std::string& account = "1200", const std::string& category = "PIPE", bool active = true);
  void AddLayer(const std::string& item, const std::string& quantity, const std::string& used,
                double unitCost, const std::string& packingSlip = "0", std::uint32_t poDetail = 0,
                const std::string& location = "WH", const std::string& area = "A1");
  void AddStock(const std::string& item, const std::string& location, const std::string& area,
                const std::string& quantity);
  void AddAccount(const std::string& account, const std::string& description);
  void AddPrice(const std::string& item, int level, const std::string& price);
  std::uint32_t AddSet(const std::string& title,
                       const std::function<void(plrdata::POLIMITSRecord&)>& fill = {},
                       const std::string& owner = "ADM", std::uint8_t locked = 0);
  // A row of a set's limit list: an item id, or a row of another type with its text and number.
  void AddListRow(std::uint32_t set, const std::string& itemId);
  static void AddListRow(std::uint32_t set, const std::string& type, const std::string& value,
                         std::uint32_t number = 0);
  template <typename R>
  static std::int64_t Count(const data::FileSchema& schema) {
    R row;
    data::FileManager f(schema, row);
    return f.Records();
  }

  // The standard fixture: items, layers, stock and accounts of the valuation cases.
  void StandardStock();

  std::filesystem::path dir_;
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{nullptr, &driver_, &driver_}};
  siblings::RecordingDesktop desktop_;
};

}  // namespace plr::in::reports::testing
