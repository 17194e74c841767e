#include "PageHelpers.h"

#include <QDate>
#include <QDateEdit>
#include <QPalette>
#include <QWidget>

void SetBackground(QWidget* Widget, TColor Color) {
  Widget->setAutoFillBackground(true);
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::Window, ToQColor(Color));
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
