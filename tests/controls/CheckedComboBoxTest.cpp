/*
 * Tests a combo box whose list items carry check marks. Checks set by the program stay silent,
 * while the bulk commands, clicks in the open list, the space key and the context menu each raise
 * OnChange once per command that changes a check. Before each test the fixture fills three items
 * whose data is their upper-cased caption, counts OnChange calls and shows the box.
 */
#include "controls/CheckedComboBox.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class CheckedComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* text : {"a", "b", "c"})
      combo.AddItem(text, QString(text).toUpper());
    combo.OnChange = [this](TCheckedComboBox*) { ++changes; };
    combo.resize(200, 24);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo, WaitDeadlineMs));
  }
  // Renders the checks as one character per item, x for checked and - for not, so "-x-" means only
  // the second item is checked.
  QString Checks() const {
    QString s;
    for (int i = 0; i < combo.Count(); ++i)
      s += combo.Checked(i) ? u'x' : u'-';
    return s;
  }

  TCheckedComboBox combo;
  int changes = 0;
};

TEST_F(CheckedComboBoxTest, ChecksCommandsAndText) {
  combo.SetChecked(2, true);
  combo.SetChecked(1, true);
  EXPECT_EQ(changes, 0) << "the program's own checks raise nothing";
  // Checked captions come out in item order joined by a comma and a space, whatever order they
  // were checked in.
  EXPECT_EQ(combo.CheckedText(), "b, c");
  EXPECT_EQ(combo.Data(2).toString(), "C");

  combo.InvertAll();
  EXPECT_EQ(Checks(), "x--");
  combo.CheckAll();
  EXPECT_EQ(Checks(), "xxx");
  combo.CheckAll();
  combo.UncheckAll();
  combo.UncheckAll();
  EXPECT_EQ(Checks(), "---");
  // InvertAll, the first CheckAll and the first UncheckAll each changed something; the repeated
  // CheckAll and UncheckAll changed nothing and raised nothing.
  EXPECT_EQ(changes, 3) << "once per command that changed a check";

  combo.Clear();
  EXPECT_EQ(combo.Count(), 0);
  combo.InvertAll();
  EXPECT_EQ(changes, 3);
}

TEST_F(CheckedComboBoxTest, ClicksInTheOpenListToggleAndKeepItOpen) {
  combo.showPopup();
  QAbstractItemView* view = combo.view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window(), WaitDeadlineMs));
  const QPoint second = view->visualRect(combo.CheckModel()->index(1, 0)).center();
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(Checks(), "---") << "the release of the press that opened the list";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(Checks(), "-x-");
  EXPECT_TRUE(view->isVisible()) << "the list stays open";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(Checks(), "---");
  view->setCurrentIndex(combo.CheckModel()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(Checks(), "x--");
  EXPECT_EQ(changes, 3);
  combo.hidePopup();
}

TEST_F(CheckedComboBoxTest, ContextMenuOffersTheThreeCommands) {
  QStringList texts;
  // The zero-delay timer reads and triggers the menu while it is open; the expectations below rely
  // on sendEvent returning only after the menu has closed.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      texts << action->text();
    menu->actions().at(0)->trigger();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), combo.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&combo, &event);
  EXPECT_EQ(texts, QStringList({"&Select all", "&Deselect all", "&Invert all"}));
  EXPECT_EQ(Checks(), "xxx");
  EXPECT_EQ(changes, 1);
}

}  // namespace
