#pragma once

#include "graphics/Colors.h"
#include "controls/MirelFrmUtilsWidgets.h"

#include <QChar>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

enum class TTextAlign {
  ttaTopLeft,
  ttaTop,
  ttaTopRight,
  ttaRight,
  ttaBottomRight,
  ttaBottom,
  ttaBottomLeft,
  ttaLeft,
  ttaCenter,
};
enum class TFrameStyle { fsRegular, fsIndent, fsExplorer, fsNone, fsLight, fsDark, fsMono };

// The pulse of a button's glyph: 250 steps from the glyph colour to white and back (about 5 s at 20 ms a step).
// The weight of white at a step, 0 to 250.
int PulseWeight(int step);
// Each channel MulDiv(from, w, 250) + MulDiv(to, 250 - w, 250) with w = PulseWeight(step).
TColor PulseColor(TColor from, TColor to, int step);
// Where a glyph cell of the given size stands in a button of the given size.
QRect GlyphCellRect(QSize button, QSize glyph, TTextAlign align, int spacing, int glyphTopOffset);
// Where a caption of the measured size stands; captionRect is the glyph cell moved right by its width and the
// spacing.
QPoint CaptionPosition(QSize button, QSize text, const QRect& captionRect, TTextAlign align, int spacing);

// A flat tool button without a window of its own whose glyph is one character of a symbol font, drawn in a
// colour that follows the button's state, with an optional caption to its right. It can pulse its glyph
// colour to draw the user's attention.
class TMiTransparentButton : public QWidget, public IDpiScalable {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TMiTransparentButton* sender)>;

  explicit TMiTransparentButton(QWidget* parent = nullptr);
  ~TMiTransparentButton() override;

  const QFont& GlyphFont() const { return fGlyphFont; }
  void SetGlyphFont(const QFont& value);
  // The glyph font's colour.
  TColor GlyphFontColor() const { return fGlyphFontColor; }
  void SetGlyphFontColor(TColor value);
  // U+0000: no symbol glyph.
  QChar GlyphFontChar() const { return fGlyphFontChar; }
  void SetGlyphFontChar(QChar value);
  // clNone: a down button uses the hot-track colour.
  TColor GlyphDownColor() const { return fGlyphDownColor; }
  void SetGlyphDownColor(TColor value);
  int GlyphTopOffset() const { return fGlyphTopOffset; }
  void SetGlyphTopOffset(int value);

  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& value);
  // The caption's colour (the button font's colour).
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  bool HotTrack() const { return fHotTrack; }
  void SetHotTrack(bool value) { fHotTrack = value; }
  TColor HotTrackFontColor() const { return fHotTrackFontColor; }
  void SetHotTrackFontColor(TColor value) { fHotTrackFontColor = value; }
  bool Down() const { return fDown; }
  void SetDown(bool value);
  // A click flips Down (a toggle that stays down).
  bool AllowAllUp() const { return fAllowAllUp; }
  void SetAllowAllUp(bool value) { fAllowAllUp = value; }
  bool ShowPressed() const { return fShowPressed; }
  void SetShowPressed(bool value) { fShowPressed = value; }
  int PressOffset() const { return fPressOffset; }
  void SetPressOffset(int value) { fPressOffset = value; }
  int Spacing() const { return fSpacing; }
  void SetSpacing(int value);
  TTextAlign TextAlign() const { return fTextAlign; }
  void SetTextAlign(TTextAlign value);
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool value);
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool value);
  TFrameStyle FrameStyle() const { return fFrameStyle; }
  void SetFrameStyle(TFrameStyle value);

  // Starts the pulse from white to the glyph colour and back unless one runs.
  void Animate();
  void StopAnimate();
  bool Animating() const { return fAniTimer != nullptr; }
  // The pulse colour shown now; clNone while not pulsing.
  TColor AniColor() const { return fAniColor; }

  bool Hot() const { return fHot; }
  bool MouseDown() const { return fMouseDown; }

  void ChangeScale(int32_t M, int32_t D) override;

  TNotifyEvent OnClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void PaintBackgroundFrame(QPainter& canvas);
  void PaintGlyphAndCaption(QPainter& canvas);
  void DrawGlyph(const QRect& rect, QPainter& canvas);
  void AniStep();
  bool Pressed() const { return fMouseDown || fDown; }

  QFont fGlyphFont;
  TColor fGlyphFontColor = clBlack;
  QChar fGlyphFontChar = u'A';
  TColor fAniColor = clNone;
  std::unique_ptr<QTimer> fAniTimer;
  int fAniStep = 0;
  TColor fGlyphDownColor = clNone;
  int fGlyphTopOffset = 0;

  QString fCaption;
  TColor fFontColor = clBtnText;
  TColor fColor = clBtnFace;
  bool fHotTrack = false;
  TColor fHotTrackFontColor = clHighlight;
  bool fDown = false;
  bool fAllowAllUp = false;
  bool fShowPressed = true;
  int fPressOffset = 1;
  int fSpacing = 2;
  TTextAlign fTextAlign = TTextAlign::ttaCenter;
  bool fTransparent = true;
  bool fWordWrap = false;
  TFrameStyle fFrameStyle = TFrameStyle::fsNone;
  bool fHot = false;
  bool fMouseDown = false;
};
