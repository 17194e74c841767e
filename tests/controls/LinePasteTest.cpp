// Pastes and drops into line edits (a line edit's, a spin box's, an editable combo box's) are bounded as the text
// boxes' are: each way in (the keys, the context menu's entry, a drop) waits for its worker, goes in where the caret
// is once decided, and past the bounds of plain text or of the edit's length is refused with the text boxes' words,
// the edit as it was.

#include "controls/Dialogs.h"
#include "controls/LinePaste.h"
#include "controls/OutsideText.h"
#include "support/Pasting.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// A window of a line edit ("Before after", the caret before "after"), a spin box and an editable combo box, with the
// application's filter of line edits' pastes; the messages the program would show are recorded.
class LinePasteTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit(&window);
    spin = new QSpinBox(&window);
    spin->setRange(0, 100000);
    combo = new QComboBox(&window);
    combo->setEditable(true);
    for (QWidget* widget : {static_cast<QWidget*>(edit), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)})
      layout->addWidget(widget);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaitDeadlineMs));
    edit->setText(QStringLiteral("Before after"));
    edit->setCursorPosition(7);
    edit->setFocus();
    SetMessageDlgFunction([this](const QString& Message, TMsgDlgType, TMsgDlgButtons) {
      told << Message;
      return TModalResult::mrOk;
    });
  }
  void TearDown() override {
    SetMessageDlgFunction({});
    EXPECT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
    QApplication::clipboard()->clear();
  }
  void WaitPasted(QLineEdit& Edit) { ASSERT_TRUE(WaitUntil([&Edit] { return !LinePastePending(Edit); })); }

  TLinePastes pastes;
  QWidget window;
  QLineEdit* edit = nullptr;
  QSpinBox* spin = nullptr;
  QComboBox* combo = nullptr;
  QStringList told;
};

// A way into the line edit.
struct TWayRow {
  const char* what;
  std::function<void(QLineEdit& Edit, QMimeData* Data)> put;
};

class LinePasteWays : public LinePasteTest, public ::testing::WithParamInterface<TWayRow> {};

TEST_P(LinePasteWays, WaitsForItsWorkerAndGoesInOrIsRefused) {
  const TWayRow& way = GetParam();
  {
    const TOutsideBuildHold hold;
    way.put(*edit, TextData(QStringLiteral("pasted ")));
    ASSERT_TRUE(LinePastePending(*edit)) << "went in on the GUI thread";
    ASSERT_TRUE(WaitUntil([] { return TOutsideBuildHold::Waiting() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), "Before after") << "nothing went in on the GUI thread";
  }
  WaitPasted(*edit);
  EXPECT_EQ(edit->text(), "Before pasted after");
  edit->undo();
  EXPECT_EQ(edit->text(), "Before after") << "one step to undo";

  // Past the edit's length, and past the bounds of plain text: refused with the text boxes' words.
  edit->setMaxLength(40);
  way.put(*edit, TextData(QString(41, u'x')));
  WaitPasted(*edit);
  way.put(*edit, TextData(QStringLiteral("06:00 INFO 0000001\n").repeated(1000000)));
  WaitPasted(*edit);
  ASSERT_TRUE(WaitUntil([this] { return told.size() == 2; }));
  EXPECT_EQ(told[0], "The text is too long to go in here: at most 40 characters go in at once.");
  EXPECT_EQ(told[1], "The text is too long to go in here: at most 40 characters go in at once.");
  EXPECT_EQ(edit->text(), "Before after");
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, LinePasteWays,
    ::testing::Values(
        TWayRow{"Ctrl+V",
                [](QLineEdit& Edit, QMimeData* Data) {
                  QApplication::clipboard()->setMimeData(Data);
                  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
                }},
        TWayRow{"Shift+Insert",
                [](QLineEdit& Edit, QMimeData* Data) {
                  QApplication::clipboard()->setMimeData(Data);
                  QTest::keyClick(&Edit, Qt::Key_Insert, Qt::ShiftModifier);
                }},
        TWayRow{"the context menu's Paste",
                [](QLineEdit& Edit, QMimeData* Data) {
                  QApplication::clipboard()->setMimeData(Data);
                  const std::unique_ptr<QMenu> menu(Edit.createStandardContextMenu());
                  menu->popup(Edit.mapToGlobal(QPoint(0, 0)));
                  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get(), WaitDeadlineMs));
                  for (QAction* action : menu->actions())
                    if (action->text().startsWith(QLatin1String("&Paste")))
                      action->trigger();
                  menu->close();
                }},
        TWayRow{"a drop of another program's text at the caret",
                [](QLineEdit& Edit, QMimeData* Data) {
                  const std::unique_ptr<QMimeData> owned(Data);
                  // Where a drop puts the caret where it is now.
                  QPoint at(0, Edit.height() / 2);
                  while (at.x() < Edit.width() && Edit.cursorPositionAt(at) < Edit.cursorPosition())
                    at.rx() += 1;
                  QDragEnterEvent enter(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(&Edit, &enter);
                  QDropEvent drop(QPointF(at), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(&Edit, &drop);
                  EXPECT_TRUE(drop.isAccepted());
                }}),
    TRowNames());

// The edits of a spin box and an editable combo box take pastes the same way: a number goes into the spin box as its
// validator lets it; a log is refused.
TEST_F(LinePasteTest, ASpinBoxAndAComboBoxPasteTheSameWay) {
  QApplication::clipboard()->setText(QStringLiteral("1234"));
  auto* spinEdit = spin->findChild<QLineEdit*>();
  spin->setFocus();
  spinEdit->selectAll();
  QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
  WaitPasted(*spinEdit);
  EXPECT_EQ(spin->value(), 1234);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
  WaitPasted(*combo->lineEdit());
  EXPECT_EQ(combo->currentText(), "1234");
  QApplication::clipboard()->setText(QStringLiteral("06:00 INFO 0000001\n").repeated(1000000));
  QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
  WaitPasted(*combo->lineEdit());
  ASSERT_TRUE(WaitUntil([this] { return !told.isEmpty(); }));
  EXPECT_EQ(told, QStringList{"The text is too long to go in here: at most 32,767 characters go in at once."});
  EXPECT_EQ(combo->currentText(), "1234");
}

// A paste that the edit's input mask, validator or length would take only part of leaves the edit as it was and is
// told; one that goes in whole goes in, whatever literals the mask puts between its digits or a date edit's own
// reading makes of it.
TEST_F(LinePasteTest, APasteTheFieldWouldCutIsRefusedWhole) {
  auto* date = new QDateEdit(&window);
  date->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
  window.layout()->addWidget(date);
  struct TRow {
    const char* what;
    const char* field;  // an input mask of the line edit; "spin": the spin box; "date": the date edit
    const char* before;
    int at;      // the caret; -1: all selected
    int length;  // the selection from the caret
    const char* pasted;
    const char* after;
    const char* told;
  };
  const TRow rows[] = {
      {"a date longer than the mask", "99-99-9999;_", "31-12-2026", -1, 0, "01-01-10000", "31-12-2026",
       "The text is too long to go in here: at most 10 characters go in at once."},
      {"a fifth year digit", "99-99-9999;_", "31-12-2026", 6, 0, "20270", "31-12-2026",
       "\"20270\" does not go in here whole: it would make \"31-12-2027\"."},
      {"a whole date", "99-99-9999;_", "31-12-2026", -1, 0, "01-01-2027", "01-01-2027", ""},
      {"a date without its dashes", "99-99-9999;_", "31-12-2026", -1, 0, "01012027", "01-01-2027", ""},
      {"a year into its field", "99-99-9999;_", "31-12-2026", 6, 0, "2027", "31-12-2027", ""},
      {"letters into digits", "99:99;_", "12:30", 0, 0, "ab", "12:30",
       "\"ab\" does not go in here: this field does not take it."},
      {"past the edit's length", "", "12345678", 8, 0, "90", "12345678",
       "\"90\" does not go in here whole: it would make \"123456789\"."},
      {"letters into a number", "spin", "250", -1, 0, "twelve", "250",
       "\"twelve\" does not go in here: this field does not take it."},
      {"a day the date edit writes with its zero", "date", "01-01-2027", 0, 2, "5", "05-01-2027", ""},
      {"a whole date", "date", "01-01-2027", -1, 0, "28-02-2027", "28-02-2027", ""},
      {"a day past the month's end", "date", "01-01-2027", -1, 0, "31-04-2027", "01-01-2027",
       "\"31-04-2027\" does not go in here whole: it would make \"30-04-2027\"."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    told.clear();
    const QString field = QString::fromLatin1(row.field);
    QWidget* widget = edit;
    if (field == "spin")
      widget = spin;
    else if (field == "date")
      widget = date;
    QLineEdit* into = widget == edit ? edit : widget->findChild<QLineEdit*>();
    if (widget == edit) {
      edit->setInputMask(field);
      edit->setMaxLength(field.isEmpty() ? 9 : 32767);
      edit->setText(QString::fromLatin1(row.before));
    } else if (widget == spin) {
      spin->setValue(QString::fromLatin1(row.before).toInt());
    } else {
      date->setDate(QDate::fromString(QString::fromLatin1(row.before), date->displayFormat()));
    }
    widget->setFocus();
    if (row.at < 0)
      into->selectAll();
    else
      into->setSelection(row.at, row.length);
    QApplication::clipboard()->setText(QString::fromLatin1(row.pasted));
    QTest::keyClick(into, Qt::Key_V, Qt::ControlModifier);
    WaitPasted(*into);
    if (*row.told) {
      ASSERT_TRUE(WaitUntil([this] { return !told.isEmpty(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(into->text(), QString::fromLatin1(row.after));
    EXPECT_EQ(told, *row.told ? QStringList{QString::fromLatin1(row.told)} : QStringList{});
  }
}

// A later paste goes in in place of one still being decided; a read-only edit takes none.
TEST_F(LinePasteTest, ALaterPasteGoesInInsteadAndAReadOnlyEditTakesNone) {
  {
    const TOutsideBuildHold hold;
    QApplication::clipboard()->setText(QStringLiteral("first "));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("second "));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }
  ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
  WaitPasted(*edit);
  QCoreApplication::processEvents();
  EXPECT_EQ(edit->text(), "Before second after");
  edit->setReadOnly(true);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_FALSE(LinePastePending(*edit));
  EXPECT_EQ(edit->text(), "Before second after");
}

}  // namespace
