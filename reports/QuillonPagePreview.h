#pragma once

// The pages of the print preview: the kept pages of a document (TTemplatePage) drawn on white sheets. At a fixed
// scale the pages stand in one row; "Use Auto Scale" keeps the scale and wraps the pages into as many columns and
// rows as the view holds; "Full Page" shows one whole page in the view and "Page Width" one page as wide as the
// view, both in one row. Only the pages in view are drawn, each once per scale (a few are kept as pictures).

#include "QuillonPrintTemplates.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>
#include <list>
#include <utility>
#include <vector>

enum class TPreviewScale { psFullPage, psPageWidth, psAutoScale, psFixed };

class TPagePreview : public QAbstractScrollArea {
public:
  explicit TPagePreview(QWidget* Parent = nullptr);

  // The document: its pages, the page's size in device units at Resolution dots per inch, and the Scale and
  // fall-back font its pages are drawn with.
  void SetPages(std::vector<TTemplatePage> Pages, QSize PageSize, int Resolution, double Scale,
                const QString& FallBackFont);
  int PageCount() const { return static_cast<int>(fPages.size()); }
  // Percent: the fixed scale (100: the paper's own size on the screen), kept by psAutoScale as well.
  void SetScaleMode(TPreviewScale Mode, int Percent = 0);
  TPreviewScale ScaleMode() const { return fMode; }
  // Screen pixels per inch of paper over the screen's pixels per inch (0.4: 40%).
  double Zoom() const;
  // Where page Page lies in the scrolled content, in screen pixels.
  QRect PageRect(int Page) const;
  // The columns of the pages' layout.
  int Columns() const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  QSize PagePixels() const;
  void UpdateScrollBars();
  const QImage& PageImage(int Page, QSize Size);

  std::vector<TTemplatePage> fPages;
  QSize fPageSize{210, 297};
  int fResolution = 25;
  double fScale = 1.0;
  QString fFallBackFont;
  TPreviewScale fMode = TPreviewScale::psFixed;
  double fFixedZoom = 0.4;
  // The pictures of the pages drawn last (page, picture), the latest first.
  std::list<std::pair<int, QImage>> fImages;
};
