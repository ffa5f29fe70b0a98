// The host's first window, the suite's menu for the library, through its real widgets: readable
// names with the identifier in the tooltip and the status line, the request box only for a
// procedure that takes a request (with the requests it takes), and the call it makes.
#include "host/menu_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "host/catalog.h"
#include "host/library.h"
#include "testing/qt_application.h"

namespace plr::host {
namespace {

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& title) {
  const auto found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

void Click(QTreeWidget* tree, QTreeWidgetItem* item) {
  tree->scrollToItem(item);  // as the user scrolls to it
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

TEST(MenuWindow, NamesProceduresInWordsAndOffersRequestsOnlyWhereTheyAreTaken) {
  testlib::QtApplicationScope qt;
  std::string error;
  auto lib = PlrinLibrary::Load(PLR_FAKE_PLRIN, &error);
  ASSERT_NE(lib, nullptr) << error;
  std::vector<std::pair<std::string, int>> calls;
  MenuWindow menu(*lib, [&](const std::string& name, int request) {
    calls.emplace_back(name, request);
    return 1;
  });
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTreeWidget* tree = menu.tree();
  EXPECT_EQ(tree->columnCount(), 1) << "the identifier is no column";
  // Every procedure the library exports is in the menu under its name (no "Other Procedures").
  EXPECT_TRUE(tree->findItems("Other Procedures", Qt::MatchExactly).isEmpty());
  EXPECT_EQ(menu.enabledCount(), 2);

  QTreeWidgetItem* items = Find(tree, "Item list");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->toolTip(0), "BrowseINMaster");
  QTreeWidgetItem* second = Find(tree, "Pick ticket batches (second file set)");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->toolTip(0).contains("second set of ticket files")) << second->toolTip(0).toStdString();

  // A list is worked with, used to choose a record, or looked at; the requests are said in words.
  Click(tree, items);
  EXPECT_EQ(tree->currentItem(), items);
  QComboBox* request = menu.requestBox();
  EXPECT_FALSE(request->isHidden());
  QStringList offered;
  for (int i = 0; i < request->count(); ++i) offered << request->itemText(i);
  EXPECT_EQ(offered, (QStringList{"Work with the list", "Choose a record (lookup)", "Look only (view)"}));
  bool identifierShown = false;
  for (QLabel* l : menu.statusBar()->findChildren<QLabel*>())
    identifierShown |= l->text() == "BrowseINMaster";
  EXPECT_TRUE(identifierShown) << "the identifier is on the status line";
  request->setFocus();
  QTest::keyClick(request, Qt::Key_Down);
  EXPECT_EQ(request->currentText(), "Choose a record (lookup)");
  QPushButton* run = nullptr;
  for (QPushButton* b : menu.findChildren<QPushButton*>()) {
    if (b->text() == "&Run") run = b;
  }
  ASSERT_NE(run, nullptr);
  QTest::mouseClick(run, Qt::LeftButton);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<std::string, int>{"BrowseINMaster", 4}));
  // The status line says in words what the procedure's response was.
  bool saidInWords = false;
  for (QLabel* l : menu.statusBar()->findChildren<QLabel*>())
    saidInWords |= l->text() == "Item list was completed.";
  EXPECT_TRUE(saidInWords);

  // A report takes no request: the box goes.
  QTreeWidgetItem* ranking = Find(tree, "Item ranking report: print a saved set");
  ASSERT_NE(ranking, nullptr);
  Click(tree, ranking);
  EXPECT_EQ(tree->currentItem(), ranking);
  EXPECT_TRUE(request->isHidden());
}

}  // namespace
}  // namespace plr::host
