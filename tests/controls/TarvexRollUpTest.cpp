/*
 * Tests a roll-up bar that sets its parent section's height. Closed, the section is as tall as the
 * bar plus 5; open, it reaches the content's bottom plus 3. The tests also cover the open and
 * close images, the OnOpenChanged event, animation, a client-aligned section, and two sections
 * paired as exchange panels.
 */
#include "controls/TarvexRollUp.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One static list is shared by every section; it gets two blank images only on first use, so
// indices 0 and 1 exist for the open and close images.
TCustomImageList& Arrows() {
  static TCustomImageList list(16, 16);
  if (list.Count() == 0) {
    list.AddBlank();
    list.AddBlank();
  }
  return list;
}

// A section 200 wide holding a 24-pixel bar and content down to y = 130.
struct Section {
  QWidget widget;
  TTarvexRollUp* bar;
  explicit Section(TAlign align) {
    widget.resize(200, 300);
    SetControlAlign(&widget, align);
    bar = new TTarvexRollUp(&widget);
    bar->setGeometry(0, 0, 200, 24);
    bar->SetImages(&Arrows());
    bar->SetOpenImageIndex(0);
    bar->SetCloseImageIndex(1);
    auto* content = new QWidget(&widget);
    content->setGeometry(0, 30, 200, 100);
  }
  void ClickImage() {
    // Draws before reading ImageRect(0), whose centre the click aims at.
    bar->DoDraw();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ImageRect(0).center());
  }
};

TEST(TarvexRollUpTest, CollapsesToTheBarAndExpandsToItsContent) {
  Section s(TAlign::alTop);
  int changes = 0;
  s.bar->OnOpenChanged = [&](TTarvexRollUp* sender) {
    EXPECT_EQ(sender, s.bar);
    ++changes;
  };
  s.bar->SetDefaultIsOpen(false);
  s.bar->Loaded();
  // Closed height: 24-pixel bar + 5 = 29.
  EXPECT_EQ(s.widget.height(), 24 + 5);
  EXPECT_FALSE(s.bar->IsOpen());
  s.bar->DoDraw();
  EXPECT_EQ(s.bar->ImageIndex(), s.bar->OpenImageIndex());

  s.ClickImage();
  EXPECT_TRUE(s.bar->IsOpen());
  // Open height: content bottom 130 + 3 = 133.
  EXPECT_EQ(s.widget.height(), 130 + 3);
  EXPECT_EQ(s.bar->ImageIndex(), s.bar->CloseImageIndex());
  s.ClickImage();
  EXPECT_EQ(s.widget.height(), 29);
  // The closed start counts once and each click once.
  EXPECT_EQ(changes, 3);

  // With roll-up disabled, a click leaves the height unchanged.
  s.bar->SetRollUpEnabled(false);
  s.ClickImage();
  EXPECT_EQ(s.widget.height(), 29);
}

TEST(TarvexRollUpTest, AnimationEndsAtTheSameHeights) {
  Section s(TAlign::alNone);
  s.bar->SetAnimate(true);
  s.bar->SetIsOpen(false);
  EXPECT_EQ(s.widget.height(), 29);
  s.bar->SetIsOpen(true);
  EXPECT_EQ(s.widget.height(), 133);
}

TEST(TarvexRollUpTest, ClientAlignedSectionDoesNotCollapseWithoutPartner) {
  Section s(TAlign::alClient);
  s.bar->SetIsOpen(false);
  // With no exchange partner, a client-aligned section refuses to close and keeps its 300 height.
  EXPECT_EQ(s.widget.height(), 300);
  EXPECT_TRUE(s.bar->IsOpen());
}

TEST(TarvexRollUpTest, ExchangePanelsOpenOneAnotherInTurn) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* first = new Section(TAlign::alTop);
  auto* second = new Section(TAlign::alTop);
  layout->addWidget(&first->widget);
  layout->addWidget(&second->widget);
  first->bar->Loaded();
  second->bar->Loaded();
  first->bar->SetExchangePanel(second->bar);
  // Setting the pairing on one bar sets it on the other too.
  EXPECT_EQ(second->bar->ExchangePanel(), first->bar);

  std::vector<std::pair<TTarvexRollUp*, TTarvexRollUp*>> raised;  // receiver, sender
  first->bar->OnOpenChanged = [&](TTarvexRollUp* sender) { raised.emplace_back(first->bar, sender); };
  second->bar->OnOpenChanged = [&](TTarvexRollUp* sender) { raised.emplace_back(second->bar, sender); };

  // Opening one panel makes it client-aligned with layout stretch 1 and closes its partner to 29.
  // The opener is notified first, then the partner, and both get the opener as sender.
  first->bar->SetIsOpen(true);
  EXPECT_EQ(ControlAlign(&first->widget), TAlign::alClient);
  EXPECT_EQ(ControlAlign(&second->widget), TAlign::alTop);
  EXPECT_EQ(second->widget.height(), 29);
  EXPECT_EQ(layout->stretch(0), 1);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0], std::make_pair(first->bar, first->bar));
  EXPECT_EQ(raised[1], std::make_pair(second->bar, first->bar));

  first->bar->SetIsOpen(false);
  EXPECT_EQ(ControlAlign(&second->widget), TAlign::alClient);
  EXPECT_EQ(ControlAlign(&first->widget), TAlign::alTop);
  EXPECT_EQ(first->widget.height(), 29);

  second->bar->SetExchangePanel(nullptr);
  // Clearing the pairing on one side clears it on the other.
  EXPECT_EQ(first->bar->ExchangePanel(), nullptr);
  delete first;
  delete second;
}

}  // namespace
