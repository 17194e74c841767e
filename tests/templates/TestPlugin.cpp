// Template libraries for the host's tests, one source built several times: TEST_PLUGIN_KIND selects the library.
//   1 recording: records its calls (RecordedCalls), draws a font request per page, ends after PageCount pages
//   2 without RenderPage
//   3 never ending: asks for another page forever
//   4 with TemplateGetInfo: a fall-back font, four option fields and their kinds
//   5 TemplateGetInfo writing no terminating zero
//   6 recording, taking the document in pieces (InitializeTemplatePart)
//   7 recording, never unloaded (linked with -z nodelete), with 4 MB of data
//   8 recording, with a helper library beside it (found through RUNPATH $ORIGIN); records the helper's text and
//     the file dladdr names for the library

#include "templates/QuillonTemplateABI.h"

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <string>

#if TEST_PLUGIN_KIND == 8
extern "C" const char* TemplateHelperText(void);
#endif

namespace {

std::string gCalls;
int gPageCount = 3;

void Record(const std::string& line) {
  gCalls += line;
  gCalls += '\x1e';  // record separator: the document text has line ends
}

}  // namespace

extern "C" {

// Test side: what the library was asked to do, and how many pages it makes.
TEMPLATE_EXPORT const char* RecordedCalls(void) {
  return gCalls.c_str();
}
TEMPLATE_EXPORT void SetPageCount(int Count) {
  gPageCount = Count;
}

TEMPLATE_EXPORT void InitializeTemplate(const char16_t* XML) {
  std::string bytes;
  for (const char16_t* p = XML; p && *p; ++p)
    bytes += static_cast<char>(*p & 0xFF);
#if TEST_PLUGIN_KIND == 7
  // Its calls stay for good: of each document only the length.
  Record("init " + std::to_string(bytes.size()) + " bytes");
#else
  Record("init " + bytes);
#endif
#if TEST_PLUGIN_KIND == 8
  Dl_info info{};
  Record(std::string("helper ") + TemplateHelperText());
  Record(std::string("origin ") + (dladdr(reinterpret_cast<void*>(&InitializeTemplate), &info) ? info.dli_fname : ""));
#endif
}

#if TEST_PLUGIN_KIND == 6
TEMPLATE_EXPORT void InitializeTemplatePart(int32_t Index, const char16_t* XML, bool Last) {
  size_t length = 0;
  while (XML && XML[length])
    ++length;
  Record("part " + std::to_string(Index) + (Last ? " last " : " ") + std::to_string(length));
}
#endif

#if TEST_PLUGIN_KIND == 7
TEMPLATE_EXPORT extern const unsigned char TemplateBulk[4 << 20] = {1};
#endif

#if TEST_PLUGIN_KIND != 2
TEMPLATE_EXPORT bool RenderPage(int32_t PageIndex, const TemplateRect* PrintRect, const TemplateRect* PageRect,
                                double Scale, TTemplateDrawCallback Callback) {
  char line[256];
  std::snprintf(line, sizeof line, "page %d print %d %d %d %d page %d %d %d %d scale %.4f", PageIndex,
                PrintRect->Left, PrintRect->Top, PrintRect->Right, PrintRect->Bottom, PageRect->Left, PageRect->Top,
                PageRect->Right, PageRect->Bottom, Scale);
  Record(line);
  int32_t height = -1;
  Callback(tdcSetFont, 0, 6, 0, 0, u"DejaVu Sans", &height);
  Callback(tdcDrawText, PrintRect->Left, PrintRect->Top, 0, 0, u"Page", nullptr);
  Record("font height " + std::to_string(height));
#if TEST_PLUGIN_KIND == 3
  return true;
#else
  return PageIndex + 1 < gPageCount;
#endif
}
#endif

TEMPLATE_EXPORT void FinalizeTemplate(void) {
  Record("final");
}

#if TEST_PLUGIN_KIND == 4
TEMPLATE_EXPORT void TemplateGetInfo(int32_t Index, char16_t* Buffer) {
  const char16_t* text = Index == 0   ? u"DejaVu Serif"
                         : Index == 3 ? u"Title;Logo=logo.png;Accent;Style"
                         : Index == 4 ? u"text;filename;color;list:Light|Dark"
                                      : u"";
  while ((*Buffer++ = *text++)) {
  }
}
#endif

#if TEST_PLUGIN_KIND == 5
TEMPLATE_EXPORT void TemplateGetInfo(int32_t Index, char16_t* Buffer) {
  const int capacity = Index == 0 ? TEMPLATE_INFO_FONT_CAPACITY : TEMPLATE_INFO_CAPACITY;
  for (int i = 0; i < capacity; ++i)
    Buffer[i] = u'A';
}
#endif

}  // extern "C"
