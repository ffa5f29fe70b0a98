// Every list of the library's windows that shows item ids shows them whole. Like the reports'
// overlap check it looks at every window definition, so a list added later is checked too: an item
// id column holds the 25 characters of an item id (its picture) and is wide enough for them at the
// list's font, measured as the Qt renderer draws it. The lists whose rows the windows fill in code
// (the adjustment list, the import preview, the assembly form's components) are opened on an item
// whose id has all 25 characters: the cell holds the whole id and its column is wide enough.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_desktop_services.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

// The characters an item id holds.
constexpr std::size_t kItemIdLength = 25;

// What a column must show: 25 capitals (each letter once: the width of an average capital).
constexpr const char* kWideId = "ABCDEFGHIJKLMNOPQRSTUVWXY";
// An item id of full length as ids are written, for the lists filled in code.
constexpr const char* kLongId = "WIRE-XHHW-AL-250-MCM-BLKW";

std::string Squeezed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// A column shows an item id when its heading says so, or when it is the first column of a group
// headed "Component" (the component's id beside its description).
bool ShowsItemId(const ui::ListFormat& format, std::size_t column) {
  const ui::ListColumn& c = format.columns[column];
  const std::string header = Squeezed(c.header);
  if (header.size() >= 6 && header.compare(header.size() - 6, 6, "ITEMID") == 0) return true;
  if (c.group >= 0 && c.header.empty()) {
    const ui::ListGroup& g = format.groups[static_cast<std::size_t>(c.group)];
    return Squeezed(g.header) == "COMPONENT" && static_cast<std::size_t>(g.firstColumn) == column;
  }
  return false;
}

// The characters a text picture ("s25") shows; 0 for any other picture.
std::size_t TextPictureLength(const std::string& picture) {
  if (picture.size() < 2 || (picture[0] != 's' && picture[0] != 'S')) return 0;
  return static_cast<std::size_t>(std::atoi(picture.c_str() + 1));
}

// Dialog units a column needs to show an item id of 25 characters in its cells (text and margins).
int NeededWidth(const Window& window, const ui::Control& list, std::size_t column) {
  ui::TextMeasurer& measurer = ui::CurrentTextMeasurer();
  const ui::TextMargins margins = measurer.CellMargins(window, list.id, static_cast<int>(column) + 1);
  return measurer.Width(window, list.font, kWideId) + margins.left + margins.right;
}

// The faults of a list's item id columns ("" when there are none).
std::string ItemIdColumnFaults(const Window& window, const ui::Control& list, int* checked) {
  std::ostringstream faults;
  for (std::size_t i = 0; i < list.format.columns.size(); ++i) {
    if (!ShowsItemId(list.format, i)) continue;
    ++*checked;
    const ui::ListColumn& c = list.format.columns[i];
    const int needed = NeededWidth(window, list, i);
    const std::string where = window.name() + " " + list.equate + " column " + std::to_string(i + 1) +
                              " (width " + std::to_string(c.width) + ", picture @" + c.picture + "): ";
    if (TextPictureLength(c.picture) < kItemIdLength) {
      faults << where << "the picture holds fewer than 25 characters\n";
    }
    if (c.width < needed) {
      faults << where << "narrower than the " << needed << " units an item id of 25 characters takes\n";
    }
  }
  return faults.str();
}

// The Qt renderer's text measurements for the windows of a test.
class QtMeasures {
 public:
  QtMeasures() { ui::qt::InstallQtDesktopServices(); }
  ~QtMeasures() { ui::SetTextMeasurer(nullptr); }
  QtMeasures(const QtMeasures&) = delete;
  QtMeasures& operator=(const QtMeasures&) = delete;

 private:
  testlib::QtApplicationScope qt_;
};

TEST(ListColumns, EveryItemIdColumnOfTheDefinitionsShowsAWholeItemId) {
  const QtMeasures measures;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PLRIN_RESOURCES_DIR)) {
    if (entry.path().extension() != ".win") continue;
    const ui::ResourceFile file = ui::ResourceFile::Load(entry.path().string());
    for (const std::string& name : file.Names()) {
      const Window window(file.Get(name));
      for (const ui::Control& c : window.controls()) {
        if (c.kind != ui::ControlKind::kList) continue;
        const std::string faults = ItemIdColumnFaults(window, c, &checked);
        EXPECT_EQ(faults, "") << entry.path().filename().string();
      }
    }
  }
  EXPECT_GT(checked, 10) << "no item id columns found: the check looks at nothing";
}

// The lists whose rows are filled in code, on an item whose id has all 25 characters.
class CodeFilledLists : public TicketSetWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    SetSystem(0, 0, 0, 0, "F");
    AddItem(kLongId, false, "MAIN", "A1");
    AddItem("KIT");
    AddStock(kLongId, "MAIN", "A1", "10");
    AddLayer(kLongId, "MAIN", "A1", "10", 1.5);
    AddInventoryAccount();
  }
  // The list's item id column shows the whole id of the row and is wide enough for it.
  static void ExpectWholeIds(Window& w, const char* list, std::size_t column) {
    const ui::Control& c = w.Ctl(list);
    ASSERT_NE(c.list, nullptr);
    ASSERT_GT(c.list->RowCount(), 0) << list;
    EXPECT_EQ(c.list->Row(0).cells[column].text, kLongId) << list;
    ASSERT_GT(c.format.columns.size(), column);
    EXPECT_GE(c.format.columns[column].width, NeededWidth(w, c, column)) << list;
  }
  const QtMeasures measures_;
};

INSTANTIATE_TEST_SUITE_P(BothSets, CodeFilledLists, ::testing::Values(0, 1));

TEST_P(CodeFilledLists, TheAdjustmentListAndTheImportPreviewShowWholeIds) {
  StoreRemoval(kLongId, 1);
  const auto file = folder() / "adjust.csv";
  std::ofstream(file) << kLongId << ",MAIN,A1,5,2.50,1200\n";
  AddImportSource(file);

  driver_.In("BrowseINAdjust").Do([](Window& w) { ExpectWholeIds(w, "?LIST", 3); }).Press("?IMPORT");
  driver_.In("ImportAdjustments")
      .Press("?Preview")
      .Do([](Window& w) { ExpectWholeIds(w, "?PreviewList", 0); })
      .Press("?CLOSE");
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  Call(GetParam() == 0 ? &BrowseINAdjust : &BrowseINAdjustB, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

TEST_P(CodeFilledLists, TheAssemblyFormShowsWholeComponentIds) {
  const std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  const std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "1");
  StoreLine(Set(), ticket, kLongId, "MAIN", "A1", "1", kit);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  (GetParam() == 0 ? pd::INT : pd::INTB) = files.header();
  driver_.In("UpdateINTicket").SelectRow("?LIST:2", 1).Press("?CHANGEASSEMBLY");
  driver_.In("UpdateINAsHd")
      .Do([](Window& w) { ExpectWholeIds(w, "?ComponentList", 0); })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  Call(GetParam() == 0 ? &UpdateINTicket : &UpdateINTickB, ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
