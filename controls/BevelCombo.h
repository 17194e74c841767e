#pragma once

// A combo box that paints a flat bevel and its own drop-down button area over the platform's drawing.

#include "graphics/Colors.h"
#include "graphics/DrawEdge.h"

#include <QComboBox>

enum class TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };

class TSComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TSComboBox(QWidget* parent = nullptr);

  // 0: the button area is as wide as it is high.
  int ButtonWidth() const { return fButtonWidth; }
  void SetButtonWidth(int value);
  TBevelKind BevelKind() const { return fBevelKind; }
  void SetBevelKind(TBevelKind value);
  TBevelCut BevelInner() const { return fBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return fBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  TDrawEdges BevelEdges() const { return fBevelEdges; }
  void SetBevelEdges(TDrawEdges value);
  // Off: the bevel is drawn monochrome.
  bool Ctl3D() const { return fCtl3D; }
  void SetCtl3D(bool value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);

  // The client rectangle inside the bevel, and the button area at its right.
  QRect BevelInside() const;
  QRect ButtonRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TEdgeLook EdgeLook() const;
  void PaintBevel(QPainter& canvas, QRect& rect) const;

  int fButtonWidth = 0;
  TBevelKind fBevelKind = TBevelKind::bkNone;
  TBevelCut fBevelInner = TBevelCut::bvRaised;
  TBevelCut fBevelOuter = TBevelCut::bvLowered;
  TDrawEdges fBevelEdges = AllDrawEdges;
  bool fCtl3D = true;
  TColor fColor = clWindow;
};
