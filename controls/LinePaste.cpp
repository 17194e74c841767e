#include "LinePaste.h"

#include "OutsidePaste.h"
#include "OutsideText.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace {

// The dynamic properties a line edit's pastes are kept in.
const char* const SerialProperty = "quillonPasteSerial";  // the last paste started
const char* const PendingProperty = "quillonPastePending";
const char* const OwnKeysProperty = "quillonOwnPasteKeys";

// The line edit that Watched (a line edit, a spin box, an editable combo box) types into; none for another widget.
QLineEdit* LineEditOf(QObject* Watched) {
  if (auto* edit = qobject_cast<QLineEdit*>(Watched))
    return edit;
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(Watched))
    return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  if (auto* combo = qobject_cast<QComboBox*>(Watched))
    return combo->lineEdit();
  return nullptr;
}

// The letters and digits of Text from From on, in lower case: what an input mask keeps of a text, whatever literals
// it puts between them.
QString LettersAndDigits(const QString& Text, qsizetype From = 0) {
  QString kept;
  for (qsizetype i = From; i < Text.size(); ++i)
    if (Text[i].isLetterOrNumber())
      kept += Text[i].toLower();
  return kept;
}

// Shortens a text for a sentence that quotes it.
QString Quoted(const QString& Text) {
  const qsizetype most = 40;
  return u'"' + (Text.size() > most ? Text.left(most) + QChar(0x2026) : Text) + u'"';
}

// Whether Edit took Text whole where the selection began (At), of Length characters, Before its text then and After
// now.
bool TookWhole(const QLineEdit& Edit, const QString& Text, qsizetype At, qsizetype Length, const QString& Before,
               const QString& After) {
  if (!Edit.inputMask().isEmpty()) {
    // A mask puts its literals between the characters: Text put in at At of the same mask over blanks keeps all
    // that the mask keeps and nothing else.
    QLineEdit probe;
    probe.setInputMask(Edit.inputMask());
    probe.setCursorPosition(static_cast<int>(At));
    probe.insert(Text);
    return LettersAndDigits(probe.displayText(), At) == LettersAndDigits(Text);
  }
  if (qobject_cast<const QAbstractSpinBox*>(Edit.parent())) {
    // A spin box reads what goes in its own way (a day's "5" as "05"): only a paste it took nothing of is refused,
    // and a whole text of a date edit that is no date of its form, which it would turn into another ("31-04-2026"
    // into the 30th).
    const auto* dates = qobject_cast<const QDateTimeEdit*>(Edit.parent());
    if (dates && Length == Before.size() && After != Text &&
        !QDateTime::fromString(Text.trimmed(), dates->displayFormat()).isValid())
      return false;
    const QString whole = QString(Before).replace(At, Length, Text);
    return After != Before || whole == Before;
  }
  return After.mid(At).startsWith(Text, Qt::CaseInsensitive);
}

// Puts Text in where the caret is (in place of the selection). Where Edit's input mask, validator or length would
// keep only part of it (a fifth digit of a year in a date's mask, letters in a number), Edit is left as it was and
// the refusal is told.
void InsertWhole(QLineEdit& Edit, const QString& Text) {
  const QString before = Edit.text();
  const qsizetype at = Edit.hasSelectedText() ? Edit.selectionStart() : Edit.cursorPosition();
  const int cursor = Edit.cursorPosition();
  const int selectionStart = Edit.selectionStart();
  const int selectionLength = Edit.selectionLength();
  // A date edit holds its value apart from its text: it is put back as well.
  auto* dates = qobject_cast<QDateTimeEdit*>(Edit.parent());
  const QDateTime was = dates ? dates->dateTime() : QDateTime();
  Edit.insert(Text);
  const QString after = Edit.text();
  if (TookWhole(Edit, Text, at, selectionLength, before, after))
    return;
  if (after != before && Edit.isUndoAvailable())
    Edit.undo();
  if (Edit.text() != before)
    Edit.setText(before);
  if (dates)
    dates->setDateTime(was);
  if (selectionStart >= 0)
    Edit.setSelection(selectionStart, selectionLength);
  else
    Edit.setCursorPosition(cursor);
  const QString what =
      after == before
          ? QStringLiteral("%1 does not go in here: this field does not take it.").arg(Quoted(Text))
          : QStringLiteral("%1 does not go in here whole: it would make %2.").arg(Quoted(Text), Quoted(after));
  TellRefusedPaste(what, *Edit.window());
}

// Reads the text (Read) and decides it off the GUI thread, within the bounds of plain text and of Edit's length; puts
// it in where the caret is then, or tells the refusal.
void DecideForLine(QLineEdit& Edit, TOutsideRead Read) {
  const quint64 serial = Edit.property(SerialProperty).toULongLong() + 1;
  Edit.setProperty(SerialProperty, serial);
  Edit.setProperty(PendingProperty, true);
  TTextBounds bounds;
  bounds.TextLength = std::min<qsizetype>(bounds.TextLength, Edit.maxLength());
  QLineEdit* edit = &Edit;
  DecideOutsideText(std::move(Read), bounds, edit, [edit, serial](const TBoundedText& Bounded) {
    if (edit->property(SerialProperty).toULongLong() != serial)
      return;
    edit->setProperty(PendingProperty, false);
    if (Bounded.Form == TBoundedText::Refused)
      TellRefusedPaste(Bounded.Refusal, *edit->window());
    else if (!edit->isReadOnly())
      InsertWhole(*edit, Bounded.Text);
  });
}

// Points the paste entry of Menu, the context menu of Edit, at the bounded paste: the entry connected to
// QLineEdit::paste (by its name: Qt connects it so).
void BoundMenuPaste(QMenu& Menu, QLineEdit& Edit) {
  for (QAction* action : Menu.actions())
    if (QObject::disconnect(action, SIGNAL(triggered()), &Edit, SLOT(paste())))
      QObject::connect(action, &QAction::triggered, &Edit, [&Edit] { PasteIntoLine(Edit); });
}

}  // namespace

void PasteIntoLine(QLineEdit& Edit, QClipboard::Mode Mode) {
  if (Edit.isReadOnly())
    return;
  if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(Mode))
    DecideForLine(Edit, OutsideTextOf(*data, PlainTextOfData));
}

bool PasteKeyIntoLine(QLineEdit& Edit, QKeyEvent* Event) {
  if (!Event->matches(QKeySequence::Paste))
    return false;
  PasteIntoLine(Edit);
  return true;
}

void HandlesItsPasteKeys(QLineEdit& Edit) {
  Edit.setProperty(OwnKeysProperty, true);
}

bool LinePastePending(const QLineEdit& Edit) {
  return Edit.property(PendingProperty).toBool();
}

TLinePastes::TLinePastes() {
  QCoreApplication::instance()->installEventFilter(this);
}

TLinePastes::~TLinePastes() {
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TLinePastes::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::KeyPress: {
      if (!static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Paste))
        return false;
      QLineEdit* edit = LineEditOf(Watched);
      if (!edit || edit->property(OwnKeysProperty).toBool() || edit->isReadOnly())
        return false;
      PasteIntoLine(*edit);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* edit = qobject_cast<QLineEdit*>(Watched);
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      if (!edit || mouse->button() != Qt::MiddleButton || edit->isReadOnly() ||
          !QGuiApplication::clipboard()->supportsSelection())
        return false;
      edit->deselect();
      edit->setCursorPosition(edit->cursorPositionAt(mouse->position().toPoint()));
      PasteIntoLine(*edit, QClipboard::Selection);
      return true;
    }
    case QEvent::Show:
      // The context menu of a line edit (QLineEdit's own, or a spin box's of its edit) is made with the edit as its
      // parent, its paste entry connected to QLineEdit::paste.
      if (auto* menu = qobject_cast<QMenu*>(Watched))
        if (auto* edit = qobject_cast<QLineEdit*>(menu->parent()))
          BoundMenuPaste(*menu, *edit);
      return false;
    case QEvent::Drop: {
      auto* edit = qobject_cast<QLineEdit*>(Watched);
      auto* drop = static_cast<QDropEvent*>(Event);
      // A move of the edit's own text within it is Qt's.
      if (!edit || edit->isReadOnly() || drop->source() == edit || !drop->mimeData()->hasText())
        return false;
      edit->deselect();
      edit->setCursorPosition(edit->cursorPositionAt(drop->position().toPoint()));
      DecideForLine(*edit, OutsideTextOf(*drop->mimeData(), PlainTextOfData));
      drop->acceptProposedAction();
      // The caret the drag showed at the drop goes, as after Qt's own drop.
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(edit, &leave);
      return true;
    }
    default:
      return false;
  }
}
