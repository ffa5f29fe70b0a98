// The adjustment form's keys with real Qt key events on the widgets the renderer shows: F2 on every
// lookup entry opens its lookup and on the date the calendar, the date keys move the date (also a
// date the picture refused), the number pad chooses the offset type; and Cancel's question of the
// second set's form. Both ticket file sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/tests/ticket_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

class AdjustmentKeys : public TicketWindowsTest, public ::testing::WithParamInterface<int> {
 protected:
  void (*Form() const)() { return GetParam() == 0 ? &UpdateINAdjust : &UpdateINAdjustB; }

  void SetUp() override {
    TicketWindowsTest::SetUp();
    SetSystem(0, 0, 0, 0, "F");
    {
      pd::SYSTEMSRecord sys;
      data::FileManager file(pd::SYSTEMSSchema(), sys);
      ASSERT_EQ(file.SetFileOrder(), data::Status::kOk);
      ASSERT_EQ(file.TryNext(), data::Status::kOk);
      sys.ChangeOrders = 1;  // the change order entry shows on a job offset
      ASSERT_EQ(file.Update(), data::Status::kOk);
    }
    AddItem("BOLT", false, "MAIN", "A1");
    renderer_.SetShowWindows(false);
    driver_.SetObserver(&renderer_);
  }

  // A key pressed on the widget of a control, as the keyboard gives it.
  std::function<void(Window&)> KeyOnWidget(const char* equate, Qt::Key key,
                                           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [this, equate, key, modifiers](Window& w) {
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      ASSERT_NE(widget, nullptr) << equate;
      if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->lineEdit() != nullptr) {
        widget = combo->lineEdit();
      }
      QTest::keyClick(widget, key, modifiers);
    };
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

INSTANTIATE_TEST_SUITE_P(BothSets, AdjustmentKeys, ::testing::Values(0, 1), SetName);

// F2 in every lookup entry presses its lookup button (the change order's says that a job is needed
// first), F2 in the date opens the calendar; the date keys then move the chosen date.
TEST_P(AdjustmentKeys, F2OpensTheLookupOfEveryEntryAndTheCalendarOfTheDate) {
  struct Case {
    const char* valueType;  // the offset type that shows the entry
    const char* entry;
    const char* lookup;  // the lookup's window ("" for a message)
  };
  const Case cases[] = {
      {"GL Account", "?INTD:ItemID", "BrowseINMaster"},
      {"GL Account", "?INTD:LocationFrom", "BrowseINLoc"},
      {"GL Account", "?INTD:BinFrom", "BrowseINBinQ"},
      {"GL Account", "?INTD:Account", "BrowseGLMaster"},
      {"Job", "?INTD:JobID", "BrowseJCHeader"},
      {"Job", "?INTD:CostCode", "BrowseJCCost"},
      {"Job", "?INTD:ChangeOrder", ""},
      {"Equipment", "?INTD:EquipmentID", "BrowseEQHeader"},
      {"Equipment", "?INTD:CostCategory", "BrowseEQCost"},
  };
  for (const Case& c : cases) {
    driver_.In("UpdateINAdjust").Choose("?INTD:ValueType", c.valueType).Do(KeyOnWidget(c.entry, Qt::Key_F2));
    if (*c.lookup != '\0') {
      driver_.In(c.lookup).Press("?Close").ExpectClose(2);
    } else {
      driver_.Answer("&OK");
    }
  }
  driver_.In("UpdateINAdjust")
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_F2))
      .AnswerDate(core::MakeDate(3, 1, 2025))
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?TransactionDate"))), "3/01/25"); })
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_Equal))
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?TransactionDate"))), "3/02/25"); })
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_BracketRight))
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?TransactionDate"))), "4/02/25"); })
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_M))
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?TransactionDate"))), "4/01/25"); })
      .Press("?CANCEL")
      .ExpectClose(2);
  pd::GLOBALREQUEST = 1;
  Form()();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::vector<std::string> opened;
  for (const std::string& name : driver_.opened()) {
    if (name != "UpdateINAdjust") opened.push_back(name);
  }
  EXPECT_EQ(opened,
            (std::vector<std::string>{"BrowseINMaster", "BrowseINLoc", "BrowseINBinQ", "BrowseGLMaster",
                                      "BrowseJCHeader", "BrowseJCCost", "BrowseEQHeader", "BrowseEQCost"}));
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "No Job Selected");
}

// A date the picture refuses is told and stays for correcting; the date key T then gives today in
// its place, also when the date held before was today.
TEST_P(AdjustmentKeys, ADateKeyReplacesARefusedDate) {
  const std::string today =
      core::Clip(ui::FormatValue(core::Value(std::int64_t{core::Today().value}), "@d1"));
  driver_.In("UpdateINAdjust")
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_T))
      .Do(
          [this](Window& w) {
            auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?TransactionDate")));
            ASSERT_NE(line, nullptr);
            line->selectAll();
            QTest::keyClicks(line, "13/45/25");
            QTest::keyClick(line, Qt::Key_Tab);
          },
          "a date that is none, Tab")
      .Answer(1)
      .Do(KeyOnWidget("?TransactionDate", Qt::Key_T))
      .Do([today](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?TransactionDate"))), today); })
      .Do(
          [this, today](Window& w) {
            auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?TransactionDate")));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().trimmed().toStdString(), today);
          },
          "today on the screen")
      .Press("?CANCEL");
  if (GetParam() == 1) driver_.Answer("&Yes");
  driver_.ExpectClose(2);
  pd::GLO.CONFIRMCANCEL = 1;
  pd::GLOBALREQUEST = 1;
  Form()();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_FALSE(driver_.messages().empty());
  EXPECT_EQ(driver_.messages().front().request.title, "Invalid Entry");
}

// The number pad's 5, 6 and decimal point on "Offset Type" choose "Job", "GL Account" and
// "Equipment", and the offset's entries follow.
TEST_P(AdjustmentKeys, TheNumberPadChoosesTheOffsetType) {
  auto type = [](const char* expected, const char* shown) {
    return [expected, shown](Window& w) {
      EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?INTD:ValueType")))), expected);
      EXPECT_TRUE(w.IsVisible(w.Id(shown))) << shown;
    };
  };
  driver_.In("UpdateINAdjust")
      .Do(KeyOnWidget("?INTD:ValueType", Qt::Key_5, Qt::KeypadModifier))
      .Do(type("Job", "?INTD:JobID"))
      .Do(KeyOnWidget("?INTD:ValueType", Qt::Key_Period, Qt::KeypadModifier))
      .Do(type("Equipment", "?INTD:EquipmentID"))
      .Do(KeyOnWidget("?INTD:ValueType", Qt::Key_6, Qt::KeypadModifier))
      .Do(type("GL Account", "?INTD:Account"))
      .Press("?CANCEL")
      .ExpectClose(2);
  pd::GLOBALREQUEST = 1;
  Form()();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// An item id typed in another case finds its item and takes the id as the item file holds it; an id
// matching exactly is taken as typed; one that several items match but for case opens the item
// lookup and stays as typed. OK stores the line with the id as filed. The form is the list's Insert.
TEST_P(AdjustmentKeys, AnItemIdTypedInAnotherCaseFindsItsItem) {
  AddItem("audit-b01", false, "MAIN", "A1");
  AddItem("AUDIT-B02", false, "MAIN", "A1");
  AddItem("box", false, "MAIN", "A1");
  AddItem("BOX", false, "MAIN", "A1");
  AddInventoryAccount();
  struct Typing {
    const char* typed;
    const char* taken;  // nullptr: the lookup opens
  };
  const Typing typings[] = {
      {"audit-b01", "audit-b01"}, {"Audit-b02", "AUDIT-B02"}, {"box", "box"}, {"BOX", "BOX"},
      {"Box", nullptr},           {"AUDIT-B01", "audit-b01"}};
  auto typeItem = [this](const char* text) {
    return [this, text](Window& w) {
      auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?INTD:ItemID")));
      ASSERT_NE(line, nullptr);
      line->selectAll();
      QTest::keyClicks(line, text);
      QTest::keyClick(line, Qt::Key_Tab);
    };
  };
  driver_.In("BrowseINAdjust").Press("?INSERT");
  for (const Typing& t : typings) {
    driver_.In("UpdateINAdjust").Do(typeItem(t.typed), std::string(t.typed) + ", Tab");
    if (t.taken != nullptr) {
      driver_.Do(Shows("?INTD:ItemID", t.taken), std::string("taken as ") + t.taken);
    } else {
      driver_.In("BrowseINMaster").Press("?Close").ExpectClose(2);
      driver_.In("UpdateINAdjust").Do(Shows("?INTD:ItemID", t.typed), "left as typed");
    }
  }
  driver_.In("UpdateINAdjust")
      .Type("?INTD:Quantity", "2")
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINAdjust").Press("?CANCEL").ExpectClose(2);  // the next new adjustment
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  pd::GLO.CONFIRMCANCEL = 0;
  pd::GLOBALREQUEST = 0;
  (GetParam() == 0 ? &BrowseINAdjust : &BrowseINAdjustB)();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  domain::TicketFiles files(*domain::AllTicketSets()[GetParam()]);
  const std::vector<domain::AdjustmentRow> rows = domain::UnpostedAdjustments(files);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].line.has_value());
  EXPECT_EQ(rows[0].line->ItemID.str(), "audit-b01");
  ExpectInvariant();
}

// With the confirm-cancel option on, Cancel of the second set's form asks first (No keeps it open);
// the first set's form closes without asking.
TEST_P(AdjustmentKeys, CancelAsksFirstOnTheSecondSetsForm) {
  pd::GLO.CONFIRMCANCEL = 1;
  const bool asks = GetParam() == 1;
  driver_.In("UpdateINAdjust").Press("?CANCEL");
  if (asks) driver_.Answer("&No").Press("?CANCEL").Answer("&Yes");
  driver_.ExpectClose(2);
  pd::GLOBALREQUEST = 1;
  Form()();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), asks ? 2u : 0u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.title, "Confirm Cancel");
}

}  // namespace
}  // namespace plr::in::testing
