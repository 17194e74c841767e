#pragma once

// Outside HTML (a fetched page, a paste, a drop) read as a browser reads it, by an HTML5 parser (gumbo): void
// elements hold nothing, the ends a browser implies are there, misnested elements are mended, tables have their
// bodies, a <template>'s content is left out and a <noscript>'s shown as by a browser without scripts. Qt's rich text
// reader then gets that tree written out in the part of HTML it reads: every element ended, void ones closed in
// themselves ("<link ... />"), texts and attribute values escaped, scripts, templates, frames and comments left out,
// style sheets kept; the blocks of HTML5 that Qt's reader does not know written as blocks, and inline content after a
// block in a block of its own, as a browser shows it. The bounds of RichTextEdit.h count that tree.
//
// The parser takes 10 to 20 microseconds an element and time that grows with the square of the elements open inside
// one another, so it reads only HTML that a scan of its tags finds within the bounds that the tree will have to meet
// (HtmlMayBeRead); any other HTML is past the bounds as it is, and only its plain text (PlainTextOfHtml) is read.

#include "controls/RichTextEdit.h"

#include <QString>
#include <QStringView>

// Whether the HTML is within the bounds of its reading: at most Bounds.HtmlLength characters and Bounds.Elements
// start tags, elements open inside one another at most Bounds.Nesting deep as its tags say.
bool HtmlMayBeRead(QStringView Html, const TTextBounds& Bounds = {});

// HTML read as a browser reads it and written out for Qt's rich text reader: Html, what Qt's reader gets, where the
// tree read is within the bounds (Within); nothing else.
struct THtmlForQt {
  bool Within = false;
  QString Html;
};
THtmlForQt HtmlForQt(QStringView Html, const TTextBounds& Bounds = {});
