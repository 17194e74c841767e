// The project list widget offscreen: hot zones, hover, keys, painting and a drag.

#include "app/QuillonListBox.h"
#include "controls/PlainText.h"
#include "graphics/MirelFrmUtils.h"
#include "model/ModelFixture.h"
#include "support/Wait.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace {

// Fixture for the shown widget: five projects in categories plus a read-only shared one, at a
// fixed size. The handlers record each event as a line of text, so a test compares the whole
// sequence.
class ListBoxTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    for (const auto& [name, category] : std::vector<std::pair<QString, QString>>{
             {"P1", "beta"}, {"P2", ""}, {"P3", "Alpha"}, {"P4", "beta"}, {"P5", "beta"}})
      AddProject(name)->SetCategory(category);
    Share(AddProject("Read only"), 12, 3);
    list = std::make_unique<TQuillonListBox>();
    list->SetColor(0xF5F5F5);
    list->setFrameShape(QFrame::NoFrame);
    list->resize(270, 600);
    list->OnChanged = [this](TQuillonListBox*) { events << "changed " + Name(list->Selected()); };
    list->OnStartStop = [this](TQuillonListBox*, TQuillonProject* p) { events << "startstop " + p->Name(); };
    list->OnPopup = [this](TQuillonListBox*, TQuillonProject* p, int x, int y) {
      events << QStringLiteral("popup %1 %2 %3").arg(p->Name()).arg(x).arg(y);
    };
    list->OnProjectDelete = [this](TQuillonListBox*, TQuillonProject* p) { events << "delete " + p->Name(); };
    list->OnOrderChanged = [this](TQuillonListBox*) { events << "order"; };
    list->FillProjects(nullptr);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), WaitDeadlineMs));
    // Drops whatever events the first fill and the showing raised, so each test sees only its own.
    events.clear();
  }
  void TearDown() override {
    // The list is reset first, so it is gone while the projects it was filled with still exist.
    list.reset();
    ModelTest::TearDown();
  }

  static QString Name(const TQuillonProject* p) { return p ? p->Name() : QStringLiteral("none"); }
  TQuillonProject* P(const QString& name) const { return GetQuillon()->Projects().GetByName(name); }
  QWidget* View() const { return list->viewport(); }
  // The vertical centre of the row at the given x.
  QPoint RowPoint(qsizetype row, int x) const { return QPoint(x, list->ItemRect(row).center().y()); }
  qsizetype Row(const QString& name) const { return list->Items().IndexOfProject(P(name)); }
  // The events the window system sends at the end of a drag: enter and move at the point, then the drop. True
  // when the drop was taken.
  bool DropAt(const QMimeData& data, const QPoint& pos) {
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(View(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(View(), &move);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(View(), &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
  }
  QString Order() const {
    QStringList names;
    for (qsizetype i = 0; i < GetQuillon()->Projects().Count(); ++i)
      names << GetQuillon()->Projects().GetProject(i)->Name();
    return names.join(u',');
  }

  std::unique_ptr<TQuillonListBox> list;
  QStringList events;
};

TEST_F(ListBoxTest, PlayZoneMenuZoneAndRowClicks) {
  // Rows: [Projects] P2 "Read only" [Alpha] P3 [beta] P1 P4 P5 [Archived projects]
  ASSERT_EQ(list->Selected(), P("P2"));
  // An x inside the play zone at the left of a row: the scaled 16 pixels plus 5.
  const int play = ScaleForDpi(16) + 5;

  QTest::mouseMove(View(), RowPoint(Row("P3"), play));
  // Hovering a project row in the play zone sets both the play button row and the focused row.
  EXPECT_EQ(list->PlayButtonIndex(), Row("P3"));
  EXPECT_EQ(list->FocusedIndex(), Row("P3"));
  QTest::mouseMove(View(), RowPoint(Row("Read only"), play));
  EXPECT_EQ(list->PlayButtonIndex(), Row("P3")) << "no play button for a read-only project";
  QTest::mouseMove(View(), RowPoint(0, play));
  EXPECT_EQ(list->PlayButtonIndex(), -1) << "a header clears it";

  // Clicking the play zone raises start/stop. A left click 10 pixels from the right edge, and any
  // right click, raise the popup at the click point.
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(Row("P3"), play));
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(Row("P4"), list->viewport()->width() - 10));
  QTest::mouseClick(View(), Qt::RightButton, {}, RowPoint(Row("P1"), 100));
  EXPECT_EQ(list->Selected(), P("P2")) << "the hot zones and the right button do not select";
  const QPoint menu = RowPoint(Row("P4"), list->viewport()->width() - 10);
  const QPoint right = RowPoint(Row("P1"), 100);
  EXPECT_EQ(events, QStringList({"startstop P3", QStringLiteral("popup P4 %1 %2").arg(menu.x()).arg(menu.y()),
                                 QStringLiteral("popup P1 %1 %2").arg(right.x()).arg(right.y())}));

  events.clear();
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(Row("P3"), 100));
  // The second click is on the already selected project, so "changed" comes only from the first.
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(Row("P3"), 120));
  EXPECT_EQ(events, QStringList({"changed P3"})) << "raised once, for a change";
  EXPECT_TRUE(list->DragAutomatic());
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(0, 100));
  EXPECT_FALSE(list->DragAutomatic()) << "a header cannot be dragged";
  EXPECT_EQ(list->Selected(), P("P3"));
}

TEST_F(ListBoxTest, HeaderTriangleTogglesAndKeysMoveTheSelection) {
  // The beta header is the row just above P1. A click at x 5 hits its triangle.
  const qsizetype beta = Row("P1") - 1;
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(beta, 5));
  EXPECT_EQ(Row("P1"), -1) << "closed";
  // With beta closed, only P2, "Read only" and P3 are project rows.
  EXPECT_EQ(list->Items().GetVisibleCount(), 3);
  QTest::mouseClick(View(), Qt::LeftButton, {}, RowPoint(beta, 5));
  EXPECT_EQ(Row("P1"), beta + 1) << "open again";

  list->setFocus();
  // From P2: Down reaches "Read only", Down skips [Alpha] to P3, End reaches P5, Up reaches P4,
  // and Home reaches P2. Up from the first project raises nothing. Delete asks to delete the
  // selection.
  QTest::keyClick(list.get(), Qt::Key_Down);
  QTest::keyClick(list.get(), Qt::Key_Down);
  QTest::keyClick(list.get(), Qt::Key_End);
  QTest::keyClick(list.get(), Qt::Key_Up);
  QTest::keyClick(list.get(), Qt::Key_Home);
  QTest::keyClick(list.get(), Qt::Key_Up);
  QTest::keyClick(list.get(), Qt::Key_Delete);
  EXPECT_EQ(events, QStringList({"changed Read only", "changed P3", "changed P5", "changed P4", "changed P2",
                                 "delete P2"}));
  EXPECT_EQ(list->ItemIndex(), Row("P2"));
}

TEST_F(ListBoxTest, RowsPaintRunningSelectedAndHoverColours) {
  // P4 is running, and the fill lists that state.
  P("P4")->SetActive(true);
  list->FillProjects(nullptr);
  // Puts the mouse over header row 0, so it paints as hovered.
  QTest::mouseMove(View(), RowPoint(0, 100));
  const QImage image = View()->grab().toImage();
  const auto pixel = [&](qsizetype row) {
    const QRect r = list->ItemRect(row);
    // Samples 60 pixels left of the row's right edge and 2 below its top.
    return image.pixelColor(r.right() - 60, r.top() + 2);
  };
  EXPECT_EQ(pixel(Row("P4")), ToQColor(0x42E2EC));
  // Rows that are not selected alternate between two colours by row parity. The selected P2 is
  // darkened by 50, the hovered header by 25 from the list colour, and other headers keep the list
  // colour.
  EXPECT_EQ(pixel(Row("P5")), ToQColor(Row("P5") % 2 ? 0xF4F4F4 : 0xFFFFFF));
  EXPECT_EQ(pixel(Row("P2")), ToQColor(ChangeLuminance(Row("P2") % 2 ? 0xF4F4F4 : 0xFFFFFF, -50)));
  EXPECT_EQ(pixel(0), ToQColor(ChangeLuminance(0xF5F5F5, -25))) << "the header under the mouse";
  EXPECT_EQ(pixel(Row("P3") - 1), ToQColor(0xF5F5F5));
}

TEST_F(ListBoxTest, FlagHintShowsOverItsGlyphOnly) {
  P("P3")->SetDescription("!red;coffee;Coffee break");
  // Painting fills in the flag's FlagRect, so the widget is repainted before the rect is read.
  View()->repaint();
  const TProjectFlag& flag = *P("P3")->GetFlags()->front();
  ASSERT_FALSE(flag.FlagRect.isEmpty());
  // FlagRect is relative to its row, so the row's top-left is added.
  const QPoint over = list->ItemRect(Row("P3")).topLeft() + flag.FlagRect.center();
  QTest::mouseMove(View(), over);
  EXPECT_EQ(HintText(View()->toolTip()), "!Coffee break");
  // 14 pixels lower the mouse is off the glyph, and the hint goes.
  QTest::mouseMove(View(), over + QPoint(0, 14));
  EXPECT_EQ(View()->toolTip(), "");
}

// The offscreen platform ends every drag at once, so the drag's events are sent here as the window system
// would send them.
TEST_F(ListBoxTest, DropsOfTheListsOwnDragReorderAndArchive) {
  // Pressing on P5 and moving 20 pixels selects it before the drag data is made.
  QTest::mousePress(View(), Qt::LeftButton, {}, RowPoint(Row("P5"), 100));
  QTest::mouseMove(View(), RowPoint(Row("P5"), 100) + QPoint(0, 20));
  QTest::mouseRelease(View(), Qt::LeftButton, {}, RowPoint(Row("P5"), 100) + QPoint(0, 20));
  EXPECT_EQ(list->Selected(), P("P5")) << "the press selects the dragged project";

  const std::unique_ptr<QMimeData> data(list->CreateDragData());
  TQuillonListBox other;
  const std::unique_ptr<QMimeData> foreign(other.CreateDragData());
  // Drag data from another list is refused, and the model order stays.
  EXPECT_FALSE(DropAt(*foreign, RowPoint(Row("P1"), 100))) << "only the list's own drag";
  EXPECT_EQ(Order(), "P1,P2,P3,P4,P5,Read only");

  events.clear();
  EXPECT_TRUE(DropAt(*data, RowPoint(Row("P1"), 100)));
  // Dropped on P1, an earlier row of the same beta group, P5 moves in front of it. Only "order" is
  // raised, and the selection stays.
  EXPECT_EQ(Order(), "P5,P1,P2,P3,P4,Read only");
  EXPECT_EQ(events, QStringList({"order"}));
  EXPECT_EQ(list->Selected(), P("P5"));

  events.clear();
  // A point near the bottom of the viewport archives P5. The selection then moves to the first
  // listed project, so "changed P2" comes before "order".
  EXPECT_TRUE(DropAt(*data, QPoint(100, View()->height() - 30)));
  EXPECT_TRUE(P("P5")->Archived());
  EXPECT_EQ(Row("P5"), -1) << "under the closed archive header";
  EXPECT_EQ(events, QStringList({"changed P2", "order"}));
}

TEST_F(ListBoxTest, DraggingNearAnEdgeScrolls) {
  // Four times the scaled 40 pixels makes the list shorter than its rows, so it can scroll.
  list->resize(270, ScaleForDpi(40) * 4);
  ASSERT_TRUE(WaitUntil([&] { return list->height() == ScaleForDpi(40) * 4; }));
  ASSERT_EQ(list->TopIndex(), 0);
  const std::unique_ptr<QMimeData> data(list->CreateDragData());
  QDragEnterEvent enter(QPoint(100, 60), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(View(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  const auto moveTo = [&](int y) {
    QDragMoveEvent move(QPoint(100, y), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(View(), &move);
  };
  // Just outside the bottom edge zone, so nothing scrolls.
  moveTo(View()->height() - ScaleForDpi(10) - 5);
  EXPECT_EQ(list->TopIndex(), 0);
  // Each move inside the edge zone scrolls by ScaledPx[1], so two moves scroll twice as far. The
  // scroll bar follows TopIndex.
  moveTo(View()->height() - 3);
  moveTo(View()->height() - 3);
  EXPECT_EQ(list->TopIndex(), 2 * ScaledPx[1]);
  EXPECT_EQ(list->verticalScrollBar()->value(), list->TopIndex());
  // 5 pixels from the top lies in the top zone and scrolls back one step.
  moveTo(5);
  EXPECT_EQ(list->TopIndex(), ScaledPx[1]);
  moveTo(12);
  EXPECT_EQ(list->TopIndex(), ScaledPx[1]) << "the top limit is 10 pixels";
  // Enough moves to pass the end: TopIndex is clamped at the scroll bar's maximum.
  for (int i = 0; i < 20; ++i)
    moveTo(View()->height() - 3);
  EXPECT_EQ(list->TopIndex(), list->verticalScrollBar()->maximum()) << "no further than the last rows";
}

TEST_F(ListBoxTest, ARefusedReorderSaysWhy) {
  QStringList messages;
  SetShowMessageFunction([&](const QString& text) { messages << text; });
  // With a name sort, dropping P5 on P1 of the same group is a refused reorder. The drop is still
  // taken.
  GetQuillon()->SetSortMode(TQuillonSortMode::smName);
  list->FillProjects(nullptr);
  list->SetSelected(P("P5"));
  const std::unique_ptr<QMimeData> data(list->CreateDragData());
  EXPECT_TRUE(DropAt(*data, RowPoint(Row("P1"), 100)));
  // The message may arrive after the drop returns, so the test waits for it.
  EXPECT_TRUE(WaitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList({"Cannot rearange projects when sorted."}));
  EXPECT_EQ(Order(), "P1,P2,P3,P4,P5,Read only");
  // The function captured the local messages by reference, so it is cleared before that list goes
  // out of scope.
  SetShowMessageFunction({});
}

}  // namespace
