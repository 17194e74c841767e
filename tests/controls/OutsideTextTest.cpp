// Outside text decided and built on a worker within its budget: a build past its budget gives the text's fallback
// (rich text's plain form, a plain text's refusal), and one that runs on, abandoned, sends later text the plain way
// until it ends.

#include "controls/OutsideText.h"
#include "support/Wait.h"

#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString Bold = QStringLiteral("<p>Some <b>bold</b> words</p>");

// Each test ends once no build runs: one abandoned runs on after what its test looked at.
class OutsideText : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; })); }
};

// What the text became, once the build has come to the GUI thread.
TBuiltText Built(const TOutsideText& Text, TOutsideBudget Budget = {}) {
  std::optional<TBuiltText> built;
  QObject context;
  BuildOutsideText(Text, {}, {}, &context, [&built](TBuiltText Result) { built = std::move(Result); }, Budget);
  EXPECT_TRUE(WaitUntil([&built] { return built.has_value(); }));
  return built ? std::move(*built) : TBuiltText{};
}

TBuiltText BuiltHtml(const QString& Html, TOutsideBudget Budget = {}) {
  return Built({TOutsideText::Html, Html, {}}, Budget);
}

TEST_F(OutsideText, RichAndPlainTextAreDecidedAndBuiltOnAWorker) {
  const TOutsideBudgetWaiver waiver;
  const TBuiltText rich = BuiltHtml(Bold);
  ASSERT_EQ(rich.Bounded.Form, TBoundedText::Rich);
  ASSERT_NE(rich.Document, nullptr);
  EXPECT_EQ(rich.Document->toPlainText(), "Some bold words");
  EXPECT_EQ(rich.Document->thread(), QApplication::instance()->thread());
  const TBuiltText plain = Built({TOutsideText::Plain, {}, QStringLiteral("plain words")});
  EXPECT_EQ(plain.Bounded.Form, TBoundedText::Plain);
  EXPECT_EQ(plain.Bounded.Text, "plain words");
  for (const TBuiltText* built : {&rich, &plain}) {
    EXPECT_NE(built->DecidedOn, nullptr);
    EXPECT_NE(built->DecidedOn, QApplication::instance()->thread());
  }
}

// Past either budget, rich text gives its plain form: what the GUI thread would lay out again is past the budget. A
// plain text, which has the whole budget, is refused past it.
TEST_F(OutsideText, ABuildPastItsBudgetGivesItsFallback) {
  const struct {
    const char* what;
    TOutsideText text;
    TOutsideBudget budget;
    TBoundedText::TForm form;
    QString shown;
  } cases[] = {
      {"rich text past the whole build's budget", {TOutsideText::Html, Bold, {}}, {.CpuMs = 0}, TBoundedText::Plain,
       "Some bold words"},
      {"rich text past the layout's budget", {TOutsideText::Html, Bold, {}}, {.LayoutCpuMs = 0}, TBoundedText::Plain,
       "Some bold words"},
      {"a plain text past the whole build's budget", {TOutsideText::Plain, {}, "words"}, {.CpuMs = 0},
       TBoundedText::Refused, {}},
      {"a plain text within its whole build's budget, past rich text's budget of the layout",
       {TOutsideText::Plain, {}, "words"}, {.LayoutCpuMs = 0}, TBoundedText::Plain, "words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A build before that was abandoned would send this one the plain way.
    ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
    const TBuiltText built = Built(c.text, c.budget);
    EXPECT_EQ(built.Bounded.Form, c.form);
    EXPECT_EQ(built.Bounded.Text, c.shown);
    EXPECT_EQ(built.Document, nullptr);
    if (c.form == TBoundedText::Refused) {
      EXPECT_TRUE(built.Bounded.Refusal.contains("too long to lay out")) << built.Bounded.Refusal.toStdString();
    }
  }
}

// A build abandoned past its budget (here the wall time's, the build held before its work) still runs: its plain
// form comes at once, and while it runs later text takes its plain form without a build. Once it has ended, rich text
// is built again.
TEST_F(OutsideText, AnAbandonedBuildSendsLaterRichTextThePlainWay) {
  std::optional<TOutsideBuildHold> hold(std::in_place);
  const TBuiltText abandoned = BuiltHtml(Bold, {.WallMs = 0});
  EXPECT_EQ(abandoned.Bounded.Form, TBoundedText::Plain);
  EXPECT_EQ(abandoned.Bounded.Text, "Some bold words");
  EXPECT_EQ(AbandonedBuildsRunning(), 1) << "the build runs on";
  EXPECT_EQ(TOutsideBuildHold::Waiting(), 1);
  const TBuiltText meanwhile = BuiltHtml(Bold);
  EXPECT_EQ(meanwhile.Bounded.Form, TBoundedText::Plain);
  EXPECT_EQ(meanwhile.Bounded.Text, "Some bold words");
  hold.reset();
  ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
  EXPECT_EQ(AbandonedBuildsRunning(), 0);
  const TOutsideBudgetWaiver waiver;
  EXPECT_EQ(BuiltHtml(Bold).Bounded.Form, TBoundedText::Rich);
}

}  // namespace
