/*
 * Collapsible sections driven by a caption bar: the bar's parent widget is the section, and its
 * height decides whether it is open. Alignment is kept in a widget property that also sets the
 * box-layout stretch, so an opened partner can fill the space its closed partner gives up.
 * SetIsOpen either swaps a linked pair or resizes the single section, optionally stepping the
 * height with events processed in between. Loaded records the section's alignment before it
 * applies the default state.
 */
#include "TarvexRollUp.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QThread>
#include <QVariant>

namespace {

constexpr char AlignProperty[] = "quillonAlign";

// An alClient section keeps its free height; fixing it would undo the stretch SetControlAlign gave
// it.
void SetSectionHeight(QWidget* section, int height) {
  if (ControlAlign(section) != TAlign::alClient)
    section->setFixedHeight(height);
}

}  // namespace

TAlign ControlAlign(const QWidget* control) {
  const QVariant v = control->property(AlignProperty);
  return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::alNone;
}

void SetControlAlign(QWidget* control, TAlign value) {
  control->setProperty(AlignProperty, static_cast<int>(value));
  const bool client = value == TAlign::alClient;
  // Clearing both limits undoes a height SetSectionHeight fixed earlier, so the layout can stretch
  // the section.
  if (client) {
    control->setMinimumHeight(0);
    control->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  if (QWidget* container = control->parentWidget())
    if (auto* box = qobject_cast<QBoxLayout*>(container->layout()))
      box->setStretchFactor(control, client ? 1 : 0);
}

TTarvexRollUp::TTarvexRollUp(QWidget* parent) : TAeroPanel(parent) {}

TTarvexRollUp::~TTarvexRollUp() {
  // Unlinks the partner so that it keeps no pointer to this bar.
  SetExchangePanel(nullptr);
}

void TTarvexRollUp::SetExchangePanel(TTarvexRollUp* value) {
  // This check ends the mutual recursion: the partner's call back to this bar finds the link
  // already set. The old partner is unlinked only while it still points here.
  if (value == fExchangePanel)
    return;
  TTarvexRollUp* old = fExchangePanel;
  fExchangePanel = value;
  if (old && old->fExchangePanel == this)
    old->SetExchangePanel(nullptr);
  if (value)
    value->SetExchangePanel(this);
}

bool TTarvexRollUp::IsOpen() const {
  if (const QWidget* section = parentWidget())
    return section->height() > height() + fCollapseMargin;
  return fIsOpen;
}

void TTarvexRollUp::ExchangeWith(TTarvexRollUp* opening, TTarvexRollUp* closing) {
  if (QWidget* section = closing->parentWidget()) {
    SetControlAlign(section, closing->fOldAlign);
    SetSectionHeight(section, closing->height() + closing->fCollapseMargin);
  }
  closing->FullRepaint();
  if (QWidget* section = opening->parentWidget())
    SetControlAlign(section, TAlign::alClient);
  opening->FullRepaint();
}

void TTarvexRollUp::AnimateHeight(QWidget* section, int target) {
  const int step = target > section->height() ? 1 : -1;
  for (int h = section->height() + step; step > 0 ? h <= target : h >= target; h += step) {
    // Steps are applied only at multiples of ten and at the target: going from 25 to 60 sets 30,
    // 40, 50 and 60, each after a 5 ms pause.
    if (h % 10 == 0 || h == target) {
      QThread::msleep(5);
      SetSectionHeight(section, h);
      // This lets the layout repaint between steps, and it can also deliver another click, which
      // fAnimating turns away.
      QCoreApplication::processEvents();
    }
  }
}

void TTarvexRollUp::SetIsOpen(bool value) {
  if (fAnimating)
    return;
  if (fExchangePanel) {
    if (value)
      ExchangeWith(this, fExchangePanel);
    else
      ExchangeWith(fExchangePanel, this);
    TTarvexRollUp* partner = fExchangePanel;
    if (OnOpenChanged)
      OnOpenChanged(this);
    // Both handlers get this bar as sender.
    if (partner->OnOpenChanged)
      partner->OnOpenChanged(this);
    return;
  }
  QWidget* section = parentWidget();
  if (section) {
    fAnimating = true;
    if (value) {
      // The open height reaches the bottom of the lowest visible child plus 3 pixels.
      int e = 0;
      for (QObject* o : section->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden())
          e = std::max(e, w->y() + w->height());
      if (fAnimate && section->height() < e + 3)
        AnimateHeight(section, e + 3);
      SetSectionHeight(section, e + 3);
    } else {
      const TAlign align = ControlAlign(section);
      // A client-aligned or side-aligned section is left at its size.
      if (align == TAlign::alNone || align == TAlign::alTop || align == TAlign::alBottom) {
        const int target = height() + fCollapseMargin;
        if (fAnimate)
          AnimateHeight(section, target);
        SetSectionHeight(section, target);
      }
    }
    fAnimating = false;
  }
  FullRepaint();
  if (OnOpenChanged)
    OnOpenChanged(this);
}

void TTarvexRollUp::ImageClick(int image) {
  TAeroPanel::ImageClick(image);
  if (fRollUpEnabled)
    SetIsOpen(!IsOpen());
}

void TTarvexRollUp::DoDraw(TColor aColor) {
  SetImageIndex(IsOpen() ? fCloseImageIndex : fOpenImageIndex);
  TAeroPanel::DoDraw(aColor);
}

void TTarvexRollUp::Loaded() {
  TAeroPanel::Loaded();
  // Recorded before SetIsOpen, which may switch the section to alClient in an exchange.
  if (const QWidget* section = parentWidget())
    fOldAlign = ControlAlign(section);
  SetIsOpen(fIsOpen);
}

void TTarvexRollUp::FullRepaint() {
  DoDraw();
  repaint();
}
