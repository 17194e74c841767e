// Outside text decided and built on a worker within its budget: a build past its budget gives the text's plain form,
// and one that runs on, abandoned, sends later rich text the plain way until it ends.

#include "controls/OutsideText.h"
#include "support/Wait.h"

#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

const QString Bold = QStringLiteral("<p>Some <b>bold</b> words</p>");

// What the text became, once the build has come to the GUI thread.
TBuiltText Built(const QString& Html, const TTextBounds& Bounds = {}, TOutsideBudget Budget = {}) {
  std::optional<TBuiltText> built;
  QObject context;
  BuildOutsideText({TOutsideText::Html, Html, {}}, Bounds, {}, &context,
                   [&built](TBuiltText Text) { built = std::move(Text); }, Budget);
  EXPECT_TRUE(WaitUntil([&built] { return built.has_value(); }));
  return built ? std::move(*built) : TBuiltText{};
}

// A style sheet of Rules rules of 40 steps over 40 runs of spans 62 deep: each rule walks up the ancestors of each
// span (about 0.2 s of a core a rule).
QString CostlyStyle(int Rules) {
  QString html = QStringLiteral("<style>");
  for (int i = 0; i < Rules; ++i)
    html += "div.z" + QStringLiteral(" span").repeated(39) + " { color: red }\n";
  return html + "</style>" + (QStringLiteral("<span>x").repeated(62) + QStringLiteral("</span>").repeated(62)).repeated(40);
}

TEST(OutsideText, RichTextIsBuiltOnAWorkerAndHandedToTheGuiThread) {
  const TBuiltText built = Built(Bold);
  ASSERT_EQ(built.Bounded.Form, TBoundedText::Rich);
  ASSERT_NE(built.Document, nullptr);
  EXPECT_EQ(built.Document->toPlainText(), "Some bold words");
  EXPECT_EQ(built.Document->thread(), QApplication::instance()->thread());
  EXPECT_NE(built.DecidedOn, nullptr);
  EXPECT_NE(built.DecidedOn, QApplication::instance()->thread());
}

// Past either budget, the text's plain form: the build that finished is dropped.
TEST(OutsideText, ABuildPastItsBudgetGivesThePlainText) {
  const struct {
    const char* what;
    TOutsideBudget budget;
  } cases[] = {{"the whole build", {.CpuMs = 0}}, {"the layout", {.LayoutCpuMs = 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBuiltText built = Built(Bold, {}, c.budget);
    EXPECT_EQ(built.Bounded.Form, TBoundedText::Plain);
    EXPECT_EQ(built.Bounded.Text, "Some bold words");
    EXPECT_EQ(built.Document, nullptr);
  }
}

// A build abandoned past its budget still runs: its plain form comes at once, and while it runs later rich text
// takes its plain form without a build. Once it has ended, rich text is built again.
TEST(OutsideText, AnAbandonedBuildSendsLaterRichTextThePlainWay) {
  TTextBounds unbounded;
  unbounded.StyleWork = std::numeric_limits<qint64>::max();
  const TBuiltText abandoned = Built(CostlyStyle(8), unbounded, {.CpuMs = 20});
  EXPECT_EQ(abandoned.Bounded.Form, TBoundedText::Plain);
  EXPECT_EQ(AbandonedBuildsRunning(), 1) << "the build runs on";
  const TBuiltText meanwhile = Built(Bold);
  EXPECT_EQ(meanwhile.Bounded.Form, TBoundedText::Plain);
  EXPECT_EQ(meanwhile.Bounded.Text, "Some bold words");
  ASSERT_TRUE(WaitUntil([] { return OutsideBuildsRunning() == 0; }));
  EXPECT_EQ(AbandonedBuildsRunning(), 0);
  EXPECT_EQ(Built(Bold).Bounded.Form, TBoundedText::Rich);
}

}  // namespace
