#pragma once

#include "AeroPanel.h"

#include <functional>

// How a section sits in its container: alClient takes all remaining space, the others keep their own height.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// The alignment recorded for a widget (alNone when never set). Setting alClient frees the widget's height and
// gives it the stretch of its container's box layout; any other alignment takes the stretch away.
TAlign ControlAlign(const QWidget* control);
void SetControlAlign(QWidget* control, TAlign value);

// The clickable caption bar of a collapsible section: the section is the bar's parent widget, open when it is
// taller than the bar plus CollapseMargin. A click on an image toggles it.
class TTarvexRollUp : public TAeroPanel {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TTarvexRollUp* sender)>;

  explicit TTarvexRollUp(QWidget* parent = nullptr);
  ~TTarvexRollUp() override;

  int CloseImageIndex() const { return fCloseImageIndex; }
  void SetCloseImageIndex(int value) { fCloseImageIndex = value; }
  int OpenImageIndex() const { return fOpenImageIndex; }
  void SetOpenImageIndex(int value) { fOpenImageIndex = value; }
  bool Animate() const { return fAnimate; }
  void SetAnimate(bool value) { fAnimate = value; }
  // The state Loaded applies.
  bool DefaultIsOpen() const { return fIsOpen; }
  void SetDefaultIsOpen(bool value) { fIsOpen = value; }
  bool RollUpEnabled() const { return fRollUpEnabled; }
  void SetRollUpEnabled(bool value) { fRollUpEnabled = value; }
  int CollapseMargin() const { return fCollapseMargin; }
  void SetCollapseMargin(int value) { fCollapseMargin = value; }
  // A partner that opens when this one closes and the reverse; linked both ways.
  TTarvexRollUp* ExchangePanel() const { return fExchangePanel; }
  void SetExchangePanel(TTarvexRollUp* value);

  bool IsOpen() const;
  // Opens or rolls up the section; ignored while a roll-up animation runs.
  void SetIsOpen(bool value);

  TNotifyEvent OnOpenChanged;

  void ImageClick(int image) override;
  using TAeroPanel::DoDraw;
  void DoDraw(TColor aColor) override;
  void Loaded() override;
  void FullRepaint();

private:
  // Collapses this bar's section to the bar and gives the partner's section the remaining space.
  void ExchangeWith(TTarvexRollUp* opening, TTarvexRollUp* closing);
  void AnimateHeight(QWidget* section, int target);

  int fCloseImageIndex = -1;
  int fOpenImageIndex = -1;
  bool fAnimate = false;
  bool fIsOpen = false;
  bool fRollUpEnabled = true;
  int fCollapseMargin = 5;
  TTarvexRollUp* fExchangePanel = nullptr;
  TAlign fOldAlign = TAlign::alNone;
  bool fAnimating = false;
};
