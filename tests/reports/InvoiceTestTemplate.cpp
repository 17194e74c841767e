// An invoice template library for the tests: one page with the invoice number, the client, one line per shown
// time and amount entry (description, quantity, price, total) and the three totals, money in the document's
// currency to the cent.

#include "base/Format.h"
#include "templates/folium/QuillonTemplateSDK.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QByteArray>
#include <memory>

namespace {

// Holds the parsed invoice data from InitializeTemplate until FinalizeTemplate; while it is null,
// RenderPage draws nothing and returns false.
std::unique_ptr<TTreeFilerNode> gDocument;

// Runs when the library is loaded, so the tree filer is set up before any exported function is
// called.
__attribute__((constructor)) void LoadInvoiceTest() {
  InitializeTreeFiler(true);
}

// Puts the document's currency, a space and the value with two decimals together; a document
// without a currency gives text starting with a space.
QString Money(double Value) {
  return gDocument->ReadString(QStringLiteral("Currency"), QString()) + u' ' + DecimalText(Value, 2);
}

// Each line moves y down by the height that TemplateSetFont returns, and the heading takes two
// lines of its larger font.
void DrawPage(const TemplateRect& R) {
  TTreeFilerNode& doc = *gDocument;
  const int32_t width = R.Right - R.Left;
  int32_t y = R.Top;
  int32_t line = TemplateSetFont(QStringLiteral("DejaVu Sans"), 14, 1, 0);
  TemplateTextOut(R.Left, y, QStringLiteral("Invoice ") + doc.ReadString(QStringLiteral("Number"), QString()), 0, 0);
  y += line * 2;
  line = TemplateSetFont(QStringLiteral("DejaVu Sans"), 8, 0, 0);
  for (const char* name : {"ClientName", "ClientContact", "ClientAddress", "ClientAddress2"}) {
    TemplateTextOut(R.Left, y, doc.ReadString(QString::fromLatin1(name), QString()), 0, 0);
    y += line;
  }
  y += line;
  // Right edges of the quantity, price and total columns at half, three quarters and the full
  // width; each cell is right-aligned in a box one eighth of the width wide that ends at that
  // edge, so with a width of 800 the quantity box runs from 300 to 400.
  const int32_t quantity = R.Left + width / 2, price = R.Left + width * 3 / 4, total = R.Right;
  const auto row = [&](const QString& Description, const QString& Quantity, const QString& Price,
                       const QString& Total) {
    TemplateTextOut(R.Left, y, Description, 0, 0);
    TemplateTextOutRight(quantity - width / 8, y, width / 8, Quantity);
    TemplateTextOutRight(price - width / 8, y, width / 8, Price);
    TemplateTextOutRight(total - width / 8, y, width / 8, Total);
    y += line;
  };
  // Summary nodes use their hours as the quantity.
  for (TTreeFilerNode* s : doc.GetIndexedNodes(QStringLiteral("Summary")))
    row(s->ReadString(QStringLiteral("Description"), QString()),
        DecimalText(s->ReadDouble(QStringLiteral("Hours"), 0), 2), Money(s->ReadDouble(QStringLiteral("Price"), 0)),
        Money(s->ReadDouble(QStringLiteral("Total"), 0)));
  for (TTreeFilerNode* i : doc.GetIndexedNodes(QStringLiteral("Item"))) {
    // An item without a task is a line of text: only its description is drawn.
    if (i->ReadString(QStringLiteral("Task"), QString()).isEmpty()) {
      row(i->ReadString(QStringLiteral("Description"), QString()), {}, {}, {});
      continue;
    }
    row(i->ReadString(QStringLiteral("Description"), QString()),
        DecimalText(i->ReadDouble(QStringLiteral("Amount"), 0), 2), Money(i->ReadDouble(QStringLiteral("Price"), 0)),
        Money(i->ReadDouble(QStringLiteral("Total"), 0)));
  }
  y += line;
  row(QStringLiteral("Total excl. VAT"), {}, {}, Money(doc.ReadDouble(QStringLiteral("TotalExclVAT"), 0)));
  row(QStringLiteral("VAT"), {}, {}, Money(doc.ReadDouble(QStringLiteral("TotalVAT"), 0)));
  row(QStringLiteral("Total incl. VAT"), {}, {}, Money(doc.ReadDouble(QStringLiteral("TotalIncVAT"), 0)));
}

}  // namespace

extern "C" {

// Keeps the low byte of each UTF-16 unit up to the terminating zero; a null pointer gives empty
// input.
TEMPLATE_EXPORT void InitializeTemplate(const char16_t* XML) {
  try {
    QByteArray bytes;
    for (const char16_t* p = XML; p && *p; ++p)
      bytes.append(static_cast<char>(*p & 0xFF));
    gDocument = std::make_unique<TTreeFilerNode>();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Input that does not parse leaves an empty document, as does an exception while loading, so
    // RenderPage still has a document to draw.
    if (!gDocument->LoadFromXML(buffer, false))
      gDocument->RemoveChilds();
  } catch (...) {
    gDocument = std::make_unique<TTreeFilerNode>();
  }
}

// Every path returns false, also after drawing; the page index is ignored, so each call draws the
// same page.
TEMPLATE_EXPORT bool RenderPage(int32_t /*PageIndex*/, const TemplateRect* PrintRect, const TemplateRect* /*PageRect*/,
                                double Scale, TTemplateDrawCallback Callback) {
  try {
    if (!PrintRect || !Callback || !gDocument)
      return false;
    TemplateSetTarget(Callback, Scale);
    DrawPage(*PrintRect);
  } catch (...) {
  }
  return false;
}

// After this, RenderPage returns false until the next InitializeTemplate.
TEMPLATE_EXPORT void FinalizeTemplate(void) {
  gDocument.reset();
}

}  // extern "C"
