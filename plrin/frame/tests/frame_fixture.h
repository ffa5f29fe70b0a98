// What the frame's tests share: a company in a temporary folder, the test windows, a scripted driver
// with the library's own environment, and small window procedures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/data/company.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window_def.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/sort_header.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::test {

// The process id keeps test programs running side by side apart, and the counter does the same for
// calls within one program; "company" in process 4711 gives "plrin_frame_company_4711_1" on the
// first call. The caller has to remove the folder.
inline std::filesystem::path NewTempDir(const std::string& what) {
  static int counter = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("plrin_frame_" + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  return dir;
}

// Builds an event that no window has sent, for handing straight to a TakeEvent. The key stays 0
// for kinds that carry none.
inline ui::Event MakeEvent(ui::EventKind kind, int control, ui::KeyCode key = 0) {
  ui::Event e;
  e.kind = kind;
  e.control = control;
  e.key = key;
  return e;
}

inline void RegisterTestWindows() {
  // PLRIN_FRAME_TEST_DIR is a macro that the build must define as a string.
  ui::ResourceRegistry::Instance().AddFile(std::string(PLRIN_FRAME_TEST_DIR) + "/frame_test.win");
}

// The scripted driver answers and shows; the environment is the library's (GLOBALREQUEST ...).
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestWindows(); }
  ui::ScriptDriver driver_;
  // Declared after the driver it points to, so it is destroyed first and the services never refer
  // to a driver that is gone.
  ui::ScopedServices use_{{nullptr, &driver_, &driver_}};
};

// A company with a few items.
class CompanyTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    dir_ = NewTempDir("company");
    // The files are registered before the company is opened on the new, empty folder.
    plrdata::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(dir_), data::Status::kOk) << data::LastError().Message();
  }
  void TearDown() override {
    // The company is closed before its folder is deleted, so that no file in it is still open.
    data::Company::Close();
    std::filesystem::remove_all(dir_);
  }
  // Fills the shared INM record and inserts it, so INM holds the new item afterwards. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void AddItem(const std::string& id, const std::string& description, int onOrder, int changed = 0) {
    auto& f = plrdata::Access.INMASTER;
    // Keeps fields of the item added before from slipping into this one.
    f.Clear();
    plrdata::INM.ItemID = id;
    plrdata::INM.Description = description;
    plrdata::INM.OnOrder = core::Decimal(onOrder);
    plrdata::INM.DateChanged = changed;
    plrdata::INM.Unit = "EA";
    ASSERT_EQ(f.TryInsert(), data::Status::kOk) << data::LastError().Message();
  }
  std::filesystem::path dir_;
};

// The sort header of the test list: records every order it applies, then applies it to the browse.
class RecordingSortHeader : public BrowseSortHeader {
 public:
  using BrowseSortHeader::BrowseSortHeader;
  // Recorded before it is passed on, and empty expressions, which restore the list's own order,
  // are recorded too.
  void ApplyOrder(const std::string& expression) override {
    applied.push_back(expression);
    BrowseSortHeader::ApplyOrder(expression);
  }
  std::vector<std::string> applied;
};

// The item list of the tests: a browse over INMASTER with a sort header and a column auto-sizer.
class ItemList : public ui::WindowManager {
 public:
  ItemList() : WindowManager("FrameList") {}
  // Each step needs the one before: the window for the control ids, the view for the row source,
  // the source for the browse, and the browse for the header.
  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    if (OpenWindow("FrameList") != ui::Level::kBenign) return ui::Level::kFatal;
    AddListClose(Id("?Close"));
    view = std::make_unique<data::View>(plrdata::Access.INMASTER);
    source = std::make_unique<ui::ViewRowSource>(*view);
    browse = std::make_unique<ui::Browse>(*this, Id("?Browse:1"), *source);
    const data::FileSchema& s = plrdata::INMASTERSchema();
    browse->AddField(ui::BindField(s, "ItemID", &plrdata::INM));
    browse->AddField(ui::BindField(s, "Description", &plrdata::INM));
    browse->AddField(ui::BindField(s, "OnOrder", &plrdata::INM));
    browse->AddField(ui::BindField(s, "DateChanged", &plrdata::INM));
    // The fifth column is computed for each row as on hand less committed, so no file field stands
    // behind it.
    browse->AddField(std::make_shared<ui::FunctionBinding>(
        [] { return core::Value(plrdata::INM.OnHand.value() - plrdata::INM.Committed.value()); }, nullptr));
    browse->AddField(ui::BindField(s, "UD1", &plrdata::INM));
    browse->AddField(ui::BindField(s, "Unit", &plrdata::INM));
    browse->AddSortOrder("KeyItemID", &locator);
    browse->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"), Id("?Select"));
    browse->SetAskProcedure(1);
    sizer.Init();
    sizer.AddListBox(Id("?Browse:1"));
    header = std::make_unique<RecordingSortHeader>(*this, *browse);
    // The names must follow the order of the AddField calls above, because the header finds a
    // field by its column number; "LOC:Available" holds the place of the computed column.
    header->Init({"INM:ItemID", "INM:Description", "INM:OnOrder", "INM:DateChanged", "LOC:Available",
                  "INM:UD1", "INM:Unit"},
                 view.get());
    // Runs last, so a test can change anything built above before the list starts.
    if (configure) configure(*this);
    return ui::Level::kBenign;
  }

  std::function<void(ItemList&)> configure;
  // The order of these members matters: they are destroyed from the last up, so the header goes
  // before the browse, the browse before its source, and the source before the view.
  std::unique_ptr<data::View> view;
  std::unique_ptr<ui::ViewRowSource> source;
  std::unique_ptr<ui::Browse> browse;
  ui::IncrementalLocator locator;
  ListColumnAutoSizer sizer{*this};
  std::unique_ptr<RecordingSortHeader> header;
};

// A plain window procedure over a test window; `init` runs after the window has opened.
class TestWindow : public ui::WindowManager {
 public:
  // The base is built first and gets a copy; only then is the name moved into the member, which
  // Init needs to open the window.
  explicit TestWindow(std::string name) : WindowManager(name), name_(std::move(name)) {}
  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    if (OpenWindow(name_) != ui::Level::kBenign) return ui::Level::kFatal;
    // Find gives 0 for a control the window lacks, so windows with either button, both or neither
    // will do.
    if (int close = window().Find("?Close")) AddListClose(close);
    if (int cancel = window().Find("?Cancel")) AddCloseButton(cancel, ui::response::kCancelled);
    if (init) init(*this);
    return ui::Level::kBenign;
  }
  // The test's handler sees each event first. Any level but kBenign is returned at once, and the
  // window manager then does not handle that event.
  ui::Level TakeEvent() override {
    if (takeEvent) {
      if (auto l = takeEvent(*this); l != ui::Level::kBenign) return l;
    }
    return WindowManager::TakeEvent();
  }
  std::function<void(TestWindow&)> init;
  std::function<ui::Level(TestWindow&)> takeEvent;

 private:
  std::string name_;
};

}  // namespace plr::in::test
