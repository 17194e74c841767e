#pragma once

#include "graphics/Colors.h"

#include <QImage>
#include <QWidget>

class QTimer;

// The small busy animation: twelve 16 x 16 frames (the resources INDICATOR0 to INDICATORB) drawn over what lies
// under the indicator, one frame further at each tick of its timer.
class TIndicator : public QWidget {
  Q_OBJECT
public:
  explicit TIndicator(QWidget* AOwner);

  // An inactive indicator shows its background only. Becoming active first grabs the background; the value
  // switches the timer, which runs from creation until Active is first assigned.
  bool Active() const { return fActive; }
  void SetActive(bool Value);
  // Frames per second (at least 1).
  int Speed() const { return fSpeed; }
  void SetSpeed(int Value);
  // The frame shown now, 0 to 11.
  int Index() const { return fIndex; }

  // The background is the parent's picture under the indicator (until FillBackGround): the indicator paints no
  // background of its own, so the parent's current picture shows beneath the frame.
  void GrabBackGround();
  // The background becomes the colour and is no longer grabbed from the parent.
  void FillBackGround(TColor Color);

  // Index := Index mod 12, then draws that frame at (x, y).
  static void PaintIndicator(QPainter& Canvas, int x, int y, int& Index);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void TimerTick();

  bool fActive = false;
  QTimer* fTimer;
  int fSpeed = 10;
  int fIndex = 0;
  QImage fBackGround;  // transparent while the parent's picture is the background
  bool fNeedsGrabbing = true;
};
