// The item form typed by a fast typist: every field of a new item typed at 8 ms a key, as real key
// events the window system queues for the program and Qt's event loop delivers, with the library's
// own window environment and auto entry (the unit, the income account and the other entries offer
// what was typed before in a completion popup while the keys come). Each stored row holds exactly
// what was typed, run after run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/library.h"
#include "plrin/items/item_wizard.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

// Keys typed at a steady pace: the key due every `interval` goes, as the window system gives it, to
// the window that has the keyboard focus then. Keys that fall due while the program is busy wait,
// as a window system queues them, and come one after another when it next looks. '\t' is Tab, '\x01'
// F10.
class Typist {
 public:
  Typist(std::string keys, std::chrono::milliseconds interval) : keys_(std::move(keys)), interval_(interval) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
  }
  void Start() {
    started_ = std::chrono::steady_clock::now();
    timer_.start();
  }
  bool Started() const { return timer_.isActive() || done_; }
  bool Done() const { return done_; }

 private:
  void Tick() {
    const auto due = static_cast<std::size_t>((std::chrono::steady_clock::now() - started_) / interval_) + 1;
    while (next_ < keys_.size() && next_ < due) {
      QWindow* window = QGuiApplication::focusWindow();
      if (window == nullptr) return;  // between windows: the key comes once one has the focus
      const char c = keys_[next_++];
      if (c == '\t') {
        QTest::keyClick(window, Qt::Key_Tab);
      } else if (c == '\x01') {
        QTest::keyClick(window, Qt::Key_F10);
      } else {
        QTest::keyClick(window, c);
      }
    }
    if (next_ >= keys_.size()) {
      done_ = true;
      timer_.stop();
    }
  }

  std::string keys_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point started_;
  std::size_t next_ = 0;
  bool done_ = false;
  QTimer timer_;
};

// Answers every question with its first button, keeping what it was asked.
class KeptQuestions : public ui::Prompter {
 public:
  int Message(const ui::MessageRequest& request) override {
    asked.push_back(request.title + ": " + request.text);
    return 1;
  }
  int Popup(const ui::PopupMenu&) override { return 0; }
  std::optional<std::string> FileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
  std::optional<core::Date> Calendar(const ui::CalendarRequest&) override { return std::nullopt; }
  std::optional<std::string> ChoosePrinter(const ui::PrinterRequest&) override { return std::nullopt; }
  std::vector<std::string> asked;
};

class ItemTyping : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterItemWindows();
    LibraryIni().Init(dir_ / "plrin.INI");
    plrdata::COSTCODELEN = 5;
    core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "0");
    testlib::AddLocation("MAIN", "Main warehouse");
    testlib::AddArea("MAIN", "A-05", "Aisle A-05");
    {
      plrdata::GLMASTERRecord row;
      data::FileManager accounts(plrdata::GLMASTERSchema(), row);
      row.Account = "4000-00";
      row.Description = "Sales of goods";
      ASSERT_EQ(accounts.Insert(), data::Status::kOk);
    }
    {
      plrdata::JCCODERecord row;
      data::FileManager codes(plrdata::JCCODESchema(), row);
      row.CostCode = "16130";
      ASSERT_EQ(codes.Insert(), data::Status::kOk);
    }
    for (const char* category : {"Consumables", "Fasteners & Support", "Fittings"}) {
      plrdata::DROPLISTRecord row;
      data::FileManager values(plrdata::DROPLISTSchema(), row);
      ASSERT_EQ(values.PrimeRecord(), data::Status::kOk);
      row.FieldName = "INM Category";
      row.StringVal = category;
      ASSERT_EQ(values.Insert(), data::Status::kOk);
    }
    kits::AutoEntry& kit = LibraryAutoEntry();
    previousFile_ = kit.DataFile();
    previousStatus_ = kit.Status();
    ASSERT_TRUE(kit.InitGlobals(AutoEntryDataFile(dir_))) << kit.ErrorText();
    kit.SetStatus(true);
    // What the entries offer from the first run on: units, accounts and codes typed before.
    for (const auto& [control, value] :
         {std::pair{"?INM:Unit", "EA"}, std::pair{"?INM:Unit", "EACH"},
          std::pair{"?INM:IncomeAccount", "4000-00"}, std::pair{"?INM:IncomeAccount", "4000-10"},
          std::pair{"?INM:CostCode", "16130M"}, std::pair{"?INM:Location", "MAIN"},
          std::pair{"?INM:Bin", "A-05"}}) {
      ASSERT_TRUE(kit.Remember("UpdateINMaster", control, value));
    }
  }
  void TearDown() override {
    kits::AutoEntry& kit = LibraryAutoEntry();
    kit.SetStatus(previousStatus_);
    if (previousFile_.empty()) {
      kit.CloseWindow();
    } else {
      kit.InitGlobals(previousFile_);
    }
    BundlesVendorsTest::TearDown();
  }

  // A new item typed from its id to F10 at 8 ms a key; answers the form's response.
  int TypeNewItem(const std::string& keys) {
    Typist typist(keys, std::chrono::milliseconds(8));
    // The typist starts once the form stands active with the focus in its first entry; should the
    // keys leave a window open, Esc closes it a while after the last one.
    QTimer watch;
    int quiet = 0;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
      if (!typist.Started()) {
        QWidget* top = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) top = w;
        }
        if (top == nullptr) return;
        if (QApplication::activeWindow() != top) {
          top->activateWindow();
          return;
        }
        if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr) typist.Start();
        return;
      }
      if (!typist.Done() || ++quiet < 150) return;
      quiet = 100;
      QWidget* last = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qobject_cast<QDialog*>(w) != nullptr) last = w;
      }
      if (last == nullptr) return;
      last->activateWindow();
      QTest::keyClick(last->windowHandle(), Qt::Key_Escape);
    });
    watch.start(20);
    plrdata::INM = {};
    plrdata::GLOBALREQUEST = static_cast<decltype(plrdata::GLOBALREQUEST)>(ui::request::kInsert);
    plrdata::GLOBALRESPONSE = 0;
    UpdateINMaster();
    return plrdata::GLOBALRESPONSE;
  }

  LibraryEnvironment library_;
  KeptQuestions questions_;
  ui::qt::QtHost host_;
  ui::ScopedServices use_{{&library_, &questions_, &host_}};
  testlib::QtApplicationScope qt_;
  std::filesystem::path previousFile_;
  bool previousStatus_ = true;
};

// Id, Tab past the UPC, description, category, Tab past the ledger account, income account, Tab past
// the four check boxes, unit, cost code, weight, Tab past the default quantity and the reorder point,
// location, area, F10: twenty new items, each stored as typed.
TEST_F(ItemTyping, EveryFieldTypedAtEightMillisecondsAKeyIsStoredAsTyped) {
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE(run);
    const std::string id = "TYPED-" + std::to_string(run);
    const std::string keys = id + "\t\tHex cap screw " + std::to_string(run) +
                             "\tFasteners & Support\t\t4000-00\t\t\t\tEA\t16130M\t1.25\t\t\tMAIN\tA-05\x01";
    EXPECT_EQ(TypeNewItem(keys), ui::response::kCompleted);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{});
    questions_.asked.clear();
    const auto item = Item(id);
    ASSERT_TRUE(item) << "not stored";
    EXPECT_EQ(core::Clip(item->Description.str()), "Hex cap screw " + std::to_string(run));
    EXPECT_EQ(core::Clip(item->Category.str()), "Fasteners & Support");
    EXPECT_EQ(core::Clip(item->GLAccount.str()), "1400");
    EXPECT_EQ(core::Clip(item->IncomeAccount.str()), "4000-00");
    EXPECT_EQ(core::Clip(item->Unit.str()), "EA");
    EXPECT_EQ(core::Clip(item->CostCode.str()), "16130M");
    EXPECT_EQ(item->Weight.value(), core::Decimal::FromString("1.25"));
    EXPECT_EQ(core::Clip(item->Location.str()), "MAIN");
    EXPECT_EQ(core::Clip(item->Bin.str()), "A-05");
  }
}

}  // namespace
}  // namespace plr::in::testing
