// The ticket form, the line forms and the assembly form with real key and mouse events on the
// widgets the Qt renderer shows: Insert and Alt+I in the lines list add a line (the list reached by
// Tab from the header, and clicked with a line in it), Tab after a serialized item's id typed at
// speed goes on to the next entry, the next line after F10 in a serial box starts in its item, a new
// ticket's offered number is typed over, Print then OK opens the next new ticket, three assemblies
// against one serialized component are refused and the count typed down takes it along, and a date
// key after a date the picture refused replaces it; F2 and F10 pressed while a completion list shows
// reach the line forms. Both ticket file sets.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/domain/batches/ticket_files.h"
#include "plrin/frame/library.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/globals.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

class TicketKeys : public TicketSetWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    AddItem("BOLT", false, "MAIN", "A1");
    AddStock("BOLT", "MAIN", "A1", "100");
    AddLayer("BOLT", "MAIN", "A1", "100", 2.0);
    AddItem("DRILL", true, "MAIN", "A1");
    AddStock("DRILL", "MAIN", "A1", "2");
    AddLayer("DRILL", "MAIN", "A1", "1", 80.0, "SN-1");
    AddLayer("DRILL", "MAIN", "A1", "1", 80.0, "SN-2");
    driver_.SetObserver(&renderer_);
  }

  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A key on whatever has the keyboard focus.
  static std::function<void(Window&)> Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [key, modifiers](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, key, modifiers);
    };
  }
  // Text typed at once into whatever has the focus, then a key.
  static std::function<void(Window&)> Typed(const char* text, Qt::Key then = Qt::Key_unknown) {
    return [text, then](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClicks(focused, text);
      if (then != Qt::Key_unknown) QTest::keyClick(focused, then);
    };
  }
  std::function<void(Window&)> ClickInto(const char* equate) {
    return [this, equate](Window& w) {
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      ASSERT_NE(widget, nullptr) << equate;
      if (auto* list = qobject_cast<QTableView*>(widget)) {
        ASSERT_GT(list->model()->rowCount(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 2)).center());
        return;
      }
      QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
    };
  }
  // The model's focus and the widget with the keyboard focus are the control's.
  std::function<void(Window&)> FocusIs(const char* equate) {
    return [this, equate](Window& w) {
      ASSERT_NE(w.focus(), 0);
      EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      ASSERT_NE(widget, nullptr);
      EXPECT_TRUE(widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget())) << equate;
    };
  }
  // The entry's widget shows `text`, all of it selected (typing replaces it).
  std::function<void(Window&)> ShowsSelected(const char* equate, std::string text) {
    return [this, equate, text](Window& w) {
      auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id(equate)));
      ASSERT_NE(line, nullptr) << equate;
      EXPECT_EQ(line->text().trimmed().toStdString(), text) << equate;
      EXPECT_EQ(line->selectedText().trimmed().toStdString(), text) << equate;
    };
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

INSTANTIATE_TEST_SUITE_P(BothSets, TicketKeys, ::testing::Values(0, 1), SetName);

// A new ticket: the description typed, then Tab after Tab through the header until the lines list
// has the focus; Insert there opens the line form for a new line. Back in the ticket with the line
// in the list, a click on it and Alt+I open the line form again. The ticket is stored with its line.
TEST_P(TicketKeys, InsertAndAltIInTheLinesListAddALine) {
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do(ClickInto("?INT:Description"), "click into the description")
      .Do(Typed("Job site"), "the description");
  for (int i = 0; i < 30; ++i) {
    driver_.Do(
        [](Window& w) {
          if (w.Ctl(w.focus()).equate == "?LIST") return;
          QWidget* focused = QApplication::focusWidget();
          ASSERT_NE(focused, nullptr);
          QTest::keyClick(focused, Qt::Key_Tab);
        },
        "Tab until the lines list");
  }
  driver_.Do(FocusIs("?LIST"), "the lines list has the focus").Do(Key(Qt::Key_Insert), "Insert");
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:Quantity", "5")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 1); }, "the line listed")
      .Do(ClickInto("?LIST"), "click the line")
      .Do(FocusIs("?LIST"), "the lines list has the focus")
      .Do(Key(Qt::Key_I, Qt::AltModifier), "Alt+I");
  driver_.In("UpdateINTkDet").Press("?CANCEL").ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?OK").ExpectClose(1);
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::vector<std::string> opened = driver_.opened();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "UpdateINTkDet"), 2);
  std::vector<domain::TicketLine> lines;
  {
    domain::TicketFiles files(Set());
    data::FileManager& headers = files.Headers();
    ASSERT_EQ(headers.SetFileOrder(), data::Status::kOk);
    ASSERT_EQ(headers.TryNext(), data::Status::kOk);
    lines = files.LinesOfTicket(files.header().TicketID);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ItemID.str(), "BOLT");
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(5));
  ExpectInvariant();
}

// A serialized item's id typed at speed and Tab: the quantity (one unit) is disabled as the id is
// taken, and the focus goes on to the source location, showing the item's default there selected;
// what is typed next goes into it, not onto the end of the item id.
TEST_P(TicketKeys, TabAfterASerializedItemGoesOnToTheNextEntry) {
  driver_.In("UpdateINTkDet")
      .Do(Activate(), "activate")
      .Do(ClickInto("?INTD:ItemID"), "click into the item id")
      .Do(Typed("drill", Qt::Key_Tab), "drill, Tab")
      .Do(FocusIs("?INTD:LocationFrom"), "on to the location")
      .Do(ShowsSelected("?INTD:LocationFrom", "MAIN"), "the default location selected")
      .Do(Typed("EAST"), "EAST typed")
      .Do(Shows("?INTD:ItemID", "DRILL"), "the item id as typed")
      .Do([](Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?INTD:Quantity"))); }, "the quantity disabled")
      .Do(Key(Qt::Key_Tab), "Tab")
      .Do(Shows("?INTD:LocationFrom", "EAST"), "the location typed")
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(LineProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

// A serialized line saved with F10 from its serial box, on a batch whose forms insert repetitively:
// the next new line starts in the item id, so an item, Tab and a quantity typed at once go into
// the item and the quantity.
TEST_P(TicketKeys, TheNextLineAfterF10InTheSerialBoxStartsInTheItemId) {
  pd::INB.ReInsert = 1;
  const std::uint32_t ticket = AddTicket(Set(), 7);
  {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    tickets::HeaderBuffer(Set()) = files.header();
  }
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "DRILL")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Do(Activate(), "activate")
      .Do(ClickInto("?LOC:SerialNumber"), "click into the serial")
      .Do(Typed("SN-1", Qt::Key_F10), "SN-1, F10")
      .Do(FocusIs("?INTD:ItemID"), "the next line starts in the item id")
      .Do(
          [](Window&) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            testlib::TypeAtSpeed(focused->window(), "bolt\t3\t");
          },
          "bolt, Tab, 3, Tab at speed")
      .Do(Shows("?INTD:ItemID", "BOLT"), "the item")
      .Do(Shows("?INTD:Quantity", "3.0000"), "the quantity")
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(LineProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::vector<domain::TicketLine> lines = Lines(Set(), ticket);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ItemID.str(), "DRILL");
  EXPECT_NE(lines[0].SerialID, 0u);
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(1));
  ExpectInvariant();
}

// A new ticket's offered number has the focus as the form opens, selected: the number typed
// replaces it.
TEST_P(TicketKeys, ANewTicketsOfferedNumberIsSelected) {
  SetSystem(1, 1341);
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do(FocusIs("?INT:TicketNumber"), "the number has the focus")
      .Do(ShowsSelected("?INT:TicketNumber", "1341"), "the offered number selected")
      .Do(
          [](Window&) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            testlib::TypeAtSpeed(focused->window(), "77\t");
          },
          "77, Tab at speed")
      .Do(Shows("?INT:TicketNumber", "77"), "the number typed")
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Print, then OK, on a new ticket of a batch that enters tickets repetitively: Print stores the
// ticket, and OK then opens the next new ticket, offered the next number.
TEST_P(TicketKeys, PrintThenOkOnANewTicketOpensTheNextTicket) {
  pd::INB.ReInsert = 1;
  pd::GLO.PRINTPREVIEW = 0;
  SetSystem(1, 100);
  driver_.In("UpdateINTicket").Do(Activate(), "activate").Do(ClickInto("?INSERTDETAIL"), "Add");
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:Quantity", "5")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Do(Activate(), "activate").Do(ClickInto("?PRINT"), "Print");
  driver_.In("ReportProgress").Timer();
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do(ClickInto("?OK"), "OK")
      .Do(Shows("?INT:TicketNumber", "101"), "the next ticket's number")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 0); }, "no lines")
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::vector<std::uint32_t> ids = batches::UnpostedTicketIds(Set(), 7);
  ASSERT_EQ(ids.size(), 1u);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ids[0]), data::Status::kOk);
  EXPECT_EQ(files.header().TicketNumber.str(), "100");
  EXPECT_EQ(Lines(Set(), ids[0]).size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(5));
  ExpectInvariant();
}

// Three assemblies against one serialized component: the component line, added through its own
// window (quantity with 2 places, "Serial #", no source caption), takes three drills, and the
// assembly form's OK refuses it with "Serial Quantity Warning", saving nothing of the assembly.
TEST_P(TicketKeys, ThreeAssembliesAgainstOneSerializedComponentAreRefused) {
  AddItem("KIT");
  const std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  const std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "3");
  {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    tickets::HeaderBuffer(Set()) = files.header();
    ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
    tickets::AssemblyBuffer(Set()) = files.assembly();
  }
  driver_.In("UpdateINAsHd").Do(Activate(), "activate").Do(ClickInto("?InsertComponent"), "Add");
  driver_.In("UpdateINTkDetA")
      .Do(Activate(), "activate")
      .Do(
          [this](Window& w) {
            auto* quantity = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?INTD:Quantity")));
            ASSERT_NE(quantity, nullptr);
            EXPECT_EQ(quantity->text().trimmed().toStdString(), "1.00");
            EXPECT_EQ(w.Find("?SourceGroup"), 0);
            EXPECT_EQ(w.Find("?DestinationGroup"), 0);
          },
          "the component window")
      .Do(ClickInto("?INTD:ItemID"), "click into the item id")
      .Do(Typed("drill", Qt::Key_Tab), "drill, Tab")
      .Do(
          [this](Window& w) {
            EXPECT_EQ(w.Ctl(w.Id("?SerialPrompt")).text, "&Serial #:");
            QWidget* serial = renderer_.ControlWidget(w, w.Id("?LOC:SerialNumber"));
            ASSERT_NE(serial, nullptr);
            EXPECT_TRUE(serial->isVisible());
          },
          "the serial shows")
      .Do(ClickInto("?LOC:SerialNumber"), "click into the serial")
      .Do(Typed("SN-1"), "SN-1")
      .Do(ClickInto("?OK"), "OK")
      .ExpectClose(1);
  driver_.In("UpdateINAsHd")
      .Do(Activate(), "activate")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).list->Row(0).cells[3].text, "3.00"); },
          "three drills listed")
      .Do(ClickInto("?OK"), "OK")
      .Answer("&Yes")  // three drills where two are
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kChange), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Confirm Selection");
  EXPECT_EQ(driver_.messages()[1].request.title, "Serial Quantity Warning");
  domain::TicketFiles files(Set());
  const std::vector<domain::TicketLine> lines = files.LinesOfAssembly(kit);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ExtQuantity, core::Decimal(3));
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(3));
  ExpectInvariant();
}

// The way out of "Serial Quantity Warning": a new assembly of a kit (two bolts each) entered, its
// count typed up to three, and a serialized component added through its window (three drills) is
// refused; the count typed back to one takes every component with it, the serialized one too (one
// drill), and OK saves the assembly with its components' quantities and commitments.
TEST_P(TicketKeys, TheSerializedComponentFollowsTheAssemblyCount) {
  AddItem("KIT", false, "MAIN", "A1");
  AddComponent("KIT", "BOLT", 2);
  const std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    tickets::HeaderBuffer(Set()) = files.header();
    tickets::AssemblyBuffer(Set()) = {};
  }
  // The extended quantity listed for a component item.
  auto listed = [](Window& w, const std::string& item) {
    const ui::ListData* list = w.Ctl(w.Id("?ComponentList")).list;
    for (int r = 0; r < list->RowCount(); ++r) {
      if (core::Clip(list->Row(r).cells[0].text) == item) return core::Clip(list->Row(r).cells[3].text);
    }
    return std::string("(not listed)");
  };
  // The assembly count typed over, then Tab.
  auto count = [this](const char* n) {
    return [this, n](Window& w) {
      QWidget* quantity = renderer_.ControlWidget(w, w.Id("?INAH:Quantity"));
      ASSERT_NE(quantity, nullptr);
      QTest::mouseClick(quantity, Qt::LeftButton, {}, QPoint(4, quantity->height() / 2));
      QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(quantity, n);
      QTest::keyClick(quantity, Qt::Key_Tab);
    };
  };
  driver_.In("UpdateINAsHd")
      .Do(Activate(), "activate")
      .Do(ClickInto("?INAH:ItemID"), "click into the item id")
      .Do(Typed("kit", Qt::Key_Tab), "kit, Tab")
      .Do([&](Window& w) { EXPECT_EQ(listed(w, "BOLT"), "2.00"); }, "two bolts")
      .Do(count("3"), "3 assemblies")
      .Do([&](Window& w) { EXPECT_EQ(listed(w, "BOLT"), "6.00"); }, "six bolts")
      .Do(ClickInto("?InsertComponent"), "Add");
  driver_.In("UpdateINTkDetA")
      .Do(Activate(), "activate")
      .Do(ClickInto("?INTD:ItemID"), "click into the item id")
      .Do(Typed("drill", Qt::Key_Tab), "drill, Tab")
      .Do(ClickInto("?LOC:SerialNumber"), "click into the serial")
      .Do(Typed("SN-1"), "SN-1")
      .Do(ClickInto("?OK"), "OK")
      .ExpectClose(1);
  driver_.In("UpdateINAsHd")
      .Do(Activate(), "activate")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(listed(w, "BOLT"), "6.00");
            EXPECT_EQ(listed(w, "DRILL"), "3.00");
          },
          "six bolts, three drills")
      .Do(ClickInto("?OK"), "OK")
      .Answer("&Yes")  // three drills where two are
      .Answer("&OK")   // Serial Quantity Warning
      .Do(count("1"), "1 assembly")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(listed(w, "BOLT"), "2.00");
            EXPECT_EQ(listed(w, "DRILL"), "1.00");
          },
          "two bolts, one drill")
      .Do(ClickInto("?OK"), "OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[1].request.title, "Serial Quantity Warning");
  domain::TicketFiles files(Set());
  const std::vector<domain::AssemblyHeader> assemblies = files.AssembliesOf(ticket);
  ASSERT_EQ(assemblies.size(), 1u);
  EXPECT_EQ(core::Decimal(assemblies[0].Quantity), core::Decimal(1));
  const std::vector<domain::TicketLine> lines = files.LinesOfAssembly(assemblies[0].RecordID);
  ASSERT_EQ(lines.size(), 2u);
  for (const domain::TicketLine& l : lines) {
    EXPECT_EQ(core::Decimal(l.ExtQuantity), core::Decimal(l.ItemID.str() == "BOLT" ? 2 : 1))
        << l.ItemID.str();
  }
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(2));
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(1));
  ExpectInvariant();
}

// An item id typed in another case on the line, component line and assembly forms finds its item
// and takes the id as the item file holds it; an id matching exactly is taken as typed; an id that
// several items match but for case opens the item lookup.
TEST_P(TicketKeys, AnItemIdTypedInAnotherCaseFindsItsItem) {
  AddItem("audit-b01", false, "MAIN", "A1");
  AddItem("AUDIT-B02", false, "MAIN", "A1");
  AddItem("BOX", false, "MAIN", "A1");
  AddItem("box", false, "MAIN", "A1");
  AddItem("KIT", false, "MAIN", "A1");
  struct Typing {
    const char* typed;
    const char* taken;  // nullptr: the lookup opens
  };
  const Typing typings[] = {{"audit-b01", "audit-b01"},
                            {"AUDIT-B01", "audit-b01"},
                            {"Audit-b02", "AUDIT-B02"},
                            {"box", "box"},
                            {"BOX", "BOX"},
                            {"Box", nullptr}};
  enum Form { kLine, kComponent, kAssembly };
  for (const Form form : {kLine, kComponent, kAssembly}) {
    SCOPED_TRACE(form == kLine ? "line form" : form == kComponent ? "component line form" : "assembly form");
    const std::uint32_t ticket = AddTicket(Set(), 7, false, form == kLine ? "T" : "A");
    {
      domain::TicketFiles files(Set());
      ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
      tickets::HeaderBuffer(Set()) = files.header();
      tickets::AssemblyBuffer(Set()) = {};
      if (form == kComponent) {
        const std::uint32_t assembly = StoreAssembly(Set(), ticket, "KIT", "2");
        ASSERT_EQ(files.FetchAssembly(assembly), data::Status::kOk);
        tickets::AssemblyBuffer(Set()) = files.assembly();
      }
    }
    const char* window = form == kLine        ? "UpdateINTkDet"
                         : form == kComponent ? "UpdateINTkDetA"
                                              : "UpdateINAsHd";
    const char* entry = form == kAssembly ? "?INAH:ItemID" : "?INTD:ItemID";
    driver_.In(window).Do(Activate(), "activate");
    for (const Typing& t : typings) {
      driver_.In(window)
          .Do(ClickInto(entry), "click into the item id")
          .Do(Key(Qt::Key_A, Qt::ControlModifier), "Ctrl+A")
          .Do(Typed(t.typed, Qt::Key_Tab), std::string(t.typed) + ", Tab");
      if (t.taken != nullptr) {
        driver_.Do(Shows(entry, t.taken), std::string("taken as ") + t.taken);
      } else {
        driver_.In("BrowseINMaster").Press("?Close").ExpectClose(2);
        driver_.In(window).Do(Shows(entry, t.typed), "left as typed");
      }
    }
    driver_.In(window).Press("?CANCEL").ExpectClose(2);
    Call(form == kLine        ? LineProcedure()
         : form == kComponent ? ComponentProcedure()
                              : AssemblyProcedure(),
         ui::request::kInsert);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  ExpectInvariant();
}

// A date the picture refuses is told (Invalid Entry) and stays for correcting; the date key T then
// gives today in its place, also when today is the date the field held before.
TEST_P(TicketKeys, ADateKeyReplacesARefusedDate) {
  const std::string today =
      core::Clip(ui::FormatValue(core::Value(std::int64_t{core::Today().value}), "@d1"));
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do(ClickInto("?INT:Date"), "click into the date")
      .Do(Key(Qt::Key_A, Qt::ControlModifier), "Ctrl+A")
      .Do(Typed("13/45/25", Qt::Key_Tab), "a date that is none, Tab")
      .Answer(1)
      .Do(FocusIs("?INT:Date"), "the date keeps the focus")
      .Do(Key(Qt::Key_T), "T")
      .Do(Shows("?INT:Date", today), "today in the model")
      .Do(
          [this, today](Window& w) {
            auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?INT:Date")));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().trimmed().toStdString(), today);
          },
          "today on the screen")
      .Do(Key(Qt::Key_Tab), "Tab")
      .Press("?CANCEL");
  if (!First()) driver_.Answer("&Yes");
  driver_.ExpectClose(2);
  pd::GLO.CONFIRMCANCEL = 1;
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_FALSE(driver_.messages().empty());
  EXPECT_EQ(driver_.messages().front().request.title, "Invalid Entry");
  EXPECT_EQ(driver_.messages().size(), First() ? 1u : 2u);  // the second set asks before cancelling
}

// F2 and F10 pressed while an entry's completion list shows (the library's auto entry offers what was
// typed there before), as the window system gives them: to the window, which hands them to the open
// list. F2 in the item id opens the item lookup, F10 in the area presses OK and the line is stored
// with the area; the list closes. The line form and the component line form.
TEST_P(TicketKeys, F2AndF10WhileACompletionListShowsReachTheForm) {
  kits::AutoEntry& kit = LibraryAutoEntry();
  const std::filesystem::path previousFile = kit.DataFile();
  const bool previousStatus = kit.Status();
  ASSERT_TRUE(kit.InitGlobals(AutoEntryDataFile(folder()))) << kit.ErrorText();
  kit.SetStatus(true);
  for (const char* section : {"UpdateINTkDet", "UpdateINTkDetB", "UpdateINTkDetA", "UpdateINTkDetBA"}) {
    for (const auto& [control, value] : {std::pair{"?INTD:ItemID", "BOX-NM-1G"},
                                         std::pair{"?INTD:BinTo", "B1"}, std::pair{"?INTD:BinFrom", "A1"}}) {
      ASSERT_TRUE(kit.Remember(section, control, value));
    }
  }
  AddItem("KIT");
  struct Case {
    const char* name;
    bool component;
    const char* entry;
    const char* typed;
    Qt::Key key;
  };
  const Case cases[] = {{"line form, F2", false, "?INTD:ItemID", "box", Qt::Key_F2},
                        {"line form, F10", false, "?INTD:BinTo", "b1", Qt::Key_F10},
                        {"component line form, F2", true, "?INTD:ItemID", "box", Qt::Key_F2},
                        {"component line form, F10", true, "?INTD:BinFrom", "a1", Qt::Key_F10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t ticket = AddTicket(Set(), 7, false, c.component ? "A" : "T");
    std::uint32_t assembly = 0;
    {
      domain::TicketFiles files(Set());
      ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
      tickets::HeaderBuffer(Set()) = files.header();
      if (c.component) {
        assembly = StoreAssembly(Set(), ticket, "KIT", "2");
        ASSERT_EQ(files.FetchAssembly(assembly), data::Status::kOk);
        tickets::AssemblyBuffer(Set()) = files.assembly();
      }
    }
    const char* window = c.component ? "UpdateINTkDetA" : "UpdateINTkDet";
    const bool f10 = c.key == Qt::Key_F10;
    driver_.In(window);
    if (f10) {
      driver_.Type("?INTD:ItemID", "BOLT");
      if (c.component) {
        driver_.Type("?INTD:LocationFrom", "MAIN");
      } else {
        driver_.Type("?INTD:Quantity", "5").Type("?INTD:LocationTo", "EAST");
      }
    }
    driver_.Do(Activate(), "activate")
        .Do(ClickInto(c.entry), "click into the entry")
        .Do(testlib::TypeShowingCompletions(renderer_, c.entry, c.typed), "typed: the completion list shows")
        .Do([&](Window& w) { QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), c.key); }, "the key");
    if (f10) {
      driver_.ExpectClose(1);
    } else {
      driver_.In("BrowseINMaster").Press("?Close").ExpectClose(2);
      driver_.In(window)
          .Do(testlib::CompletionListClosed(renderer_, c.entry), "the list closed")
          .Press("?CANCEL")
          .ExpectClose(2);
    }
    Call(c.component ? ComponentProcedure() : LineProcedure(), ui::request::kInsert);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    if (f10) {
      domain::TicketFiles files(Set());
      const std::vector<domain::TicketLine> lines =
          c.component ? files.LinesOfAssembly(assembly) : Lines(Set(), ticket);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(core::Clip(c.component ? lines[0].BinFrom.str() : lines[0].BinTo.str()),
                c.component ? "A1" : "B1");
    }
  }
  kit.SetStatus(previousStatus);
  if (previousFile.empty()) {
    kit.CloseWindow();
  } else {
    kit.InitGlobals(previousFile);
  }
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
