/*
 * Page-building helpers: palette colours for a widget's ground, conversion between a date box and
 * TDateTime, a white scroll area appended to a page's column, and a bar button. SetBackground
 * builds on SetWindowColor, and AddPageScrollArea uses SetBackground for both its viewport and its
 * content.
 */
#include "PageHelpers.h"

#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"

#include <QBoxLayout>
#include <QDate>
#include <QDateEdit>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

void SetWindowColor(QWidget* Widget, TColor Color) {
  // Without auto-fill a plain widget paints no background, so the Window colour set below would
  // not show.
  Widget->setAutoFillBackground(true);
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::Window, ToQColor(Color));
  Widget->setPalette(palette);
}

void SetBackground(QWidget* Widget, TColor Color) {
  SetWindowColor(Widget, Color);
  // The palette is read again after SetWindowColor so that its Window colour is kept alongside
  // Base.
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::Base, ToQColor(Color));
  Widget->setPalette(palette);
}

TDateTime DateOfEdit(const QDateEdit* Edit) {
  const QDate d = Edit->date();
  return EncodeDate(d.year(), d.month(), d.day());
}

void SetEditDate(QDateEdit* Edit, TDateTime Value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Value, y, m, d);
  Edit->setDate(QDate(y, m, d));
}

QScrollArea* AddPageScrollArea(QBoxLayout* Column, QWidget* Parent, const QString& ContentName, QWidget*& Content) {
  auto* area = new QScrollArea(Parent);
  area->setObjectName(QStringLiteral("ScrollBox1"));
  area->setFrameShape(QFrame::NoFrame);
  // The content keeps its own size and the area scrolls it instead of stretching it.
  area->setWidgetResizable(false);
  area->verticalScrollBar()->setSingleStep(8);
  area->horizontalScrollBar()->setSingleStep(8);
  SetBackground(area->viewport(), clWhite);
  // Created without a parent: setWidget below gives it to the area, which owns it from then on.
  Content = new QWidget();
  Content->setObjectName(ContentName);
  SetBackground(Content, clWhite);
  area->setWidget(Content);
  // Stretch 1 lets the area take the column's spare height.
  Column->addWidget(area, 1);
  return area;
}

TMiTransparentButton* NewBarButton(QWidget* Parent, const QString& Name, const QString& Caption, int Width) {
  auto* b = new TMiTransparentButton(Parent);
  b->setObjectName(Name);
  b->SetCaption(Caption);
  b->SetGlyphFontChar(QChar());
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(17);
  b->setFont(font);
  b->SetFontColor(clWhite);
  b->setFixedSize(ScaleForDpi(Width), ScaleForDpi(33));
  return b;
}
