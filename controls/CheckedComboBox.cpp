/*
 * A combo box whose model is a QStandardItemModel of checkable entries. Event filters on the popup
 * view turn clicks and Space into check toggles instead of choosing an entry. The closed box is
 * painted with CheckedText in place of the current item. fPressInList, cleared in showPopup, makes
 * sure only a press that began in the open list can toggle. Toggles and the menu commands go
 * through Changed, which repaints and raises OnChange, while SetChecked only repaints.
 */
#include "CheckedComboBox.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

const QString TCheckedComboBox::SelectAllText = QStringLiteral("&Select all");
const QString TCheckedComboBox::DeselectAllText = QStringLiteral("&Deselect all");
const QString TCheckedComboBox::InvertAllText = QStringLiteral("&Invert all");

// The model is parented to the box, which owns it. The viewport gets mouse events and the view
// gets key events, and the view's own context menu is turned off because the filter opens the menu
// itself.
TCheckedComboBox::TCheckedComboBox(QWidget* parent) : QComboBox(parent), fModel(new QStandardItemModel(this)) {
  setModel(fModel);
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  view()->setContextMenuPolicy(Qt::NoContextMenu);
}

void TCheckedComboBox::Clear() {
  fModel->clear();
  update();
}

int TCheckedComboBox::Count() const {
  return fModel->rowCount();
}

void TCheckedComboBox::AddItem(const QString& Text, const QVariant& Data) {
  auto* item = new QStandardItem(Text);
  // Without ItemIsSelectable an entry can be checked but never selected.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setData(Qt::Unchecked, Qt::CheckStateRole);
  item->setData(Data, Qt::UserRole);
  fModel->appendRow(item);
  update();
}

// Index must lie in 0..Count()-1; the model gives no item outside that range.
QString TCheckedComboBox::Text(int Index) const {
  return fModel->item(Index)->text();
}

QVariant TCheckedComboBox::Data(int Index) const {
  return fModel->item(Index)->data(Qt::UserRole);
}

bool TCheckedComboBox::Checked(int Index) const {
  return fModel->item(Index)->checkState() == Qt::Checked;
}

void TCheckedComboBox::SetChecked(int Index, bool Value) {
  fModel->item(Index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
  update();
}

void TCheckedComboBox::Changed() {
  update();
  if (OnChange)
    OnChange(this);
}

// Out-of-range indices, such as -1 from a click below the last entry, toggle nothing.
void TCheckedComboBox::Toggle(int Index) {
  if (Index < 0 || Index >= Count())
    return;
  SetChecked(Index, !Checked(Index));
  Changed();
}

// OnChange is raised once, and only if at least one entry was unchecked.
void TCheckedComboBox::CheckAll() {
  bool changed = false;
  for (int i = 0; i < Count(); ++i)
    if (!Checked(i)) {
      SetChecked(i, true);
      changed = true;
    }
  if (changed)
    Changed();
}

void TCheckedComboBox::UncheckAll() {
  bool changed = false;
  for (int i = 0; i < Count(); ++i)
    if (Checked(i)) {
      SetChecked(i, false);
      changed = true;
    }
  if (changed)
    Changed();
}

// Every entry changes, so any non-empty list raises OnChange.
void TCheckedComboBox::InvertAll() {
  for (int i = 0; i < Count(); ++i)
    SetChecked(i, !Checked(i));
  if (Count() > 0)
    Changed();
}

QString TCheckedComboBox::CheckedText() const {
  QStringList texts;
  for (int i = 0; i < Count(); ++i)
    if (Checked(i))
      texts << Text(i);
  return texts.join(QStringLiteral(", "));
}

void TCheckedComboBox::showPopup() {
  // The press that opens the list did not start in it, so its release must not toggle.
  fPressInList = false;
  QComboBox::showPopup();
}

void TCheckedComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Shows, say, "A, C" for the checked entries A and C, with no icon.
  option.currentText = CheckedText();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TCheckedComboBox::ShowMenu(const QPoint& globalPos) {
  QMenu menu(this);
  menu.addAction(SelectAllText, this, [this] { CheckAll(); });
  menu.addAction(DeselectAllText, this, [this] { UncheckAll(); });
  menu.addAction(InvertAllText, this, [this] { InvertAll(); });
  // Runs modally; each action goes through a command, so OnChange follows a real change.
  menu.exec(globalPos);
}

void TCheckedComboBox::contextMenuEvent(QContextMenuEvent* event) {
  ShowMenu(event->globalPos());
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport()) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        ShowMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
      }
      fPressInList = true;
      // A left press passes on to the view, while a double click is consumed; its following
      // release toggles once more.
      return event->type() == QEvent::MouseButtonDblClick;
    case QEvent::MouseButtonRelease: {
      // The release of the press that opened the list toggles nothing.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && fPressInList)
        Toggle(view()->indexAt(mouse->position().toPoint()).row());
      fPressInList = false;
      // Each release on the list is consumed, so neither the view nor the base filter acts on it.
      return true;
    }
    default:
      break;
    }
  } else if (watched == view() && event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    // Space toggles the current entry and is consumed.
    Toggle(view()->currentIndex().row());
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}
