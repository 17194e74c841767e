/*
 * Draws a list of projects and group headers in a scroll area whose rows differ in height, and
 * handles clicks, hover, keys and drag reordering inside the same widget. fItems holds the rows,
 * the selection and the top row, and the widget turns pixels into rows by adding row heights from
 * TopIndex down. The vertical scroll bar's value is the top row's index, and SetTopIndex,
 * scrollContentsBy and UpdateScrollBar each copy it into fItems. A changed selection raises
 * OnChanged, and an accepted drop refills the rows and then raises OnOrderChanged.
 */
#include "QuillonListBox.h"

#include "controls/PlainText.h"
#include "graphics/AeroPaint.h"
#include "graphics/Colors.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUIServices.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace {

// Background of a row whose project is active; other project rows alternate between the next two
// colors by index, and DrawProject then darkens the chosen color for hover and selection.
constexpr TColor RunningColor = 0x42E2EC;
constexpr TColor OddRowColor = 0xF4F4F4;
constexpr TColor EvenRowColor = 0xFFFFFF;
constexpr TColor TriangleColor = 0xC0C0C0;
constexpr int PlayButtonSize = 32;
// Glyphs drawn in the icon font inside the play square: the pause glyph while the project is
// active, the play glyph otherwise.
constexpr char16_t PlayGlyph = 0xF04B;
constexpr char16_t PauseGlyph = 0xF04C;

// The play square's left edge is scaled but its size is not, so InPlayZone spans PlayLeft to
// PlayLeft + 32 inclusive: 16 to 48 at 100 % scaling.
int PlayLeft() {
  return ScaleForDpi(16);
}

bool InPlayZone(int x) {
  return x >= PlayLeft() && x <= PlayLeft() + PlayButtonSize;
}

}  // namespace

// The drag data carries only DragIdentity under this format, so a drop can be matched to its
// source widget.
const QString TQuillonListBox::DragMimeType = QStringLiteral("application/x-quillon-listbox-project");

// The 250-ms timer clears the hover highlight after the mouse leaves. Mouse tracking lets
// UpdateHover run with no button held. A single step of 1 is needed because the scroll bar counts
// rows, not pixels.
TQuillonListBox::TQuillonListBox(QWidget* parent) : QAbstractScrollArea(parent) {
  fUnfocusTimer = new QTimer(this);
  fUnfocusTimer->setInterval(250);
  connect(fUnfocusTimer, &QTimer::timeout, this, [this] { UnfocusTimer(); });
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  verticalScrollBar()->setSingleStep(1);
  fLineWidth = viewport()->width();
}

TQuillonListBox::~TQuillonListBox() = default;

void TQuillonListBox::SetColor(TColor Value) {
  fColor = Value;
  viewport()->update();
}

void TQuillonListBox::Changed() {
  if (OnChanged)
    OnChanged(this);
}

void TQuillonListBox::FillProjects(TQuillonProject* SelectProject) {
  // The row count may change, so the scroll range is rebuilt before repainting; OnChanged fires
  // only when fItems reports a changed selection.
  const bool changed = fItems.FillProjects(SelectProject);
  UpdateScrollBar();
  viewport()->update();
  if (changed)
    Changed();
}

// Clears the hover, play-button and drag-armed state, which would otherwise hold indexes into the
// old rows.
void TQuillonListBox::ForgetProjects() {
  fItems.ForgetProjects();
  fFocusedIndex = -1;
  fPlayButtonIndex = -1;
  fDragArmed = false;
  UpdateScrollBar();
  viewport()->update();
}

void TQuillonListBox::SetSelected(TQuillonProject* Value) {
  const bool changed = fItems.SetSelected(Value);
  const qsizetype row = fItems.IndexOfProject(Value);
  // ItemRect is empty for rows above the top, and a partly visible row sticks out of the viewport;
  // either way the rect is not contained and the row is scrolled to the top.
  if (row >= 0 && !viewport()->rect().contains(ItemRect(row)))
    SetTopIndex(row);
  viewport()->update();
  if (changed)
    Changed();
}

void TQuillonListBox::HandleKey(int& Key) {
  if (!TQuillonListBoxItems::IsMoveKey(Key))
    return;
  const qsizetype target = fItems.KeyTarget(Key);
  // A move key is consumed even when it has no target; keyPressEvent reads Key 0 as handled.
  Key = 0;
  if (target < 0)
    return;
  EnsureVisible(target);
  Click(target);
}

QString TQuillonListBox::GetGroupText(const TQuillonProject& Project) const {
  return ::GetGroupText(Project, Grouping());
}

void TQuillonListBox::SetGroupText(TQuillonProject& Project, const QString& Text) {
  ::SetGroupText(Project, Text, Grouping());
}

int TQuillonListBox::RowHeight(qsizetype Index) const {
  // Rows whose text is ">" are 34 pixels high and all others 40, both scaled.
  return ScaleForDpi(fItems.Items(Index).Text == QStringLiteral(">") ? 34 : 40);
}

// Sums the heights from the top row. Example at 100 %: top 2, Index 4, rows of 40 give QRect(0,
// 80, width, 40). Rows above the top or past the end give an empty rect; rows below the viewport
// give a rect beyond its bottom.
QRect TQuillonListBox::ItemRect(qsizetype Index) const {
  if (Index < TopIndex() || Index >= fItems.Count())
    return {};
  int y = 0;
  for (qsizetype i = TopIndex(); i < Index; ++i)
    y += RowHeight(i);
  return QRect(0, y, viewport()->width(), RowHeight(Index));
}

qsizetype TQuillonListBox::ItemAtPos(const QPoint& Pos) const {
  if (Pos.y() < 0)
    return -1;
  int y = 0;
  for (qsizetype i = TopIndex(); i < fItems.Count(); ++i) {
    y += RowHeight(i);
    if (Pos.y() < y)
      return i;
  }
  // Positions below the last row return Count(), which dropEvent passes on as the target past the
  // end; positions above the viewport return -1.
  return fItems.Count();
}

void TQuillonListBox::SetTopIndex(qsizetype Value) {
  // Refreshing the range first lets the scroll bar clamp Value to the current maximum, and fItems
  // takes the clamped value read back from it.
  UpdateScrollBar();
  verticalScrollBar()->setValue(static_cast<int>(Value));
  fItems.SetTopIndex(verticalScrollBar()->value());
  viewport()->update();
}

void TQuillonListBox::scrollContentsBy(int, int) {
  // Pixel deltas are ignored because the scroll bar value is the top row.
  fItems.SetTopIndex(verticalScrollBar()->value());
  viewport()->update();
}

void TQuillonListBox::UpdateScrollBar() {
  // The highest top row that still fills the client area down to the last row.
  qsizetype maxTop = fItems.Count();
  // Example: viewport 100, five rows of 40. The loop leaves 60, then 20, stopping at maxTop 3, so
  // rows 3 and 4 fill the bottom.
  for (int height = viewport()->height(); maxTop > 0 && height >= RowHeight(maxTop - 1); --maxTop)
    height -= RowHeight(maxTop - 1);
  // If the last row alone is taller than the viewport, the loop leaves maxTop at Count; capping it
  // at Count - 1 keeps the last row reachable as the top.
  maxTop = std::min(maxTop, std::max<qsizetype>(fItems.Count() - 1, 0));
  QScrollBar* bar = verticalScrollBar();
  // Blocking signals stops the value changes below from calling scrollContentsBy in the middle of
  // the update; fItems is set by hand at the end.
  const QSignalBlocker blocker(bar);
  bar->setRange(0, static_cast<int>(maxTop));
  // The page step assumes 40-pixel rows and is at least 1.
  bar->setPageStep(std::max(1, viewport()->height() / ScaleForDpi(40)));
  bar->setValue(static_cast<int>(std::min(TopIndex(), maxTop)));
  fItems.SetTopIndex(bar->value());
}

void TQuillonListBox::EnsureVisible(qsizetype Index) {
  // Above the top, the row becomes the new top. Below it, the top moves down one row at a time
  // until the rows from top to Index fit in the viewport.
  if (Index < TopIndex()) {
    SetTopIndex(Index);
    return;
  }
  qsizetype top = TopIndex();
  while (top < Index) {
    int height = 0;
    for (qsizetype i = top; i <= Index; ++i)
      height += RowHeight(i);
    if (height <= viewport()->height())
      break;
    ++top;
  }
  if (top != TopIndex())
    SetTopIndex(top);
}

void TQuillonListBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Stores the new width, which mousePressEvent uses to find the right-hand menu zone.
  fLineWidth = viewport()->width();
  UpdateScrollBar();
}

void TQuillonListBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), ToQColor(fColor));
  int y = 0;
  // Painting stops at the first row that starts below the viewport; save and restore keep one
  // row's font and pen from leaking into the next.
  for (qsizetype i = TopIndex(); i < fItems.Count() && y < viewport()->height(); ++i) {
    const QRect rect(0, y, viewport()->width(), RowHeight(i));
    painter.save();
    DrawItem(painter, i, rect);
    painter.restore();
    y += rect.height();
  }
}

void TQuillonListBox::DrawItem(QPainter& painter, qsizetype Index, const QRect& rect) {
  // fLineWidth follows the width last drawn.
  fLineWidth = rect.width();
  if (fItems.ProjectAt(Index))
    DrawProject(painter, Index, rect);
  else
    DrawHeader(painter, Index, rect);
}

void TQuillonListBox::DrawProject(QPainter& painter, qsizetype Index, const QRect& rect) {
  TQuillonProject& project = *fItems.ProjectAt(Index);
  TColor background = project.GetActive() ? RunningColor : Index % 2 ? OddRowColor : EvenRowColor;
  // The hover and selection darkenings stack, so a hovered selected row is 75 darker than its base
  // color.
  if (Index == fFocusedIndex)
    background = ChangeLuminance(background, -25);
  if (&project == Selected())
    background = ChangeLuminance(background, -50);
  QFont font = painter.font();
  font.setFamily(FontNames[static_cast<size_t>(GetQuillon()->FontType())]);
  painter.setFont(font);
  const bool highlighted = Index == fFocusedIndex || (Index == ItemIndex() && hasFocus());
  project.Draw(painter, rect, TQUilLayout::qllNone,
               highlighted ? TAeroButtonState::bsHot : TAeroButtonState::bsNormal, background);
  // Only the row chosen by UpdateHover gets the play square, drawn in the project's color.
  if (Index != fPlayButtonIndex)
    return;
  const QRect square(rect.left() + PlayLeft(), rect.top() + (rect.height() - PlayButtonSize) / 2, PlayButtonSize,
                     PlayButtonSize);
  painter.fillRect(square, ToQColor(project.GetColor()));
  QFont glyphFont(IconFontFamily());
  glyphFont.setPointSize(10);
  painter.setFont(glyphFont);
  painter.setPen(Qt::white);
  painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine,
                   QString(QChar(project.GetActive() ? PauseGlyph : PlayGlyph)));
}

void TQuillonListBox::DrawHeader(QPainter& painter, qsizetype Index, const QRect& rect) {
  const TQuillonListBoxHeader& header = *fItems.HeaderAt(Index);
  const TColor background = Index == fFocusedIndex ? ChangeLuminance(fColor, -25) : fColor;
  painter.fillRect(rect, ToQColor(background));

  QFont font(LightFontNames[static_cast<size_t>(GetQuillon()->FontType())]);
  font.setPointSize(CheckFontSizeForScale(18));
  font.setStyleStrategy(QFont::PreferQuality);
  painter.setFont(font);
  painter.setPen(ToQColor(clWindowText));
  const QFontMetrics metrics(font);
  // The "Hj" box centers the caption vertically, ascenders and descenders included.
  const int top = rect.top() + (rect.height() - metrics.boundingRect(QStringLiteral("Hj")).height()) / 2;
  painter.drawText(rect.left() + ScaleForDpi(15), top + metrics.ascent(), fItems.HeaderCaption(Index));

  const auto point = [&rect](int x, int y) {
    return QPoint(rect.left() + ScaleForDpi(x), rect.top() + ScaleForDpi(y));
  };
  // Points are given in unscaled pixels from the row's corner and scaled one by one; the open and
  // closed shapes differ.
  const QPolygon triangle = header.Open() ? QPolygon({point(4, 25), point(9, 25), point(9, 20)})
                                          : QPolygon({point(6, 25), point(10, 21), point(6, 17)});
  painter.setPen(ToQColor(TriangleColor));
  painter.setBrush(ToQColor(TriangleColor));
  painter.drawPolygon(triangle);
}

void TQuillonListBox::Click(qsizetype Index) {
  if (Index < 0 || Index >= fItems.Count())
    return;
  // Remembers whether a project was clicked; mousePressEvent arms a drag only then.
  fDragAutomatic = fItems.ProjectAt(Index) != nullptr;
  const bool changed = fItems.Click(Index);
  viewport()->update();
  if (changed)
    Changed();
}

void TQuillonListBox::ToggleHeader(qsizetype Index) {
  TQuillonListBoxHeader* header = fItems.HeaderAt(Index);
  header->SetOpen(!header->Open());
  // The refill passes nullptr as the project to select.
  FillProjects(nullptr);
}

void TQuillonListBox::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const qsizetype index = ItemAtPos(pos);
  TQuillonProject* project = fItems.ProjectAt(index);
  fDragArmed = false;
  if (event->button() == Qt::LeftButton) {
    // Order of the zones: a header's left 20 pixels toggle it, then the play square starts or
    // stops the project, then the right 26 pixels open the menu, and only then does the click
    // select.
    if (fItems.HeaderAt(index) && pos.x() < ScaleForDpi(20)) {
      ToggleHeader(index);
      return;
    }
    if (project && InPlayZone(pos.x())) {
      if (OnStartStop)
        OnStartStop(this, project);
      viewport()->update();
      return;
    }
    if (project && pos.x() >= fLineWidth - ScaleForDpi(26)) {
      if (OnPopup)
        OnPopup(this, project, pos.x(), pos.y());
      return;
    }
    setFocus(Qt::MouseFocusReason);
    Click(index);
    fDragArmed = fDragAutomatic && project;
    fPressPos = pos;
    return;
  }
  if (event->button() == Qt::RightButton && project) {
    if (OnPopup)
      OnPopup(this, project, pos.x(), pos.y());
    return;
  }
  // Other buttons, and right clicks that miss a project, go to the base class.
  QAbstractScrollArea::mousePressEvent(event);
}

void TQuillonListBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A drag starts only once the mouse has moved the platform's drag distance, measured as a
  // Manhattan length, from the press.
  if (fDragArmed && (event->buttons() & Qt::LeftButton) &&
      (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance()) {
    fDragArmed = false;
    StartDrag();
    return;
  }
  UpdateHover(pos);
}

void TQuillonListBox::mouseReleaseEvent(QMouseEvent* event) {
  fDragArmed = false;
  event->accept();
}

void TQuillonListBox::UpdateHover(const QPoint& pos) {
  bool changed = false;
  const qsizetype index = ItemAtPos(pos);
  TQuillonProject* project = fItems.ProjectAt(index);
  QString hint;
  if (project) {
    // The play square appears only for projects where IsProjectEditor or IsRestricted is true. It
    // stays while the mouse is elsewhere on the same project row, and clears over headers or below
    // the last row.
    if (InPlayZone(pos.x()) && index != fPlayButtonIndex && (project->IsProjectEditor() || project->IsRestricted())) {
      fPlayButtonIndex = static_cast<int32_t>(index);
      changed = true;
    }
    // Flag rects are in row coordinates, so the position is shifted by the row's top-left.
    const QPoint inRow = pos - ItemRect(index).topLeft();
    if (const TProjectFlagList* flags = project->GetFlags())
      for (const std::unique_ptr<TProjectFlag>& flag : *flags)
        if (flag->FlagRect.contains(inRow)) {
          hint = u'!' + flag->Text;
          break;
        }
  } else if (fPlayButtonIndex != -1) {
    fPlayButtonIndex = -1;
    changed = true;
  }
  if (hint != fHint) {
    fHint = hint;
    viewport()->setToolTip(PlainHint(hint));
    if (hint.isEmpty()) {
      QToolTip::hideText();
    } else {
      // A synthetic tooltip event shows the hint at once instead of after the usual delay.
      QHelpEvent help(QEvent::ToolTip, pos, viewport()->mapToGlobal(pos));
      QCoreApplication::sendEvent(viewport(), &help);
    }
    changed = true;
  }
  // A position past the last row clears the hover index instead of storing Count().
  const int32_t focused = index >= 0 && index < fItems.Count() ? static_cast<int32_t>(index) : -1;
  if (focused != fFocusedIndex) {
    fFocusedIndex = focused;
    changed = true;
  }
  if (changed) {
    // The timer restarts on every change and keeps firing while the mouse stays over the viewport.
    fUnfocusTimer->start();
    viewport()->update();
  }
}

void TQuillonListBox::UnfocusTimer() {
  if (viewport()->underMouse() || fFocusedIndex < 0)
    return;
  fFocusedIndex = -1;
  fUnfocusTimer->stop();
  viewport()->update();
}

bool TQuillonListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The hint's leading "!" asks to show it at once; the text follows it.
    if (fHint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), PlainHint(fHint.mid(1)), viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TQuillonListBox::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  // Only unmodified keys (keypad allowed) go through HandleKey, which sets key to 0 once it has
  // handled it.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
    HandleKey(key);
  if (key == 0) {
    event->accept();
    return;
  }
  if (key == Qt::Key_Delete && Selected()) {
    if (OnProjectDelete)
      OnProjectDelete(this, Selected());
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TQuillonListBox::StartDrag() {
  const qsizetype row = fItems.IndexOfProject(Selected());
  if (row < 0)
    return;
  // Drags the selected project, showing its row's image with the hotspot at the press point; exec
  // runs until the drag ends.
  auto* drag = new QDrag(this);
  drag->setMimeData(CreateDragData());
  drag->setPixmap(viewport()->grab(ItemRect(row)));
  drag->setHotSpot(fPressPos - ItemRect(row).topLeft());
  drag->exec(Qt::MoveAction);
}

QMimeData* TQuillonListBox::CreateDragData() const {
  auto* data = new QMimeData;
  data->setData(DragMimeType, DragIdentity());
  return data;
}

QByteArray TQuillonListBox::DragIdentity() const {
  // The process id plus this widget's address, so only drags that started in this very widget are
  // accepted.
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(this));
}

bool TQuillonListBox::AcceptsDrag(const QDropEvent* event) const {
  return event->mimeData()->data(DragMimeType) == DragIdentity();
}

void TQuillonListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrag(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TQuillonListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!AcceptsDrag(event)) {
    event->ignore();
    return;
  }
  AutoScroll(event->position().toPoint());
  event->acceptProposedAction();
}

void TQuillonListBox::AutoScroll(const QPoint& pos) {
  // Near the bottom (10 scaled pixels) or the top (10 unscaled pixels) the view scrolls by
  // ScaledPx[1] rows, clamped by SetTopIndex.
  const int step = ScaledPx[1];
  if (pos.y() > viewport()->height() - ScaleForDpi(10)) {
    if (TopIndex() < fItems.Count() - 1)
      SetTopIndex(TopIndex() + step);
  } else if (pos.y() < 10 && TopIndex() > 0) {
    SetTopIndex(TopIndex() - step);
  }
}

void TQuillonListBox::dropEvent(QDropEvent* event) {
  if (!AcceptsDrag(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Dropping below the last row passes Count() as the target.
  switch (fItems.Drop(ItemAtPos(event->position().toPoint()))) {
  case TQuillonListBoxDropResult::drChanged:
    // The rows are rebuilt before OnOrderChanged, so handlers see the new order.
    FillProjects(nullptr);
    if (OnOrderChanged)
      OnOrderChanged(this);
    break;
  case TQuillonListBoxDropResult::drRefused:
    // After the drag has ended: a message box inside the drop would hold the drag open.
    QTimer::singleShot(0, this, [] { ShowMessage(ListBoxRefusedText); });
    break;
  case TQuillonListBoxDropResult::drNothing:
    break;
  }
}
