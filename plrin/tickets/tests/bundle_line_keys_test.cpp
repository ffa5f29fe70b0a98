// The ticket line form of a bundle with real Qt key and mouse events on the widgets the renderer
// shows: the source group shows with the bundle's default source, the line commits the bundle's
// components (never the bundle) at that location, a bundle without components is refused with a
// message naming it, and a line short of its components asks for each at its place. Both ticket
// file sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "platform/ui/qt/qt_renderer.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class BundleLineKeys : public TicketSetWindowsTest {
 protected:
  void SetUp() override {
    testlib::QtApplication();
    TicketWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    SetSystem(0, 1);
    AddItem("WIRE", false, "MAIN", "B2");
    AddItem("BOX", false, "WEST", "C1");
    AddStock("WIRE", "MAIN", "B2", "50");
    AddStock("BOX", "WEST", "C1", "50");
    AddBundle("KIT", "MAIN", "A1");
    AddBundle("EMPTY", "MAIN", "A1");
    AddStock("KIT", "MAIN", "A1", "5");
    AddComponent("KIT", "WIRE", 2);
    AddComponent("KIT", "BOX", 1);
    // The ticket's lines go to EAST by default.
    const std::uint32_t ticket = AddTicket(Set(), 7);
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    files.header().DefaultType = "Location";
    files.header().DefaultLocTo = "EAST";
    files.header().DefaultLocFrom = "MAIN";
    ASSERT_EQ(files.Headers().TryUpdate(), data::Status::kOk);
    tickets::HeaderBuffer(Set()) = files.header();
    ticket_ = ticket;
    renderer_.SetShowWindows(true);
    driver_.SetObserver(&renderer_);
  }

  // The window on screen and active, so the keyboard focus moves as it does for a user.
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A click into an entry, then what is typed over its text, then Tab.
  std::function<void(Window&)> TypeInto(const char* equate, const char* text) {
    return [this, equate, text](Window& w) {
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      ASSERT_NE(widget, nullptr) << equate;
      if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->lineEdit() != nullptr) {
        widget = combo->lineEdit();
      }
      QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focused, text);
      QTest::keyClick(focused, Qt::Key_Tab);
    };
  }
  // A click on a button.
  std::function<void(Window&)> Click(const char* equate) {
    return [this, equate](Window& w) {
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      ASSERT_NE(widget, nullptr) << equate;
      QTest::mouseClick(widget, Qt::LeftButton);
    };
  }

  std::uint32_t ticket_ = 0;
  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

INSTANTIATE_TEST_SUITE_P(BothSets, BundleLineKeys, ::testing::Values(0, 1), SetName);

TEST_P(BundleLineKeys, ABundleLineCommitsItsComponentsAndAnEmptyBundleIsRefused) {
  driver_.In("UpdateINTkDet")
      .Do(Activate())
      .Do(TypeInto("?INTD:ItemID", "kit"))
      .Do([this](Window& w) {
        // A bundle line has its source like any line, the bundle's default one to begin with.
        EXPECT_TRUE(w.IsVisible(w.Id("?SourceGroup")));
        EXPECT_TRUE(w.IsVisible(w.Id("?BundleMovePrompt")));
        for (const char* equate : {"?INTD:LocationFrom", "?INTD:BinFrom", "?LookupLocationFrom"}) {
          QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
          ASSERT_NE(widget, nullptr) << equate;
          EXPECT_TRUE(widget->isVisible()) << equate;
        }
        auto text = [&](const char* equate) {
          auto* edit = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id(equate)));
          return edit == nullptr ? std::string("?") : edit->text().toStdString();
        };
        EXPECT_EQ(text("?INTD:LocationFrom"), "MAIN");
        EXPECT_EQ(text("?INTD:BinFrom"), "A1");
      })
      .Do(TypeInto("?INTD:Quantity", "3"))
      .Do(TypeInto("?INTD:BinTo", "b1"))
      .Do(Click("?OK"))
      .Answer("&Yes")  // no BOX where the line takes it
      .ExpectClose(1);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // WIRE's default location is the line's: its own area. BOX's is WEST: the line's area, on a row
  // made to carry it.
  EXPECT_EQ(Committed("WIRE", "MAIN", "B2"), Decimal(6));
  EXPECT_EQ(Committed("BOX", "MAIN", "A1"), Decimal(3));
  EXPECT_EQ(Committed("BOX", "WEST", "C1"), Decimal(0));
  EXPECT_EQ(Committed("KIT", "MAIN", "A1"), Decimal(0));
  ASSERT_EQ(Lines(Set(), ticket_).size(), 1u);
  EXPECT_EQ(Lines(Set(), ticket_)[0].ItemID.str(), "KIT");
  EXPECT_EQ(Lines(Set(), ticket_)[0].LocationFrom.str(), "MAIN");
  EXPECT_EQ(Lines(Set(), ticket_)[0].BinFrom.str(), "A1");
  ExpectInvariant();

  // Changed to come from WEST, typed into the source: both components then leave from WEST, BOX
  // at its own area, WIRE at the line's.
  tickets::SetLineBuffer(Set(), Lines(Set(), ticket_)[0]);
  driver_.In("UpdateINTkDet")
      .Do(Activate())
      .Do(TypeInto("?INTD:LocationFrom", "west"))
      .Do(TypeInto("?INTD:BinFrom", "b1"))
      .Do(Click("?OK"))
      .Answer("&Yes")  // no WIRE in WEST
      .ExpectClose(1);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kChange), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Committed("WIRE", "WEST", "B1"), Decimal(6));
  EXPECT_EQ(Committed("BOX", "WEST", "C1"), Decimal(3));
  EXPECT_EQ(Committed("WIRE", "MAIN", "B2"), Decimal(0));
  EXPECT_EQ(Committed("BOX", "MAIN", "A1"), Decimal(0));
  ExpectInvariant();

  driver_.In("UpdateINTkDet")
      .Do(Activate())
      .Do(TypeInto("?INTD:ItemID", "empty"))
      .Do(TypeInto("?INTD:Quantity", "1"))
      .Do(TypeInto("?INTD:BinTo", "b1"))
      .Do(Click("?OK"))
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 3u);
  EXPECT_EQ(driver_.messages()[2].request.title, domain::kBundleFaultTitle);
  EXPECT_EQ(driver_.messages()[2].request.text,
            "Bundle EMPTY has no components, so a line of it would move nothing.");
  EXPECT_EQ(Lines(Set(), ticket_).size(), 1u);
  EXPECT_EQ(Committed("WIRE", "WEST", "B1"), Decimal(6));
  ExpectInvariant();
}

// A bundle line for more than the places of its components hold asks at OK, for each component
// short at the place it is taken from, the availability question naming the component and that
// place. No keeps the form open with nothing stored; Yes to each stores the line.
TEST_P(BundleLineKeys, ABundleLineShortOfItsComponentsAsksForEachAtItsPlace) {
  driver_.In("UpdateINTkDet")
      .Do(Activate())
      .Do(TypeInto("?INTD:ItemID", "kit"))
      .Do(TypeInto("?INTD:Quantity", "30"))
      .Do(TypeInto("?INTD:BinTo", "b1"))
      .Do(Click("?OK"))
      .Answer("&Yes")
      .Answer("&No")
      .Do([this](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:ItemID"))), "KIT");
        EXPECT_TRUE(Lines(Set(), ticket_).empty());
        EXPECT_EQ(Committed("WIRE", "MAIN", "B2"), Decimal(0));
      })
      .Do(Click("?OK"))
      .Answer("&Yes")
      .Answer("&Yes")
      .ExpectClose(1);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::string wire =
      "You have entered a quantity of 30 of bundle KIT, |which takes 60 of component WIRE, |but area B2 in "
      "location MAIN|shows an available quantity of 50.|Picking from this area will result in|a NEGATIVE "
      "QUANTITY at this area!||Are you CERTAIN you wish to pick from|this location and area?";
  const std::string box =
      "You have entered a quantity of 30 of bundle KIT, |which takes 30 of component BOX, |but area A1 in "
      "location MAIN|shows an available quantity of 0.|Picking from this area will result in|a NEGATIVE "
      "QUANTITY at this area!||Are you CERTAIN you wish to pick from|this location and area?";
  ASSERT_EQ(driver_.messages().size(), 4u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.title, "Confirm Selection");
  EXPECT_EQ(driver_.messages()[0].request.text, box);
  EXPECT_EQ(driver_.messages()[1].request.text, wire);
  EXPECT_EQ(driver_.messages()[2].request.text, box);
  EXPECT_EQ(driver_.messages()[3].request.text, wire);
  ASSERT_EQ(Lines(Set(), ticket_).size(), 1u);
  EXPECT_EQ(Committed("WIRE", "MAIN", "B2"), Decimal(60));
  EXPECT_EQ(Committed("BOX", "MAIN", "A1"), Decimal(30));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
