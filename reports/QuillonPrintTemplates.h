#pragma once

// The page-template host: the template libraries in the folder "Templates" of the program's library folder (beside
// the program in a build tree), loaded one at a time, and the drawing callback through which a library draws on the
// page being produced (a preview page, a printer page or a PDF page). GUI thread only; one document is rendered at a
// time.

#include "templates/QuillonTemplateABI.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFont;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class TTreeFilerNode;

enum class TQuillonTemplateType { rtNone, rtInvoice, rtReport };

// The templates folder with a trailing "/": "Templates/" in the program's library folder, or the folder a test set.
QString TemplatesFolder();
// Points the templates folder elsewhere (tests); an empty folder restores the program's own.
void SetTemplatesFolder(const QString& Folder);
// The most pages a template may ask for in one document: TEMPLATE_MAX_PAGES, or what a test set (0 restores it).
int TemplatePageLimit();
void SetTemplatePageLimit(int Pages);

// The kind of a library by its name: "invoice..." an invoice template, "report..." a report template (any case).
TQuillonTemplateType GetTemplateTypeFromName(const QString& Name);
// The name shown for a library: its name without the kind's prefix.
QString GetTemplateDisplayName(const QString& Name);

// One offered template: its display name and its index in the library list.
struct TTemplateEntry {
  QString DisplayName;
  int Index = -1;
};

// The canvas the callback draws on (nullptr: no page is current) with the document's Scale; the font becomes
// "Arial" (falling back to FallBackFont when given), the brush clear and the pen one black device pixel.
void SetTemplateCanvas(QPainter* Canvas, double Scale, const QString& FallBackFont = {});
// The font the callback draws with now.
const QFont& TemplateCanvasFont();

// How far the text of a document is made: Done of Total rows (Total 0 while their number is not known yet, as
// while the rows are still being gathered).
struct TTextProgress {
  int64_t Done = 0;
  int64_t Total = 0;
};

// The XML text of a document, made piece by piece on the GUI thread, so that a long report's text is never held
// whole: a template with InitializeTemplatePart takes each piece as it comes.
class TTemplateText {
public:
  virtual ~TTemplateText() = default;
  // Appends the next piece of the text (bytes of its UTF-8 form; a piece may be empty while the document is being
  // made) to Piece; false once the text is complete.
  virtual bool Next(QByteArray& Piece) = 0;
  // How far the text is made (nothing counted: a text that does not count its rows).
  virtual TTextProgress Progress() const { return {}; }
};
// Makes the text of a document; Data holds the values the print preview adds (the template's option fields).
using TTemplateTextSource = std::function<std::unique_ptr<TTemplateText>(const TTreeFilerNode& Data)>;
// The text of a tree, in one piece.
std::unique_ptr<TTemplateText> TreeTemplateText(const TTreeFilerNode& Data);
// The host's drawing function (commands 0 to 10), passed to RenderPage.
extern "C" void TemplateDrawCallback(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4,
                                     const char16_t* Text, int32_t* Result) noexcept;

// The drawing commands of one page as a template gave them, to be drawn later.
using TTemplateCommands = QByteArray;
// The same compressed, kept to be drawn later.
using TTemplatePage = QByteArray;
// Draws a page's commands on Canvas, in the device units of the page they were made for, at the document's Scale.
void DrawTemplateCommands(const TTemplateCommands& Commands, QPainter& Canvas, double Scale,
                          const QString& FallBackFont = {});
// Draws a kept page likewise.
void DrawTemplatePage(const TTemplatePage& Page, QPainter& Canvas, double Scale, const QString& FallBackFont = {});

// Asked after every page but the last with the number of pages made so far, and with 0 after every piece of the
// document handed to the template (how far its text is made: TQuillonTemplate::Preparation): false stops the run.
using TPageProgress = std::function<bool(int Pages)>;
// Takes the commands of each recorded page, in order, as soon as the page is complete.
using TPageTake = std::function<void(TTemplateCommands Commands)>;

// The outcome of a run of page steps.
struct TTemplateRun {
  int Pages = 0;
  bool Finished = false;   // the template asked for no further page
  bool Cancelled = false;  // the progress stopped the run (the library's document is ended)
  QString Error;           // a library that cannot be used, or a template that did not finish
};

// One template library bound to one document.
class TQuillonTemplate {
public:
  // The library at that index of the list, for the document TemplateData (an empty tree of its own when null).
  TQuillonTemplate(int TemplateIndex, TTreeFilerNode* TemplateData);
  ~TQuillonTemplate();
  TQuillonTemplate(const TQuillonTemplate&) = delete;
  TQuillonTemplate& operator=(const TQuillonTemplate&) = delete;

  // The library list: the "*.so" files of the templates folder whose name does not contain "_Preview.", each
  // without its extension, in the order the folder lists them.
  static void RefreshDLLList();
  static const QStringList& DLLList();
  // The display names of the listed libraries of a kind, with their list indexes.
  static std::vector<TTemplateEntry> GetTemplates(TQuillonTemplateType TemplateType);
  // Unloads the loaded library, loads the file at Path, gives the library (and the helpers it brings in) private
  // copies of their mapped bytes, so that the file may change or go while it is loaded, and binds its exports; false,
  // with the reason in LoadError, when the file is no complete shared library for this machine (checked before it
  // is mapped), cannot be loaded, changed while it was being loaded or lacks InitializeTemplate, RenderPage or
  // FinalizeTemplate. A library that cannot be unloaded stays loaded once: loading it again finds it.
  static bool LoadTemplateLibrary(const QString& Path);
  static void UnloadTemplateLibrary();
  static bool TemplateLibraryLoaded();
  // The message of the last failed load: "Template "<file>" cannot be used: <reason>".
  static const QString& LoadError();

  const QString& TemplateName() const { return fTemplateName; }
  TQuillonTemplateType TemplateType() const { return GetTemplateTypeFromName(fTemplateName); }
  TTreeFilerNode* Data() const { return fData; }
  void SetData(TTreeFilerNode* Value);
  // Where the document's text comes from (unset: the text of Data).
  void SetTextSource(TTemplateTextSource Source) { fTextSource = std::move(Source); }
  QString GetValue(const QString& Name) const;

  // Loads this template's library afresh (the library file of TemplateName in the templates folder).
  bool InitializeTemplate();
  // A text of the library's TemplateGetInfo (empty without the export).
  QString GetTemplateInfo(int32_t Index) const;
  QString FallBackFont() const { return GetTemplateInfo(0); }
  // The suggested file name of a PDF of the document.
  QString PDFFileName() const;

  // The page step: page PageIndex of the document on Canvas; NeedMorePages tells whether another follows.
  void DoAddPage(int PageIndex, QPainter& Canvas, const QRect& PageRect, const QRect& PrintRect,
                 bool& NeedMorePages);
  // Runs the page steps on a paged device already opened by Painter (a new page before every page but the first)
  // until the template asks for no further page or TemplatePageLimit() pages are made (then FinalizeTemplate is
  // called and Error says so). Fonts fall back to FallBackFont. With Wanted, only the pages (0-based) it accepts
  // reach the device; the others are laid out and not drawn. Progress, when given, may stop the run.
  TTemplateRun RenderPages(QPainter& Painter, QPagedPaintDevice& Device, const QRect& PageRect,
                           const QRect& PrintRect, const QString& FallBackFont = {},
                           const std::function<bool(int Page)>& Wanted = {}, const TPageProgress& Progress = {});
  // The same run without drawing: Pages gets each page's commands, for DrawTemplatePage at Scale().
  TTemplateRun RecordPages(const QRect& PageRect, const QRect& PrintRect, std::vector<TTemplatePage>& Pages,
                           const TPageProgress& Progress = {});
  // The same run with each page handed to Take as soon as it is complete; the texts are measured on Metrics,
  // the device the pages are to be drawn on (none: the screen's resolution), in fonts that fall back to
  // FallBackFont, so that the pages lay out as they would when drawn on it directly.
  TTemplateRun RecordPages(const QRect& PageRect, const QRect& PrintRect, const TPageTake& Take,
                           const TPageProgress& Progress, QPaintDevice* Metrics, const QString& FallBackFont);
  // How far the text of the document being handed to the library is made (nothing before its first piece).
  const TTextProgress& Preparation() const { return fPreparation; }
  // Device units per template unit of the last document (set at its first page).
  double Scale() const { return fScale; }
  // The Scale of a document printed within PrintRect: its width holds 410 template units.
  static double ScaleFor(const QRect& PrintRect) { return PrintRect.width() / 410.0; }

private:
  // Starts page Page: sets the painter to draw it on or the recording to keep it in (neither: the page is laid
  // out only); false when no further page can be started.
  using TPageStart = std::function<bool(int Page, QPainter*& Canvas, QByteArray*& Recording)>;
  TTemplateRun Run(const QRect& PageRect, const QRect& PrintRect, const QString& FallBackFont, QPaintDevice* Metrics,
                   const TPageStart& StartPage, const TPageProgress& Progress);
  void AddPage(int PageIndex, QPainter* Canvas, QByteArray* Recording, const QRect& PageRect, const QRect& PrintRect,
               bool& NeedMorePages);
  // Hands the document to the library (in pieces when it takes them); false when Progress stopped it. Started
  // tells whether the library has begun the document (it got InitializeTemplate or the first piece): only then may
  // it be ended with FinalizeTemplate.
  bool SendDocument(const TPageProgress& Progress, bool& Started);

  QString fTemplateName;
  TTreeFilerNode* fData = nullptr;
  std::unique_ptr<TTreeFilerNode> fOwnedData;
  TTemplateTextSource fTextSource;
  double fScale = 1.0;
  TTextProgress fPreparation;
  QString fFallBackFont;
  QPaintDevice* fMetrics = nullptr;
};

// "Invoice %s (%s).pdf" / "Report %s (%s).pdf" with the values Number and ClientName (in which "/" and control
// characters become "_"); empty for other kinds.
QString TemplatePDFFileName(TQuillonTemplateType Type, const QString& Number, const QString& ClientName);
