/*
 * Paints one project entry with QPainter: a colour strip with a play or pause icon, the project
 * picture or a drawn block icon, the name and the total time. The list layout also shows a cloud
 * mark, flag glyphs and attribute text. TProjectData::Draw has two paths. Any layout other than
 * qllNone draws a single row with a menu image. qllNone draws two rows: it first shrinks the
 * name's rectangle by the room the marks after it need, then draws those marks left to right from
 * the name's end. Most sizes pass through S for the screen's DPI.
 */
#include "QuillonDrawUnit.h"

#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

const std::array<QString, 6> FontNames{
    QStringLiteral("Segoe UI"), QStringLiteral("Calibri"), QStringLiteral("Calibri"),
    QStringLiteral("Arial"),    QStringLiteral("Arial"),   QStringLiteral("Times New Roman"),
};

const std::array<QString, 6> LightFontNames{
    QStringLiteral("Segoe UI Light"), QStringLiteral("Calibri Light"), QStringLiteral("Calibri"),
    QStringLiteral("Arial Light"),    QStringLiteral("Arial"),         QStringLiteral("Times New Roman"),
};

// Draw positions all three menu images by MenuImage's height.
QImage MenuImage;
QImage MenuImageHot;
QImage MenuImageWhite;
// -1 until set; Draw passes them to the icon library as image indices.
int32_t PlayImageIndex = -1;
int32_t PauseImageIndex = -1;

namespace {
constexpr TColor NameColor = 0x3D3D4D;
constexpr TColor ListTimeColor = 0x7070A7;
constexpr TColor MarkColor = 0x808080;
constexpr char16_t CloudGlyph = 0xF0C2;
constexpr int NameFontSize = 10;

// Scales a pixel count for the DPI. The bare numbers Draw uses directly, such as the 16 of the
// play icon or the 10 of the list strip, are not scaled.
int S(int value) {
  return ScaleForDpi(value);
}

void SetFont(QPainter& canvas, const QString& family, int points, bool bold) {
  QFont font(family);
  font.setPointSize(points);
  font.setBold(bold);
  canvas.setFont(font);
}

void SetBold(QPainter& canvas, bool bold) {
  QFont font = canvas.font();
  font.setBold(bold);
  canvas.setFont(font);
}

int TextHeight(const QPainter& canvas) {
  return canvas.fontMetrics().height();
}

int TextWidth(const QPainter& canvas, const QString& text) {
  return canvas.fontMetrics().horizontalAdvance(text);
}

// The width a text needs to show whole: its fractional width rounded up (TextWidth rounds to the nearest pixel,
// which can leave a text a fraction too wide for the rectangle and cut it).
int WholeTextWidth(const QPainter& canvas, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(canvas.font(), canvas.device()).horizontalAdvance(text)));
}

// One line at (x, y), the top of the text cell.
void TextOut(QPainter& canvas, int x, int y, const QString& text) {
  // drawText takes the baseline, so adding the ascent makes y the top of the text.
  canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

// One line in the rectangle from its top left, cut with an ellipsis where it does not fit.
void TextRectEllipsis(QPainter& canvas, const QRect& rect, const QString& text) {
  // Nothing is drawn into an empty or inverted rectangle.
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  const QString shown = canvas.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// The width of the text as one line cut with an ellipsis to at most maxWidth.
int EllipsisWidth(const QPainter& canvas, const QString& text, int maxWidth) {
  if (maxWidth <= 0)
    return 0;
  // The width actually drawn, which Draw uses to narrow the name's rectangle to the name itself.
  return TextWidth(canvas, canvas.fontMetrics().elidedText(text, Qt::ElideRight, maxWidth));
}

void DrawPlayPause(QPainter& canvas, int x, int y, bool active, bool enabled) {
  GetIconListLibrary().Draw(canvas, x, y, enabled, TIconListSize::ic16, active ? PauseImageIndex : PlayImageIndex);
}
}  // namespace

QString IconFontFamily() {
  static const QString family = [] {
    // Loaded once on the first call. When loading fails or reports no family, the family name
    // "FontAwesome" is used instead.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(QUILLON_FONTAWESOME_TTF));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QStringLiteral("FontAwesome") : families.first();
  }();
  return family;
}

void DrawQUILIcon(QPainter& aCanvas, int Left, int Top, int Size, TColor Color) {
  const QBrush brush = aCanvas.brush();
  const QColor color = ToQColor(Color);
  // The top half across the full width and the left half down the full height. For Size 16 that is
  // a 16 by 8 band and an 8 by 16 band, leaving the lower right quarter empty.
  aCanvas.fillRect(RectLTRB(Left, Top, Left + Size, Top + Size / 2), color);
  aCanvas.fillRect(RectLTRB(Left, Top, Left + Size / 2, Top + Size), color);
  aCanvas.setBrush(brush);
}

void TProjectData::Draw(QPainter& aCanvas, const QRect& aRect, TQUilLayout aLayout, TAeroButtonState aState,
                        TColor aBackGround) {
  const int L = aRect.x();
  const int T = aRect.y();
  const int R = Right(aRect);
  const int B = Bottom(aRect);

  const QString bodyFont = QStringLiteral("Calibri");
  SetFont(aCanvas, bodyFont, NameFontSize, false);
  const QImage* picture = GetPicture(aLayout == TQUilLayout::qllNone);
  // Without a picture, Z is the icon size: 32 in the list layout and 16 in the others.
  const int Z = picture ? picture->height() : aLayout == TQUilLayout::qllNone ? 32 : 16;
  const bool active = GetActive();

  if (aLayout != TQUilLayout::qllNone) {
    const bool compact = aLayout == TQUilLayout::qllCompact;
    aCanvas.fillRect(aRect, ToQColor(aBackGround));
    aCanvas.fillRect(RectLTRB(L, T, L + S(26), B), ToQColor(GetColor()));
    aCanvas.setBrush(Qt::NoBrush);
    // The icon is always enabled in the compact layout; otherwise it is enabled only in the normal
    // state.
    DrawPlayPause(aCanvas, L + (S(26) - 16) / 2, (T + B - 16) / 2, active,
                  compact || aState == TAeroButtonState::bsNormal);
    const int pictureX = L + S(30);
    const int pictureY = T + (S(26) - Z) / 2;
    if (picture)
      aCanvas.drawImage(pictureX, pictureY, *picture);
    else
      DrawQUILIcon(aCanvas, pictureX, pictureY, Z, GetColor());

    // The time shows whole: the narrow layout gives it the width it needs, ending at the menu button; the default
    // one starts it at its column unless it needs more room, then earlier. The name takes the rest and is cut.
    const QString time = GetTotalTimeStr(aLayout);
    const int timeRight = compact ? R - S(26) : R - S(21);
    const int timeWidth = WholeTextWidth(aCanvas, time);
    // Example at scale 1 with R = 300: timeRight is 279. A 40-pixel time starts at min(220, 239) =
    // 220, and a 70-pixel one at 209. In the compact layout the time starts at 274 minus its
    // width.
    const int timeLeft = compact ? timeRight - timeWidth : std::min(R - S(80), timeRight - timeWidth);
    SetBold(aCanvas, true);
    aCanvas.setPen(ToQColor(NameColor));
    int H = TextHeight(aCanvas);
    // The name runs from past the picture to 6 scaled pixels before the time.
    TextRectEllipsis(aCanvas, RectLTRB(L + S(34) + Z, T + S(5), timeLeft - S(6), T + S(5) + H), GetName());
    SetBold(aCanvas, false);
    H = TextHeight(aCanvas);
    TextRectEllipsis(aCanvas, RectLTRB(timeLeft, T + S(5), timeRight, T + S(5) + H), time);

    const bool hot = aState == TAeroButtonState::bsHot || aState == TAeroButtonState::bsPressed;
    // The compact layout always uses plain MenuImage. Otherwise hot or pressed gets MenuImageHot,
    // and any other state gets the white image.
    const QImage& menu = compact ? MenuImage : hot ? MenuImageHot : MenuImageWhite;
    const int M = MenuImage.height();
    // Centred in the last S(26) column and in the first S(26) of height.
    aCanvas.drawImage(R - (S(26) + M) / 2 - 1, T + (S(26) - M) / 2, menu);
    return;
  }

  aCanvas.fillRect(aRect, ToQColor(aBackGround));
  aCanvas.fillRect(RectLTRB(L, T, L + 10, B), ToQColor(GetColor()));
  aCanvas.setBrush(Qt::NoBrush);
  const int pictureX = L + S(16);
  const int pictureY = T + (B - T - Z) / 2;
  if (picture)
    aCanvas.drawImage(pictureX, pictureY, *picture);
  else
    DrawQUILIcon(aCanvas, pictureX, pictureY, Z, GetColor());

  aCanvas.setPen(ToQColor(ListTimeColor));
  // The time goes on the second row, below the name.
  TextOut(aCanvas, L + S(22) + Z, T + S(23), GetTotalTimeStr(aLayout));

  const QColor nameColor = ToQColor(GetArchived() ? MarkColor : NameColor);
  SetBold(aCanvas, true);
  const TProjectFlagList* flags = GetFlags();
  QString attributes = GetAttrText();
  // Text longer than 10 characters is cut to 8 plus "...": "abcdefghijkl" shows as "abcdefgh...".
  if (attributes.length() > 10)
    attributes = attributes.left(8) + QStringLiteral("...");
  int H = TextHeight(aCanvas);

  // The name's right edge gives up room for several things: the menu column, the cloud glyph (H)
  // and "* " when shown, one H per flag, and the attribute text (measured in the regular weight)
  // with an H/3 gap.
  QRect N;
  if (GetCloud()) {
    N = RectLTRB(L + S(22) + Z, T + 5, R - S(10) - S(26) - H, T + S(4) + H);
    if (GetCloudEmpty())
      N.setRight(N.right() - TextWidth(aCanvas, QStringLiteral("* ")));
  } else {
    N = RectLTRB(L + S(22) + Z, T + S(5), R - S(10) - S(26), T + S(6) + H);
  }
  if (flags)
    N.setRight(N.right() - H * static_cast<int>(flags->size()));
  if (!attributes.isEmpty()) {
    SetBold(aCanvas, false);
    const int width = TextWidth(aCanvas, attributes);
    SetBold(aCanvas, true);
    N.setRight(N.right() - width - H / 3);
  }
  // Then shrunk to the name's elided width, so the marks drawn next start right after the name
  // instead of at the reserved edge.
  N = RectLTRB(N.x(), N.y(), N.x() + EllipsisWidth(aCanvas, GetName(), N.width()), N.y() + TextHeight(aCanvas));
  aCanvas.setPen(nameColor);
  TextRectEllipsis(aCanvas, N, GetName());

  int X;
  if (GetCloud()) {
    SetFont(aCanvas, IconFontFamily(), NameFontSize, false);
    aCanvas.setPen(ToQColor(MarkColor));
    // Each mark follows at an H/3 gap; the cloud glyph takes H.
    X = Right(N) + H / 3;
    TextOut(aCanvas, X, N.y() + 3, QString(QChar(CloudGlyph)));
    X += H;
    if (GetCloudEmpty()) {
      SetFont(aCanvas, bodyFont, NameFontSize, false);
      TextOut(aCanvas, X, N.y() - S(3), QStringLiteral("*"));
      X += TextWidth(aCanvas, QStringLiteral("*"));
    }
    X += H / 3;
  } else {
    H = TextHeight(aCanvas);
    X = Right(N) + H / 3;
  }

  if (flags) {
    SetFont(aCanvas, IconFontFamily(), NameFontSize, false);
    for (const std::unique_ptr<TProjectFlag>& flag : *flags) {
      aCanvas.setPen(ToQColor(flag->Color == clNone ? GetColor() : flag->Color));
      TextOut(aCanvas, X, N.y() + 3, QString(flag->Flag));
      // Stored relative to the item's top left corner, not the canvas.
      flag->FlagRect = RectLTRB(X - L, N.y() - T + 3, X + H - L, Bottom(N) - T);
      X += H;
    }
  }

  if (!attributes.isEmpty()) {
    SetFont(aCanvas, bodyFont, NameFontSize, false);
    aCanvas.setPen(ToQColor(MarkColor));
    TextOut(aCanvas, X, N.y() + 2, attributes);
  }

  // In this layout the menu image appears only while hot.
  if (aState == TAeroButtonState::bsHot) {
    const int M = MenuImage.height();
    aCanvas.drawImage(R - (S(26) + M) / 2 - 1, (T + B - M) / 2, MenuImage);
  }
}
