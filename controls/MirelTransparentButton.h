#pragma once

#include "base/Flags.h"
#include "graphics/Colors.h"
#include "controls/MirelFrmUtilsWidgets.h"

#include <QChar>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QTimer;
class TCustomImageList;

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

// Which attributes the hot-track font keeps of its own when it is derived from the button's font; every
// attribute not named is taken from the button's font.
enum class TTrackFontOption { hoPreserveColor, hoPreserveHeight, hoPreserveName, hoPreservePitch, hoPreserveStyle };
using TTrackFontOptions = TSet<TTrackFontOption>;

// The hot-track font after taking over the button font's attributes that the options do not keep.
TColoredFont DeriveHotTrackFont(const TColoredFont& font, const TColoredFont& hotTrack, TTrackFontOptions options);

// The pulse of a button's glyph: 250 steps from the glyph colour to white and back (about 5 s at 20 ms a step).
// The weight of white at a step, 0 to 250.
int PulseWeight(int step);
// Each channel MulDiv(from, w, 250) + MulDiv(to, 250 - w, 250) with w = PulseWeight(step).
TColor PulseColor(TColor from, TColor to, int step);
// Where a glyph cell of the given size stands in a button of the given size.
QRect GlyphCellRect(QSize button, QSize glyph, TTextAlign align, int spacing, int glyphTopOffset);
// The glyph cell's size: the character's measured size 10 % wider; a width of 0 or less makes the cell a square of
// the image list's width (0 without a list).
QSize GlyphCellSize(QSize character, const TCustomImageList* images);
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
  // The caption's font and colour while hot with HotTrack; the first paint replaces the attributes that
  // HotTrackFontOptions does not keep by the button's.
  const QFont& HotTrackFont() const { return fHotTrackFont.Font; }
  void SetHotTrackFont(const QFont& value);
  TColor HotTrackFontColor() const { return fHotTrackFont.Color; }
  void SetHotTrackFontColor(TColor value);
  TTrackFontOptions HotTrackFontOptions() const { return fHotTrackFontOptions; }
  void SetHotTrackFontOptions(TTrackFontOptions value);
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
  // The width of the frame's lines (frame styles other than fsNone).
  int BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int value);
  // Bitmap glyphs: entry ImageIndex of the list is drawn centred in the glyph cell, under the symbol glyph. The
  // list is not owned and must outlive the button or be cleared first.
  const TCustomImageList* Images() const { return fImages; }
  void SetImages(const TCustomImageList* value);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int value);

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
  // The paint cycle: the frame, then glyph and caption.
  virtual void PaintBackgroundFrame(QPainter& canvas);
  virtual void PaintGlyphAndCaption(QPainter& canvas);
  // Draws nothing: PaintGlyphAndCaption draws the caption.
  virtual void DrawCaptionText(QPainter& canvas);
  virtual void DrawGlyph(const QRect& rect, QPainter& canvas);

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void AniStep();
  bool Pressed() const { return fMouseDown || fDown; }

  QFont fGlyphFont;
  TColor fGlyphFontColor = clBlack;
  QChar fGlyphFontChar = u'A';
  TColor fAniColor = clNone;
  // The pulse: a child timer on the GUI thread, deleted by StopAnimate or with the button.
  QTimer* fAniTimer = nullptr;
  int fAniStep = 0;
  TColor fAniFrom = clWhite;  // resolved when the pulse starts
  TColor fAniTo = clBlack;
  TColor fGlyphDownColor = clNone;
  int fGlyphTopOffset = 0;
  bool fTrackFontSet = false;

  QString fCaption;
  TColor fFontColor = clBtnText;
  TColor fColor = clBtnFace;
  bool fHotTrack = false;
  TColoredFont fHotTrackFont{QFont(), clHighlight};
  TTrackFontOptions fHotTrackFontOptions{TTrackFontOption::hoPreserveColor};
  bool fDown = false;
  bool fAllowAllUp = false;
  bool fShowPressed = true;
  int fPressOffset = 1;
  int fSpacing = 2;
  TTextAlign fTextAlign = TTextAlign::ttaCenter;
  bool fTransparent = true;
  bool fWordWrap = false;
  TFrameStyle fFrameStyle = TFrameStyle::fsNone;
  int fBorderWidth = 1;
  const TCustomImageList* fImages = nullptr;
  int fImageIndex = -1;
  bool fHot = false;
  bool fMouseDown = false;
};
