/* The interface between the program and its page-template libraries: plain C, shared by both sides.
 *
 * A template library is a shared object in the program's folder "Templates" (beside the program in a build tree, in
 * the program's library folder of an install). Its file name gives its kind: a name that begins with "invoice" (any
 * case) lays out invoices, one that begins with "report" lays out reports; the rest of the name is what the program
 * shows. The program loads one library at a time and drives it, on its GUI thread only, through the exports below;
 * the library draws only through the program's drawing callback.
 *
 * Texts are zero-terminated UTF-16 (char16_t, never wchar_t). Booleans are one byte, 0 or 1. Rectangles are in
 * device units of the page being drawn. Colours are 24-bit values with red in the low byte. No C++ exception may
 * leave a function of either side.
 */
#ifndef QUILLON_TEMPLATE_ABI_H
#define QUILLON_TEMPLATE_ABI_H

#include <stdbool.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TemplateRect {
  int32_t Left, Top, Right, Bottom;
} TemplateRect;

/* The commands of the drawing callback (its first argument). P1 .. P4 are its four integer arguments. */
typedef enum TTemplateDrawCommand {
  tdcDrawText = 0,   /* P1, P2 top left; P3 alignment 0 left, 1 right, 2 centred; P4 box width (0: no box) */
  tdcTextWidth = 1,  /* *Result = width of Text in the current font */
  tdcTextHeight = 2, /* *Result = height of Text in the current font */
  tdcSetFont = 3,    /* P2 size (template units), P3 colour, P4 style 0..3, Text family; *Result = line height */
  tdcMoveTo = 4,     /* pen position = (P1, P2) */
  tdcLineTo = 5,     /* line from the pen position to (P1, P2) */
  tdcSetPen = 6,     /* P3 colour, P4 width in device units (0: one device pixel) */
  tdcLine = 7,       /* line (P1, P2) - (P3, P4) */
  tdcDrawImage = 8,  /* P1, P2 position, P3 x P4 box, Text file (empty: the invoice logo); *Result in: alignment,
                        out: the picture's height */
  tdcSetBrush = 9,   /* P3 colour; P4 0 clear, 1 solid */
  tdcFillRect = 10   /* fills (P1, P2) - (P3, P4), right and bottom edges excluded */
} TTemplateDrawCommand;

/* The program's drawing function, RenderPage's last argument. Text is NULL or a zero-terminated UTF-16 text; the
 * program may read and write *Result. Outside a page it does nothing. */
typedef void (*TTemplateDrawCallback)(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4,
                                     const char16_t* Text, int32_t* Result);

/* The exports, looked up by these names. InitializeTemplate, RenderPage and FinalizeTemplate are required.
 *
 * InitializeTemplate(XML): the document as tree-file XML text, one byte of its UTF-8 text per UTF-16 unit (the
 *   library takes the low byte of each unit); valid only during the call. Starts a document at its first item.
 * RenderPage(PageIndex, PrintRect, PageRect, Scale, Callback): draws page PageIndex (0, 1, 2 ...) inside
 *   PrintRect; Scale is device units per template unit (the printable width is 410 template units). Returns true
 *   while the document needs a further page. The program stops asking after TEMPLATE_MAX_PAGES pages.
 * FinalizeTemplate(): ends the document after the page that returned false; the library can take a new one.
 * InitializeTemplatePart(Index, XML, Last) (optional): the document of InitializeTemplate in consecutive pieces of
 *   its text, each in the same form, zero-terminated and valid only during the call; a piece may end anywhere.
 *   Index counts the pieces from 0 (piece 0 starts a document); Last is true for the final piece (which may be
 *   empty). A program that finds this export hands every document through it instead of InitializeTemplate, so that
 *   neither side need hold a long document's text whole; it may end a document before its last piece with
 *   FinalizeTemplate.
 * TemplateGetInfo(Index, Buffer) (optional): writes a zero-terminated text into the program's buffer:
 *   0 the font the PDF writer falls back to (TEMPLATE_INFO_FONT_CAPACITY units with the zero),
 *   3 the option fields, ";"-separated, each "name" or "name=default",
 *   4 their kinds in the same order: "text" (default), "filename", "color" or "list:" with "|"-separated choices
 *   (3 and 4: TEMPLATE_INFO_CAPACITY units with the zero). The program reads no further than the capacity less one.
 */
typedef void (*InitializeTemplate_t)(const char16_t* XML);
typedef bool (*RenderPage_t)(int32_t PageIndex, const TemplateRect* PrintRect, const TemplateRect* PageRect,
                             double Scale, TTemplateDrawCallback Callback);
typedef void (*FinalizeTemplate_t)(void);
typedef void (*TemplateGetInfo_t)(int32_t Index, char16_t* Buffer);
typedef void (*InitializeTemplatePart_t)(int32_t Index, const char16_t* XML, bool Last);

#define TEMPLATE_INFO_FONT_CAPACITY 1024
#define TEMPLATE_INFO_CAPACITY 131072
#define TEMPLATE_MAX_PAGES 100000

/* For a library's own definitions of the exports. */
#define TEMPLATE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif
