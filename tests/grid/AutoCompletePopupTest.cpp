// The auto-complete popup: matching of structured items, placement, keys in the edit field and the list, and
// the ways it closes.
#include "grid/AutoCompletePopup.h"

#include "GridEditSupport.h"

#include <QScreen>
#include <QStyle>

namespace {

class TTestPopup : public TAutoCompletePopup {
public:
  int32_t Style = 0;
  int32_t InitialIndex = -1;
  QString InitialText;
  QStringList applied;

  int32_t GetStyle() override { return Style; }
  int32_t GetInitialIndex() override { return InitialIndex; }
  QString GetInitialText() override { return InitialText; }
  void ApplyValue(bool Cancel) override { applied << (Cancel ? QStringLiteral("cancel") : QStringLiteral("apply ") + Editor->text()); }
};

QStringList Entries(const TStringList& list) {
  return list.ToStringList();
}

QStringList Shown(const TTestPopup& popup) {
  QStringList texts;
  for (int i = 0; i < popup.ListBox->count(); ++i)
    texts << popup.ListBox->item(i)->text();
  return texts;
}

class AutoCompletePopupTest : public GridEditTest {
protected:
  void SetUp() override {
    GridEditTest::SetUp();
    popup.Items() = Lines({"Project.Alpha", "Project.Beta", "Price"});
    popup.AutoCompleteRect = {100, 100, 180, 120};
  }
  void TearDown() override {
    popup.hide();
    GridEditTest::TearDown();
  }
  TTestPopup popup;
};

}  // namespace

TEST_F(AutoCompletePopupTest, FiltersOneLevelAtATime) {
  struct {
    const char* text;
    QStringList entries;
    const char* prefix;
    bool partial;
  } cases[] = {
      {"p", {"Price", "Project"}, "", true},
      {"Project.", {"Alpha", "Beta"}, "Project.", true},
      {"project.b", {"Beta"}, "project.", true},
      {"", {"Price", "Project.Alpha", "Project.Beta"}, "", false},
      // A text equal to an item offers the whole list again.
      {"price", {"Price", "Project.Alpha", "Project.Beta"}, "", false},
      {"z", {}, "", true},
  };
  for (const auto& c : cases) {
    TStringList entries;
    QString prefix = QStringLiteral("old");
    bool partial = false;
    popup.FilterItems(QString::fromUtf8(c.text), entries, prefix, partial);
    EXPECT_EQ(Entries(entries), c.entries) << c.text;
    EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.text;
    EXPECT_EQ(partial, c.partial) << c.text;
  }
  // Each entry carries the position of its item; entries that differ only in case are one.
  popup.Items() = Lines({"Project", "project", "Price"});
  TStringList entries;
  QString prefix;
  bool partial = false;
  popup.FilterItems(QStringLiteral("pr"), entries, prefix, partial);
  EXPECT_EQ(Entries(entries), (QStringList{"Price", "Project"}));
  EXPECT_EQ(reinterpret_cast<intptr_t>(entries.Objects(0)), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(entries.Objects(1)), 0);
}

TEST_F(AutoCompletePopupTest, AsksTheEventWhenNoItemMatches) {
  popup.Items().Clear();
  QStringList asked;
  popup.OnGetItems = [&](QObject* sender, const QString& line, TStringList& items, QString& prefix) {
    EXPECT_EQ(sender, &popup);
    asked << line;
    prefix = QStringLiteral("a+");
    items = Lines({"Pr1", "Pr2", "Other"});
  };
  TStringList entries;
  QString prefix;
  bool partial = false;
  popup.FilterItems(QStringLiteral("a+pr"), entries, prefix, partial);
  EXPECT_EQ(asked, QStringList{"a+pr"});
  EXPECT_EQ(Entries(entries), (QStringList{"Pr1", "Pr2"}));
  EXPECT_EQ(prefix, "a+");
  EXPECT_TRUE(popup.HasMatch(QStringLiteral("a+pr")));
  popup.OnGetItems = nullptr;
  EXPECT_FALSE(popup.HasMatch(QStringLiteral("a+pr")));
  EXPECT_TRUE(popup.HasMatch(QString()));
}

TEST_F(AutoCompletePopupTest, OpensBelowOrAboveTheAnchorAtMostTwentyItemsHigh) {
  popup.Style = 1;
  popup.Open();
  ASSERT_TRUE(popup.isVisible());
  EXPECT_FALSE(popup.Up());
  EXPECT_EQ(popup.ListBox->ItemHeight(), 19);
  EXPECT_EQ(popup.y(), 100);  // the header covers the anchor
  EXPECT_EQ(popup.height(), 3 * 19 + 19 + 4);
  EXPECT_EQ(popup.Header->y(), 0);
  const QFontMetrics metrics(popup.ListBox->font());
  EXPECT_EQ(popup.width(), std::max(metrics.horizontalAdvance(QStringLiteral("Project.Alpha")) + 8, 80));
  popup.hide();

  TStringList many;
  for (int i = 0; i < 30; ++i)
    many.Add(QStringLiteral("Item %1").arg(i, 2, 10, QChar(u'0')));
  popup.Items() = many;
  popup.AutoCompleteRect = {10, 10, 20, 30};
  popup.Open();
  EXPECT_EQ(popup.InitialHeight(), 20 * 19 + 19 + 4);
  EXPECT_EQ(popup.height(), popup.InitialHeight());
  int textWidth = 0;
  for (int i = 0; i < 30; ++i)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(many[i]));
  EXPECT_EQ(popup.width(),
            std::min(textWidth + 4 + popup.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4, 200));
  popup.hide();

  // Near the bottom of the screen the list opens upwards, its header at the bottom over the anchor.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  popup.Items() = Lines({"a", "b", "c"});
  popup.AutoCompleteRect = {50, screen.bottom() - 30, 130, screen.bottom() - 10};
  popup.Open();
  EXPECT_TRUE(popup.Up());
  EXPECT_EQ(popup.geometry().bottom() + 1, screen.bottom() - 10);
  EXPECT_EQ(popup.Header->geometry().bottom(), popup.height() - 1);
  popup.hide();
  // Narrow items give the anchor's width.
  popup.AutoCompleteRect = {50, 50, 250, 70};
  popup.Open();
  EXPECT_EQ(popup.width(), 200);
}

TEST_F(AutoCompletePopupTest, TypingASeparatorOpensTheNextLevel) {
  popup.Style = 0;
  popup.Open();
  ASSERT_TRUE(popup.Editor->isVisible());
  QTest::keyClick(popup.Editor, Qt::Key_P);
  EXPECT_EQ(Shown(popup), (QStringList{"Price", "Project"}));
  QTest::keyClick(popup.Editor, Qt::Key_Down);  // Project
  EXPECT_TRUE(popup.ListboxChanged());
  QTest::keyClick(popup.Editor, Qt::Key_Period);
  EXPECT_EQ(Shown(popup), (QStringList{"Alpha", "Beta"}));
  EXPECT_EQ(popup.Prefix(), "Project.");
  EXPECT_EQ(popup.Editor->text(), "Project.");
  // Choosing Beta in the list gives the whole path.
  popup.ListBox->setFocus();
  QTest::keyClick(popup.ListBox, Qt::Key_Down);
  QTest::keyClick(popup.ListBox, Qt::Key_Return);
  EXPECT_EQ(popup.applied, QStringList{"apply Project.Beta"});
  EXPECT_FALSE(popup.isVisible());
}

TEST_F(AutoCompletePopupTest, PickListAcceptsOnlyCharactersOfAnEntry) {
  popup.Style = 1;
  popup.InitialIndex = 2;
  popup.Open();
  EXPECT_FALSE(popup.Editor->isVisible());
  EXPECT_EQ(popup.ListBox->currentRow(), 2);  // the initial item over the whole list
  QTest::keyClick(popup.ListBox, Qt::Key_P);  // typing in the list goes on in the edit field
  EXPECT_TRUE(popup.Editor->isVisible());
  EXPECT_EQ(popup.Editor->text(), "p");
  QTest::keyClick(popup.Editor, Qt::Key_X);  // no entry starts with "px"
  EXPECT_EQ(popup.Editor->text(), "p");
  QTest::keyClick(popup.Editor, Qt::Key_R);
  EXPECT_EQ(popup.Editor->text(), "pr");
  // Enter on an incomplete choice opens its next level instead of closing.
  QTest::keyClick(popup.Editor, Qt::Key_Down);
  QTest::keyClick(popup.Editor, Qt::Key_Return);
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(Shown(popup), (QStringList{"Alpha", "Beta"}));
  QTest::keyClick(popup.Editor, Qt::Key_Return);
  EXPECT_EQ(popup.applied, QStringList{"apply Project.Alpha"});
}

TEST_F(AutoCompletePopupTest, ClosingPaths) {
  // Escape cancels.
  popup.Open();
  QTest::keyClick(popup.Editor, Qt::Key_Escape);
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ(popup.applied, QStringList{"cancel"});
  // Losing the popup (a click elsewhere) and the drop button close without a call.
  popup.applied.clear();
  popup.Open();
  popup.close();
  popup.Open();
  popup.BtnPaintBox->OnClick();
  EXPECT_FALSE(popup.isVisible());
  EXPECT_TRUE(popup.applied.isEmpty());
  // Backspace in an empty edit field applies.
  popup.InitialText.clear();
  popup.Open();
  QTest::keyClick(popup.Editor, Qt::Key_Backspace);
  EXPECT_EQ(popup.applied, QStringList{"apply "});
  // A completion closes by itself when its filter leaves nothing, applying what was typed.
  popup.applied.clear();
  popup.Style = 2;
  popup.InitialText = QStringLiteral("Pr");
  popup.Open();
  ASSERT_TRUE(popup.isVisible());
  QTest::keyClick(popup.Editor, Qt::Key_Z);
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ(popup.applied, QStringList{"apply Prz"});
}

TEST_F(AutoCompletePopupTest, AClickOnAnEntryChoosesIt) {
  popup.Style = 0;
  popup.InitialText = QStringLiteral("p");
  popup.Open();
  EXPECT_EQ(Shown(popup), (QStringList{"Price", "Project"}));
  // Project has a next level: a click opens it and the popup stays.
  QRect rect = popup.ListBox->visualItemRect(popup.ListBox->item(1));
  QTest::mouseClick(popup.ListBox->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(Shown(popup), (QStringList{"Alpha", "Beta"}));
  rect = popup.ListBox->visualItemRect(popup.ListBox->item(0));
  QTest::mouseClick(popup.ListBox->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(popup.applied, QStringList{"apply Project.Alpha"});
}
