// The batch list's Copy, Move and Paste buttons clicked with the mouse on the widgets the Qt renderer
// shows, after a click on a ticket row: Copy then Paste copies the ticket (the source keeps it),
// Move then Paste moves it; the commitments follow. Every click on a row selects it, and a ticket
// dragged onto a batch moves there (copied with Ctrl). A read-only user's Change opens the batch and
// ticket forms to change, where every write clicked is refused. Both ticket file sets.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <memory>

#include <functional>
#include <string>
#include <vector>

#include "platform/report/output.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/posting.h"
#include "testing/memory_output.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in {
void BrowseINBatch();
void BrowseINBatchB();
}  // namespace plr::in

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class BatchTransferClicks : public BatchesTest, public ::testing::WithParamInterface<int> {
 protected:
  const domain::TicketFileSet& Set() const { return *domain::AllTicketSets()[GetParam()]; }

  void SetUp() override {
    BatchesTest::SetUp();
    if (HasFatalFailure()) return;
    driver_.SetObserver(&renderer_);
    AddItem("BOLT");
    AddStock("BOLT", "WH", "A1", "100");
    for (std::uint16_t b = 1; b <= 4; ++b) AddBatch(b);
    ticket_ = AddTicket(Set(), 1);
    AddLine(Set(), ticket_, "BOLT", "WH", "A1", "3");
  }

  // The window shown and active, as the user has it.
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A click on a row (1-based) of a list.
  std::function<void(Window&)> ClickRow(const char* list, int row) {
    return [this, list, row](Window& w) {
      auto* view = qobject_cast<QTableView*>(renderer_.ControlWidget(w, w.Id(list)));
      ASSERT_NE(view, nullptr) << list;
      const QRect cell = view->visualRect(view->model()->index(row - 1, 1));
      ASSERT_TRUE(cell.isValid()) << list << " row " << row;
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    };
  }
  // The left button going down (or up) on a row (1-based) of a list. A hand's click is the two
  // apart: the window handles what the press did before the button comes up.
  std::function<void(Window&)> MouseOnRow(const char* list, int row, bool down) {
    return [this, list, row, down](Window& w) {
      QTableView* view = View(w, list);
      ASSERT_NE(view, nullptr) << list;
      const QRect cell = view->visualRect(view->model()->index(row - 1, 1));
      ASSERT_TRUE(cell.isValid()) << list << " row " << row;
      if (down) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cell.center());
      } else {
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cell.center());
      }
    };
  }
  QTableView* View(Window& w, const char* list) {
    return qobject_cast<QTableView*>(renderer_.ControlWidget(w, w.Id(list)));
  }
  std::function<void(Window&)> ClickButton(const char* button) {
    return [this, button](Window& w) {
      QWidget* widget = renderer_.ControlWidget(w, w.Id(button));
      ASSERT_NE(widget, nullptr) << button;
      QTest::mouseClick(widget, Qt::LeftButton);
    };
  }

  void Open() {
    pd::GLOBALREQUEST = 0;
    (GetParam() == 0 ? BrowseINBatch : BrowseINBatchB)();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
  std::uint32_t ticket_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, BatchTransferClicks, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == 0 ? "First" : "Second";
                         });

// Copy + Paste and Move + Paste, each from the ticket row clicked in batch 1 to batch 4 clicked in the
// batch list: a copy leaves the ticket where it was and commits its lines again; a move only changes
// its batch.
TEST_P(BatchTransferClicks, CopyPasteCopiesAndMovePasteMoves) {
  struct Case {
    const char* button;
    std::size_t leftInFirst;
    std::size_t inFourth;
    const char* committed;
  };
  const Case cases[] = {{"?COPYSELECTED", 1, 1, "6"}, {"?MOVESELECTED", 0, 2, "6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    driver_.In(Set().index == 0 ? "BrowseINBatch" : "BrowseINBatchB")
        .Do(Activate(), "activate")
        .Do(ClickRow("?LIST", 1), "click the ticket of batch 1")
        .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.focus()).equate, "?LIST"); }, "the ticket list has the focus")
        .Do(ClickButton(c.button), "click Copy or Move")
        .Do(ClickRow("?BROWSE:1", 4), "click batch 4")
        .Do(ClickButton("?PASTEITEMS"), "click Paste")
        .Do(
            [&](Window& w) {
              // The list shows batch 4 with what it now holds.
              EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), static_cast<int>(c.inFourth));
            },
            "batch 4's tickets")
        .Press("?CLOSE")
        .ExpectClose(1);
    Open();
    EXPECT_EQ(TicketsOf(Set(), 1).size(), c.leftInFirst);
    const std::vector<pd::INTICKETRecord> fourth = TicketsOf(Set(), 4);
    ASSERT_EQ(fourth.size(), c.inFourth);
    for (const pd::INTICKETRecord& t : fourth) {
      EXPECT_EQ(t.TicketNumber.str(), Ticket(Set(), ticket_).TicketNumber.str());
      ASSERT_EQ(LinesOf(Set(), t.TicketID).size(), 1u);
      EXPECT_EQ(static_cast<const Decimal&>(LinesOf(Set(), t.TicketID)[0].ExtQuantity), Decimal(3));
    }
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal::FromString(c.committed));
    ExpectInvariant();
  }
}

// Ten clicks on a batch, each after a click on a ticket, as a hand clicks (the window handles the
// press, which gives the list the focus, before the button comes up): each selects the batch
// clicked, and the ticket list shows its tickets (batch n holds n tickets).
TEST_P(BatchTransferClicks, EveryClickOnABatchAfterAClickOnATicketSelectsIt) {
  for (std::uint16_t b = 2; b <= 4; ++b) {
    for (int t = 0; t < b; ++t) AddTicket(Set(), b);
  }
  ui::ScriptDriver& script =
      driver_.In(Set().index == 0 ? "BrowseINBatch" : "BrowseINBatchB").Do(Activate(), "activate");
  int batch = 1;
  for (int click = 1; click <= 10; ++click) {
    const int target = batch % 4 + 1;
    const std::string n = std::to_string(click);
    script.Do(MouseOnRow("?LIST", 1, true), "press on a ticket " + n)
        .Do(MouseOnRow("?LIST", 1, false), "release on the ticket " + n)
        .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.focus()).equate, "?LIST"); }, "the ticket list has the focus")
        .Do(MouseOnRow("?BROWSE:1", target, true), "press on batch " + std::to_string(target))
        .Do(MouseOnRow("?BROWSE:1", target, false), "release on the batch " + n)
        .Do(
            [this, target, click](Window& w) {
              SCOPED_TRACE("click " + std::to_string(click));
              EXPECT_EQ(w.Ctl(w.Id("?BROWSE:1")).selected, target);
              EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), target);
              EXPECT_EQ(View(w, "?BROWSE:1")->currentIndex().row(), target - 1);
            },
            "the clicked batch is highlighted");
    batch = target;
  }
  script.Press("?CLOSE").ExpectClose(1);
  Open();
}

// A ticket dragged from the ticket list and dropped on a batch, as the window system gives it: the
// button goes down on the ticket and the mouse moves past the start distance, which starts the
// renderer's drag; the drop reaches the batch list's rows with what the drag carries and the keys
// held at the drop. On the highlighted batch nothing happens; with Ctrl the ticket is copied, without
// it moved.
TEST_P(BatchTransferClicks, ATicketDroppedOnABatchMovesOrWithCtrlCopiesThere) {
  struct Case {
    int row;
    Qt::KeyboardModifiers keys;
    Qt::DropAction action;
    std::size_t inFirst;
    std::size_t inFourth;
  };
  const Case cases[] = {{1, Qt::NoModifier, Qt::MoveAction, 1, 0},
                        {4, Qt::ControlModifier, Qt::CopyAction, 1, 1},
                        {4, Qt::NoModifier, Qt::MoveAction, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.keys ? " with Ctrl" : ""));
    auto carried = std::make_shared<QMimeData>();
    QPoint at;
    driver_.In(Set().index == 0 ? "BrowseINBatch" : "BrowseINBatchB")
        .Do(Activate(), "activate")
        .Do(MouseOnRow("?LIST", 1, true), "press on the ticket")
        .Do(
            [&](Window& w) {
              QTableView* tickets = View(w, "?LIST");
              const int before = static_cast<int>(tickets->findChildren<QDrag*>().size());
              at = tickets->visualRect(tickets->model()->index(0, 1)).center();
              const QPoint to = at + QPoint(QApplication::startDragDistance() + 2, 0);
              QTest::mouseMove(tickets->viewport(), at + QPoint(1, 0));
              EXPECT_EQ(static_cast<int>(tickets->findChildren<QDrag*>().size()), before)
                  << "dragged too soon";
              QTest::mouseMove(tickets->viewport(), to);
              const QList<QDrag*> drags = tickets->findChildren<QDrag*>();
              ASSERT_EQ(static_cast<int>(drags.size()), before + 1) << "no drag started";
              const QMimeData* data = drags.back()->mimeData();
              ASSERT_NE(data, nullptr);
              for (const QString& format : data->formats()) carried->setData(format, data->data(format));
              QTest::mouseRelease(tickets->viewport(), Qt::LeftButton, {}, to);
            },
            "move the mouse with the button held")
        .Do(
            [&](Window& w) {
              QTableView* batches = View(w, "?BROWSE:1");
              QWidget* target = batches->viewport();
              const QPoint over = batches->visualRect(batches->model()->index(c.row - 1, 3)).center();
              const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
              QDragEnterEvent enter(over, offered, carried.get(), Qt::LeftButton, c.keys);
              QApplication::sendEvent(target, &enter);
              EXPECT_TRUE(enter.isAccepted());
              QDragMoveEvent move(over, offered, carried.get(), Qt::LeftButton, c.keys);
              QApplication::sendEvent(target, &move);
              EXPECT_TRUE(move.isAccepted());
              EXPECT_EQ(move.dropAction(), c.action);
              QDropEvent drop(over, offered, carried.get(), Qt::NoButton, c.keys);
              QApplication::sendEvent(target, &drop);
              EXPECT_TRUE(drop.isAccepted());
              EXPECT_EQ(drop.dropAction(), c.action);
            },
            "drop on a batch")
        .Do(
            [&](Window& w) {
              // The list stays on the highlighted batch with what it now holds.
              EXPECT_EQ(w.Ctl(w.Id("?BROWSE:1")).selected, 1);
              EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), static_cast<int>(c.inFirst));
            },
            "batch 1's tickets")
        .Press("?CLOSE")
        .ExpectClose(1);
    Open();
    EXPECT_EQ(TicketsOf(Set(), 1).size(), c.inFirst);
    const std::vector<pd::INTICKETRecord> fourth = TicketsOf(Set(), 4);
    ASSERT_EQ(fourth.size(), c.inFourth);
    for (const pd::INTICKETRecord& t : fourth) {
      EXPECT_EQ(t.TicketNumber.str(), Ticket(Set(), ticket_).TicketNumber.str());
      ASSERT_EQ(LinesOf(Set(), t.TicketID).size(), 1u);
    }
    ExpectInvariant();
  }
}

// A read-only user's Change, clicked: the batch form and the ticket form open to change (no claim
// taken), and every write clicked there is refused with "Insufficient Access": the batch form's OK
// (the form stays), and on the ticket form the lines tab's Add and Delete, Generate Purchase
// Orders, the notes tab's Add and Delete and OK. Nothing is written.
TEST_P(BatchTransferClicks, AReadOnlyUsersChangeOpensTheFormsWhereEveryWriteIsRefused) {
  struct ReadOnly {
    ReadOnly() { pd::INREADONLY = 1; }
    ~ReadOnly() { pd::INREADONLY = 0; }
  } readOnly;
  const std::string list = Set().index == 0 ? "BrowseINBatch" : "BrowseINBatchB";
  const pd::INTICKETRecord before = Ticket(Set(), ticket_);
  driver_.In(list)
      .Do(Activate(), "activate")
      .Do(ClickRow("?BROWSE:1", 1), "click batch 1")
      .Do(ClickButton("?CHANGEBATCH"), "click Change (batch)");
  driver_.In("UpdateINBatch")
      .Do(Activate(), "activate")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Changing a Batch"); }, "to change")
      .Do(ClickButton("?OK"), "click OK")
      .Answer("&OK")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Changing a Batch"); }, "the form stays")
      .Do(ClickButton("?CANCEL"), "click Cancel")
      .ExpectClose(2);
  driver_.In(list)
      .Do(Activate(), "activate")
      .Do(ClickRow("?LIST", 1), "click the ticket")
      .Do(ClickButton("?CHANGETICKET"), "click Change (ticket)");
  driver_.In("UpdateINTicket")
      .Do(Activate(), "activate")
      .Do(
          [this](Window& w) {
            EXPECT_EQ(w.title.rfind("Changing a Pick Ticket", 0), 0u) << w.title;
            EXPECT_EQ(Claim(1), "") << "a claim taken";
          },
          "to change, no claim")
      .Do(ClickButton("?INSERTDETAIL"), "click Add (line)")
      .Answer("&OK")
      .Do(ClickButton("?DELETEDETAIL"), "click Delete (line)")
      .Answer("&OK")
      .Do(ClickButton("?GENERATEPO"), "click Generate Purchase Orders")
      .Answer("&OK")
      .Do(
          [this](Window& w) {
            QTabBar* tabs = renderer_.WindowWidget(w)->findChild<QTabBar*>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->tabText(2), "Notes");
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
          },
          "click the Notes tab")
      .Do(ClickButton("?INSERTNOTE"), "click Add (note)")
      .Answer("&OK")
      .Do(ClickButton("?DELETENOTE"), "click Delete (note)")
      .Answer("&OK")
      .Do(ClickButton("?OK"), "click OK")
      .Answer("&OK")
      .Do(ClickButton("?CANCEL"), "click Cancel")
      .ExpectClose(2);
  driver_.In(list).Press("?CLOSE").ExpectClose(1);
  Open();
  ASSERT_EQ(driver_.messages().size(), 7u);
  for (const auto& m : driver_.messages()) {
    EXPECT_EQ(m.request.title, "Insufficient Access");
    EXPECT_EQ(m.request.text, "User ADM has read only privileges|in the Inventory module.");
  }
  EXPECT_EQ(Claim(1), "");
  const pd::INTICKETRecord after = Ticket(Set(), ticket_);
  EXPECT_EQ(after.TicketNumber.str(), before.TicketNumber.str());
  EXPECT_EQ(after.Status, before.Status);
  ASSERT_EQ(LinesOf(Set(), ticket_).size(), 1u);
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(3));
  ExpectInvariant();
}

// "Print Report Directly to Default Printer" from the proof button's right-click menu prints the
// proof listing straight to the printer though the user's preview option is on, and leaves the
// option on; "Preview the Report to Screen" previews it.
TEST_P(BatchTransferClicks, TheProofMenusDirectPrintPrintsWithThePreviewOptionOn) {
  testlib::MemoryOutput out;
  const report::ScopedReportOutput install(out);
  pd::GLO.PRINTPREVIEW = 1;
  const char* list = GetParam() == 0 ? "BrowseINBatch" : "BrowseINBatchB";
  // The mouse's right button on the proof button, as the window system reports it.
  auto rightClick = [this](Window& w) {
    QWidget* button = renderer_.ControlWidget(w, w.Id("?PROOFLIST"));
    ASSERT_NE(button, nullptr);
    const QPoint at(button->width() / 2, button->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &click);
  };
  driver_.In(list).Do(Activate()).Do(rightClick).ChoosePopup(2);
  driver_.In("ReportProgress").Timer();
  driver_.In(list).Do([](Window&) { EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1); }).Do(rightClick).ChoosePopup(1);
  driver_.In("ReportProgress").Timer();
  driver_.In(list).Press("?CLOSE");
  Open();
  ASSERT_EQ(driver_.popups().size(), 2u);
  EXPECT_EQ(driver_.popups()[0].menu.items[1].text, "Print Report Directly to Default Printer");
  EXPECT_NE(out.printed.find("Inventory Pick Ticket Proof Listing"), std::string::npos) << out.printed;
  EXPECT_EQ(out.pages, 1);
  EXPECT_NE(out.previewed.find("Inventory Pick Ticket Proof Listing"), std::string::npos) << out.previewed;
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
}

// The proof button follows the user's preview option: off, the listing goes straight to the printer
// and the option is on afterwards, so the next click previews it.
TEST_P(BatchTransferClicks, TheProofButtonFollowsThePreviewOption) {
  testlib::MemoryOutput out;
  const report::ScopedReportOutput install(out);
  pd::GLO.PRINTPREVIEW = 0;
  const char* list = GetParam() == 0 ? "BrowseINBatch" : "BrowseINBatchB";
  const char* title = "Inventory Pick Ticket Proof Listing";
  driver_.In(list).Do(Activate()).Do(ClickButton("?PROOFLIST"));
  driver_.In("ReportProgress").Timer();
  driver_.In(list)
      .Do([&out, title](Window&) {
        EXPECT_NE(out.printed.find(title), std::string::npos) << out.printed;
        EXPECT_EQ(out.previewed, "");
        EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
        out.printed.clear();
      })
      .Do(ClickButton("?PROOFLIST"));
  driver_.In("ReportProgress").Timer();
  driver_.In(list).Press("?CLOSE");
  Open();
  EXPECT_NE(out.previewed.find(title), std::string::npos) << out.previewed;
  EXPECT_EQ(out.printed, "");
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
}

// Post with the user's pre-posting backup on, clicked on the batch list: the backup's progress shows
// in the progress window ("Backing Up") before the posting question, and the copy is made. Cancel
// clicked while the copy runs, confirmed, stops it: no copy is left, nothing is said of an error,
// and the posting goes on to its own question (answered Cancel here: nothing is posted).
TEST_P(BatchTransferClicks, ThePrePostingBackupShowsItsProgressAndCancels) {
  SetSystem(0, 0, 0, 0, "F");
  AddLayer("BOLT", "WH", "A1", "100", 2.0);
  AddNetUser("ADM");
  AddUser("ADM", "Ada", "Moss", 1);
  const char* list = GetParam() == 0 ? "BrowseINBatch" : "BrowseINBatchB";
  const std::filesystem::path backups = siblings::BackupFolder();
  auto copies = [&backups] {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(backups, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      ++n;
    return n;
  };
  testlib::BusyHost busy(driver_);
  const ui::ScopedServices useBusy({nullptr, nullptr, &busy});

  // Cancel clicked at the copy's first look, and confirmed.
  busy.look = [this, clicked = false](Window& w) mutable {
    if (clicked || w.name() != "ReportProgress") return;
    clicked = true;
    QTest::mouseClick(renderer_.ControlWidget(w, w.Id("?Cancel")), Qt::LeftButton);
  };
  driver_.In(list).Do(Activate()).Do(ClickButton("?POST"));
  driver_.In("ReportProgress")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Backing Up");
        EXPECT_EQ(w.Ctl(w.Id("?UserText")).text, "Backing up the company before posting");
      })
      .Timer();
  driver_.Answer("&Yes").Answer("&Cancel");
  driver_.In(list).Press("?CLOSE");
  Open();
  std::vector<std::string> asked;
  for (const auto& m : driver_.messages()) asked.push_back(m.request.title + ": " + m.request.text);
  ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
  EXPECT_EQ(asked[0], "Cancel Backup?: Do you wish to Cancel the Backup?");
  EXPECT_EQ(asked[1].rfind("Post Pick Tickets: Post 1 pick ticket of batch 1|", 0), 0u) << asked[1];
  EXPECT_EQ(copies(), 0u);
  EXPECT_EQ(Ticket(Set(), ticket_).Posted, 0);
  ExpectInvariant();

  // Left to run, the copy is made and the posting asked for.
  busy.look = nullptr;
  driver_.In(list).Do(Activate()).Do(ClickButton("?POST"));
  driver_.In("ReportProgress").Timer();
  driver_.Answer("&Post").Answer("&OK");
  driver_.In(list).Press("?CLOSE");
  Open();
  EXPECT_EQ(copies(), 1u);
  EXPECT_EQ(Ticket(Set(), ticket_).Posted, 1);
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
