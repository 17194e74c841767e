#pragma once

#include "graphics/AeroPaint.h"
#include "graphics/Alignment.h"
#include "graphics/Colors.h"
#include "graphics/ImageList.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

enum class TFlowStyle : uint8_t {
  fsLeftRightTopBottom,
  fsRightLeftTopBottom,
  fsLeftRightBottomTop,
  fsRightLeftBottomTop,
  fsTopBottomLeftRight,
  fsBottomTopLeftRight,
  fsTopBottomRightLeft,
  fsBottomTopRightLeft
};
enum class TAeroButtonStyle : uint8_t { bsButton, bsSeparator, bsCheveron };

// The face name of the default dialog font, used for captions.
QString DefaultDialogFontFace();

// A panel that renders its background, edges, progress fill, up to four images and a caption into an
// off-screen image of its own size; setters mark the image for redrawing, painting redraws it when marked.
class TAeroPanel : public QWidget {
  Q_OBJECT
public:
  using TAeroPanelPaintEvent = std::function<void(TAeroPanel* sender, QPainter& canvas)>;
  using TAeroPanelImageClickEvent = std::function<void(TAeroPanel* sender, int image)>;

  explicit TAeroPanel(QWidget* parent = nullptr);

  TAeroStyle AeroStyle() const { return fAeroStyle; }
  void SetAeroStyle(TAeroStyle value);
  TAeroDirection AeroDirection() const { return fAeroDirection; }
  void SetAeroDirection(TAeroDirection value);
  const QImage& DoubleBuffer() const { return fDoubleBuffer; }
  bool RequiresUpdate() const { return fRequiresUpdate; }
  void SetRequiresUpdate(bool value) { fRequiresUpdate = value; }
  TDrawEdges DrawEdges() const { return fDrawEdges; }
  void SetDrawEdges(TDrawEdges value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  // The caption's colour; clWindowText means black or white, whichever contrasts with Color.
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor value);
  int BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int value);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment value);

  // Image slots 0 to 3; a slot shows when its list is set and its index is 0 or more. Setting only stores.
  TCustomImageList* Images() const { return fImages[0]; }
  void SetImages(TCustomImageList* value) { fImages[0] = value; }
  TCustomImageList* Images1() const { return fImages[1]; }
  void SetImages1(TCustomImageList* value) { fImages[1] = value; }
  TCustomImageList* Images2() const { return fImages[2]; }
  void SetImages2(TCustomImageList* value) { fImages[2] = value; }
  TCustomImageList* Images3() const { return fImages[3]; }
  void SetImages3(TCustomImageList* value) { fImages[3] = value; }
  int ImageIndex() const { return fImageIndex[0]; }
  void SetImageIndex(int value) { fImageIndex[0] = value; }
  int ImageIndex1() const { return fImageIndex[1]; }
  void SetImageIndex1(int value) { fImageIndex[1] = value; }
  int ImageIndex2() const { return fImageIndex[2]; }
  void SetImageIndex2(int value) { fImageIndex[2] = value; }
  int ImageIndex3() const { return fImageIndex[3]; }
  void SetImageIndex3(int value) { fImageIndex[3] = value; }
  // Where slot's image was last drawn (empty until first drawn).
  QRect ImageRect(int slot) const { return fImageRects.at(static_cast<size_t>(slot)); }
  // -1 centres the images vertically; otherwise their offset from the border.
  int ImageTop() const { return fImageTop; }
  void SetImageTop(int value) { fImageTop = value; }
  // -1 centres the images; -2 puts them at the right edge and the caption at the border; otherwise their offset.
  int ImageLeft() const { return fImageLeft; }
  void SetImageLeft(int value) { fImageLeft = value; }
  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& value);
  int BorderColorOffset() const { return fBorderColorOffset; }
  void SetBorderColorOffset(int value) { fBorderColorOffset = value; }
  // Thousandths; setting redraws and repaints at once.
  int Progress() const { return fProgress; }
  void SetProgress(int value);
  int ProgressColorOffset() const { return fProgressColorOffset; }
  void SetProgressColorOffset(int value) { fProgressColorOffset = value; }
  // Slot 3 as a close button in the top right corner.
  bool CloseButton() const { return fCloseButton; }
  void SetCloseButton(bool value) { fCloseButton = value; }
  // Lays the child widgets out in a flow (FlowStyle, AutoWrap); AutoSizeHeight fits the height to the flow.
  bool UseFlowPanel() const { return fUseFlowPanel; }
  void SetUseFlowPanel(bool value);
  bool AutoSizeHeight() const { return fAutoSizeHeight; }
  void SetAutoSizeHeight(bool value) { fAutoSizeHeight = value; }
  TFlowStyle FlowStyle() const { return FFlowStyle; }
  void SetFlowStyle(TFlowStyle value) { FFlowStyle = value; }
  bool AutoWrap() const { return FAutoWrap; }
  void SetAutoWrap(bool value) { FAutoWrap = value; }
  // x where the caption's text ends.
  int CaptionRight() const { return fCaptionRight; }

  TAeroPanelPaintEvent OnPaint;
  TAeroPanelImageClickEvent OnImageClick;

  virtual void ImageClick(int image);
  // Renders the buffer with aColor as the background colour, then lets every gradient button inside redraw.
  virtual void DoDraw(TColor aColor);
  void DoDraw() { DoDraw(fColor); }
  void FullRefresh();
  void ComputeCaptionRight();
  // To be called once the panel is built and its properties are set.
  virtual void Loaded();
  // The flow layout of the children (only with UseFlowPanel and at least one child).
  void AlignControls();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void childEvent(QChildEvent* event) override;

private:
  int ImageStartX(bool addImageLeftWithoutImages) const;
  QFont CaptionFont() const;

  TAeroStyle fAeroStyle = TAeroStyle::asGlass;
  TAeroDirection fAeroDirection = TAeroDirection::adTopBottom;
  QImage fDoubleBuffer;
  bool fRequiresUpdate = true;
  TDrawEdges fDrawEdges = AllDrawEdges;
  std::array<TCustomImageList*, 4> fImages{};
  std::array<int, 4> fImageIndex{-1, -1, -1, -1};
  std::array<QRect, 4> fImageRects{};
  int fImageTop = -1;
  QString fCaption;
  int fImageLeft = -1;
  int fBorderColorOffset = -25;
  int fProgress = 0;
  int fProgressColorOffset = 25;
  bool fCloseButton = false;
  bool fUseFlowPanel = false;
  bool fAutoSizeHeight = false;
  TFlowStyle FFlowStyle = TFlowStyle::fsLeftRightTopBottom;
  bool FAutoWrap = false;
  int fCaptionRight = 0;
  TColor fColor = clBtnFace;
  TColor fFontColor = clWindowText;
  int fBorderWidth = 0;
  TAlignment fAlignment = TAlignment::taCenter;
  bool fAligning = false;
};

// A button without a window of its own that renders itself into an off-screen image like the panel and can take
// its background from the nearest gradient panel among its ancestors.
class TAeroButton : public QWidget {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TAeroButton* sender)>;

  explicit TAeroButton(QWidget* parent = nullptr);

  TAeroStyle AeroStyle() const { return fAeroStyle; }
  void SetAeroStyle(TAeroStyle value);
  TAeroDirection AeroDirection() const { return fAeroDirection; }
  void SetAeroDirection(TAeroDirection value);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int value);
  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& value);
  TAeroButtonState State() const { return fState; }
  TAeroButtonStyle Style() const { return fStyle; }
  void SetStyle(TAeroButtonStyle value);
  // A 16-pixel arrow zone at the right edge; clicks there raise OnClick only.
  bool HasSubFolderArrow() const { return fHasSubFolderArrow; }
  void SetHasSubFolderArrow(bool value);
  // Drawn when no image list is set.
  const QImage& Icon() const { return fIcon; }
  void SetIcon(const QImage& value) { fIcon = value; }
  // The framed look even in the normal state, with frame lines on the sides of DrawEdgesType.
  bool DrawEdges() const { return fDrawEdges; }
  void SetDrawEdges(bool value);
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* value);
  bool UseParent() const { return fUseParent; }
  void SetUseParent(bool value) { fUseParent = value; }
  TDrawEdge CheveronDirection() const { return fCheveronDirection; }
  void SetCheveronDirection(TDrawEdge value) { fCheveronDirection = value; }
  bool AutoSize() const { return fAutoSize; }
  void SetAutoSize(bool value);
  // The normal state painted flat in Color.
  bool Flat() const { return fFlat; }
  void SetFlat(bool value) { fFlat = value; }
  // Pops up below the button on a left press; not owned.
  QMenu* DropDownMenu() const { return fDropDownMenu.data(); }
  void SetDropDownMenu(QMenu* value);
  TDrawEdges DrawEdgesType() const { return fDrawEdgesType; }
  void SetDrawEdgesType(TDrawEdges value) { fDrawEdgesType = value; }
  // Forces the pressed state (without redrawing).
  bool Down() const { return fDown; }
  void SetDown(bool value);
  bool DisabledGray() const { return fDisabledGray; }
  void SetDisabledGray(bool value) { fDisabledGray = value; }
  bool TextShadow() const { return fTextShadow; }
  void SetTextShadow(bool value) { fTextShadow = value; }
  int LumaOffsetPressed() const { return fLumaOffsetPressed; }
  void SetLumaOffsetPressed(int value) { fLumaOffsetPressed = value; }
  int LumaOffsetHot() const { return fLumaOffsetHot; }
  void SetLumaOffsetHot(int value) { fLumaOffsetHot = value; }
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  // clWindowText means black or white, whichever contrasts with Color.
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor value);
  const QImage& DoubleBuffer() const { return fDoubleBuffer; }

  // Raised by the button's own mouse-up handling (left button only).
  TNotifyEvent OnClick;
  TNotifyEvent OnButtonClick;

  // Hook for descendants: draw their own content into the buffer and clear DefaultDrawing to skip the rest.
  virtual void DrawContent(QImage& bitmap, bool& defaultDrawing);
  // Draws the button's image at (X, Y): X -1 means 4, Y -1 centred vertically; from the image list (50 %
  // blended when disabled) or else the icon.
  virtual void DrawImage(QImage& bitmap, int x, int y);
  virtual void DoDraw();
  void FullRefresh();
  // The size the button needs; (-1, -1) with neither caption nor image list.
  QSize GetDesiredSize() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void AdjustAutoSize();
  QSize CaptionSize() const;
  void PaintBackground(TColor back, int lumaOffset);

  QImage fDoubleBuffer;
  bool fRequiresUpdate = true;
  TAeroStyle fAeroStyle = TAeroStyle::asGlass;
  TAeroDirection fAeroDirection = TAeroDirection::adTopBottom;
  int fImageIndex = 0;
  QString fCaption;
  TAeroButtonState fState = TAeroButtonState::bsNormal;
  TAeroButtonStyle fStyle = TAeroButtonStyle::bsButton;
  bool fPopupDown = false;
  bool fHasSubFolderArrow = false;
  QImage fIcon;
  bool fDrawEdges = false;
  TCustomImageList* fImages = nullptr;
  bool fUseParent = false;
  TDrawEdge fCheveronDirection = TDrawEdge::deLeft;
  bool fAutoSize = false;
  bool fFlat = false;
  QPointer<QMenu> fDropDownMenu;
  TDrawEdges fDrawEdgesType = AllDrawEdges;
  bool fDown = false;
  bool fDisabledGray = false;
  bool fTextShadow = false;
  int fLumaOffsetPressed = -50;
  int fLumaOffsetHot = -25;
  TColor fColor = clBtnFace;
  TColor fFontColor = clWindowText;
};
