#pragma once

// Small helpers the pages share: a panel's ground colour, the date of a date box, and running a page's command
// with its errors told in a message.

#include "base/DateTime.h"
#include "base/Exception.h"
#include "controls/Dialogs.h"
#include "graphics/Colors.h"

#include <QString>
#include <exception>

class QBoxLayout;
class TMiTransparentButton;
class QDateEdit;
class QScrollArea;
class QWidget;

// The widget fills its background with Color (its window colour only: edits and lists in it keep theirs).
void SetWindowColor(QWidget* Widget, TColor Color);
// The widget fills its background with Color (window and base colours, so lists and boxes in it follow).
void SetBackground(QWidget* Widget, TColor Color);

// A page's white scrolling area at the end of Column: the scroll area (named "ScrollBox1", scrolling 8 pixels a
// step, its content keeping its own size) and the content widget inside it, named ContentName.
QScrollArea* AddPageScrollArea(QBoxLayout* Column, QWidget* Parent, const QString& ContentName, QWidget*& Content);

// A white-captioned button of a page's dark bottom bar (Segoe UI Light, 17 pixels, no glyph), Width x 33 pixels
// before scaling.
TMiTransparentButton* NewBarButton(QWidget* Parent, const QString& Name, const QString& Caption, int Width);

// The day a date box shows, and a day set into it.
TDateTime DateOfEdit(const QDateEdit* Edit);
void SetEditDate(QDateEdit* Edit, TDateTime Value);

// Runs a command of a page; an error it raises is told in a message and goes no further (no exception may leave a
// handler of the event loop).
template <class F>
void Guarded(QWidget* Parent, F&& Command) {
  try {
    Command();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, Parent);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, Parent);
  }
}
