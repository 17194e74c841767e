// Paints a gradient panel, buttons in each state, roll-up panels and every icon of the icon library at 16, 24
// and 32 pixels into one picture.
//   quillon_controls_showcase <output.png>

#include "controls/AeroPanel.h"
#include "graphics/IconLibrary.h"
#include "controls/TarvexRollUp.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdio>

namespace {

void SetState(TAeroButton* button, TAeroButtonState state) {
  if (state == TAeroButtonState::bsHot || state == TAeroButtonState::bsPressed) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(button, &enter);
  }
  if (state == TAeroButtonState::bsPressed)
    button->SetDown(true);
  if (state == TAeroButtonState::bsDisabled)
    button->setEnabled(false);
  button->DoDraw();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  TIconListLibrary library(QStringLiteral(QUILLON_ICONLIB_FILE));
  if (!library.LoadError().isEmpty())
    std::fprintf(stderr, "%s\n", qPrintable(library.LoadError()));

  QWidget window;
  window.resize(760, 520);
  window.setStyleSheet(QStringLiteral("background: white"));

  // gradient panels in several looks, one with progress and images
  const TAeroStyle looks[] = {TAeroStyle::asGlass, TAeroStyle::asRound, TAeroStyle::asLinear, TAeroStyle::asFadeToDark};
  const char* lookNames[] = {"Glass", "Round", "Linear", "Fade to dark"};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new TAeroPanel(&window);
    panel->setGeometry(10, 10 + i * 36, 360, 32);
    panel->SetColor(0xE0B070);
    panel->SetAeroStyle(looks[i]);
    panel->SetCaption(QString::fromLatin1(lookNames[i]));
    panel->SetAlignment(TAlignment::taLeftJustify);
    panel->SetBorderWidth(4);
    panel->SetImages(&library.SmallImageList());
    panel->SetImageIndex(library.GetImageListIndex(QStringLiteral("Help")));
    panel->SetImageLeft(4);
    if (i == 2)
      panel->SetProgress(400);
  }

  // buttons in each state on a panel whose background they borrow, and on their own
  auto* bar = new TAeroPanel(&window);
  bar->setGeometry(10, 160, 740, 40);
  bar->SetColor(0x5A4A3A);
  bar->SetAeroStyle(TAeroStyle::asLinear);
  const char* stateNames[] = {"Normal", "Hot", "Pressed", "Disabled"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new TAeroButton(bar);
    b->setGeometry(8 + i * 120, 6, 112, 28);
    b->SetColor(0x5A4A3A);
    b->SetAeroStyle(TAeroStyle::asLinear);
    b->SetImages(&library.SmallImageList());
    b->SetImageIndex(library.GetImageListIndex(i % 2 ? QStringLiteral("PauseButton") : QStringLiteral("PlayButton")));
    b->SetCaption(QString::fromLatin1(stateNames[i]));
    SetState(b, static_cast<TAeroButtonState>(i));
  }
  auto* arrow = new TAeroButton(bar);
  arrow->setGeometry(500, 6, 120, 28);
  arrow->SetColor(0x5A4A3A);
  arrow->SetUseParent(true);
  arrow->SetHasSubFolderArrow(true);
  arrow->SetCaption(QStringLiteral("Sub-folder"));
  auto* separator = new TAeroButton(bar);
  separator->setGeometry(628, 6, 8, 28);
  separator->SetUseParent(true);
  separator->SetStyle(TAeroButtonStyle::bsSeparator);
  auto* chevron = new TAeroButton(bar);
  chevron->setGeometry(640, 6, 28, 28);
  chevron->SetColor(0x5A4A3A);
  chevron->SetStyle(TAeroButtonStyle::bsCheveron);
  chevron->SetCheveronDirection(TDrawEdge::deRight);
  for (int i = 0; i < 4; ++i) {
    auto* b = new TAeroButton(&window);
    b->setGeometry(10 + i * 120, 206, 112, 28);
    b->SetColor(0xF0F0F0);
    b->SetDrawEdges(true);
    b->SetDisabledGray(true);
    b->SetTextShadow(true);
    b->SetCaption(QString::fromLatin1(stateNames[i]));
    SetState(b, static_cast<TAeroButtonState>(i));
  }

  // two roll-up sections, one open and one closed
  auto* sections = new QWidget(&window);
  sections->setGeometry(390, 10, 360, 140);
  auto* layout = new QVBoxLayout(sections);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (bool open : {true, false}) {
    auto* section = new QWidget(sections);
    layout->addWidget(section);
    SetControlAlign(section, TAlign::alTop);
    section->setFixedHeight(100);
    auto* rollUp = new TTarvexRollUp(section);
    rollUp->setGeometry(0, 0, 360, 26);
    rollUp->SetColor(0xF5F5F5);
    rollUp->SetAeroStyle(TAeroStyle::asNone);
    rollUp->SetDrawEdges(TDrawEdges{TDrawEdge::deBottom});
    rollUp->SetImages(&library.SmallImageList());
    rollUp->SetOpenImageIndex(library.OpenImageIndex());
    rollUp->SetCloseImageIndex(library.CloseImageIndex());
    rollUp->SetImageLeft(4);
    rollUp->SetAlignment(TAlignment::taLeftJustify);
    rollUp->SetCaption(open ? QStringLiteral("General (open)") : QStringLiteral("Backups (closed)"));
    auto* content = new QLabel(QStringLiteral("Section content"), section);
    content->setGeometry(24, 34, 200, 40);
    rollUp->SetDefaultIsOpen(open);
    rollUp->Loaded();
  }
  layout->addStretch();

  // every icon of the library at 16, 24 and 32 pixels
  auto* icons = new QLabel(&window);
  icons->setGeometry(10, 246, 740, 264);
  QImage sheet(740, 264, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    const TIconList& list = library.Icons();
    for (int i = 0; i < list.Count(); ++i) {
      const int column = i % 5;
      const int row = i / 5;
      const int x = column * 148;
      const int y = row * 86;
      const int index = library.GetImageListIndex(list.Names(i));
      library.Draw(p, x + 4, y + 8 + 8, true, TIconListSize::ic16, index);
      library.Draw(p, x + 26, y + 8 + 4, true, TIconListSize::ic24, index);
      library.Draw(p, x + 56, y + 8, true, TIconListSize::ic32, index);
      library.Draw(p, x + 96, y + 8 + 8, false, TIconListSize::ic16, index);
      p.setPen(Qt::black);
      p.drawText(QRect(x, y + 46, 146, 20), Qt::AlignLeft, list.Names(i));
    }
  }
  icons->setPixmap(QPixmap::fromImage(sheet));

  window.show();
  QCoreApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
