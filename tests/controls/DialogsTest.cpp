// From the moment the program's end is asked nobody may be there to answer: a box open then closes as its cancel
// would, one asked for later is never shown, and its sentence goes to the journal; the code that waits for the answer
// goes on with the cancel's answer at once. Each kind of box the program asks (a refused paste, a question, an error)
// at each moment (open before the end, asked during it).

#include "base/ApplicationEnd.h"
#include "controls/Dialogs.h"
#include "controls/OutsidePaste.h"
#include "controls/PlainText.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Counts the message boxes shown while it lives.
class TBoxesShown : public QObject {
public:
  TBoxesShown() { qApp->installEventFilter(this); }
  ~TBoxesShown() override { qApp->removeEventFilter(this); }
  int Count() const { return fCount; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && qobject_cast<QMessageBox*>(Watched))
      ++fCount;
    return false;
  }

private:
  int fCount = 0;
};

struct TBoxRow {
  const char* what;
  // Asks the box over Owner, and gives the answer once it has ended.
  std::function<int(QWidget& Owner)> ask;
  int cancel;            // the answer of its cancel
  const char* sentence;  // what the journal gets when it is not shown
};

const char* const Refusal = "The text is too long to go in here: at most 262,144 characters go in at once.";

enum class TMoment { OpenBefore, AskedDuring };

struct TCase {
  std::string what;
  TBoxRow box;
  TMoment moment;
};

std::vector<TCase> Cases() {
  const TBoxRow boxes[] = {
      {"a refused paste",
       [](QWidget& Owner) {
         TellRefusedPaste(QString::fromLatin1(Refusal), Owner);
         QCoreApplication::sendPostedEvents();
         return 0;
       },
       0, Refusal},
      {"a question of yes or no",
       [](QWidget& Owner) { return AskYes(QStringLiteral("Delete the project \"Alpha\"?"), &Owner) ? 1 : 0; }, 0,
       "Delete the project \"Alpha\"?"},
      {"an error with OK",
       [](QWidget& Owner) {
         return int(MessageDlg(QStringLiteral("Cannot delete finalized invoices"), TMsgDlgType::mtError,
                               {TMsgDlgBtn::mbOK}, &Owner));
       },
       int(TModalResult::mrOk), "Cannot delete finalized invoices"},
      {"an error with Retry, Ignore and Close",
       [](QWidget& Owner) {
         TMessageBox box(QMessageBox::Critical, QStringLiteral("Quillon"), QStringLiteral("The data file is missing."),
                         QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close, &Owner);
         return box.exec();
       },
       QMessageBox::Close, "The data file is missing."},
      {"an error whose buttons hold no cancel",
       [](QWidget& Owner) {
         TMessageBox box(QMessageBox::Critical, QStringLiteral("Quillon"), QStringLiteral("The save failed."), {},
                         &Owner);
         box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
         box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
         box.exec();
         return box.clickedButton() ? 1 : 0;
       },
       0, "The save failed."},
  };
  std::vector<TCase> cases;
  for (const TBoxRow& box : boxes) {
    cases.push_back({std::string(box.what) + ", open before the end", box, TMoment::OpenBefore});
    cases.push_back({std::string(box.what) + ", asked during the end", box, TMoment::AskedDuring});
  }
  return cases;
}

class BoxAtTheEnd : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    owner.resize(300, 200);
    owner.show();
  }
  QWidget owner;
};

TEST_P(BoxAtTheEnd, EndsAsItsCancelWouldWithoutAPerson) {
  const TCase& c = GetParam();
  std::optional<TEndAskedHere> end;
  TBoxesShown shown;
  // Open before the end: once the box shows, the end is asked, and the end closes the questions open.
  QTimer asker;
  asker.setInterval(1);
  QObject::connect(&asker, &QTimer::timeout, [&] {
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
      return;
    asker.stop();
    end.emplace();
    CloseOpenQuestions();
  });
  if (c.moment == TMoment::OpenBefore)
    asker.start();
  else
    end.emplace();
  ::testing::internal::CaptureStderr();
  const int answer = c.box.ask(owner);
  const QString journal = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_EQ(answer, c.box.cancel);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a box is still open";
  if (c.moment == TMoment::OpenBefore) {
    EXPECT_EQ(shown.Count(), 1);
    EXPECT_FALSE(journal.contains(QLatin1String("Quillon: "))) << journal.toStdString();
  } else {
    EXPECT_EQ(shown.Count(), 0) << "a box was shown during the end";
    EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: %1\n").arg(QString::fromLatin1(c.box.sentence))))
        << journal.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EachBoxAndMoment, BoxAtTheEnd, ::testing::ValuesIn(Cases()), TRowNames());

// The other questions of the program go unasked during the end, each told in the journal, a function that answers in
// a dialog's place unasked as well.
TEST(QuestionAtTheEnd, GoesUnaskedAndTheJournalSaysWhich) {
  const TEndAskedHere end;
  SetInputQueryFunction([](const QString&, const QString&, QString&) { return true; });
  ::testing::internal::CaptureStderr();
  QString value = QStringLiteral("kept");
  EXPECT_FALSE(InputQuery(QStringLiteral("Rename project"), QStringLiteral("Name:"), value));
  QStringList values;
  EXPECT_FALSE(InputQueries(QStringLiteral("Sign in"), {QStringLiteral("E-mail:")}, values));
  QString file;
  int filter = 0;
  EXPECT_FALSE(ExecuteFileDialog({QStringLiteral("Import Quillon project"), {}, false}, file, filter));
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Relocate Quillon data files..."));
  EXPECT_FALSE(ExecuteModal(dialog));
  EXPECT_EQ(ExecDialog(dialog, QStringLiteral("The data file is missing.")), QDialog::Rejected);
  const QString journal = QString::fromStdString(::testing::internal::GetCapturedStderr());
  SetInputQueryFunction({});
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(journal, "Quillon: Rename project: not asked, as Quillon ends.\n"
                     "Quillon: Sign in: not asked, as Quillon ends.\n"
                     "Quillon: Import Quillon project: not asked, as Quillon ends.\n"
                     "Quillon: Relocate Quillon data files...: not asked, as Quillon ends.\n"
                     "Quillon: The data file is missing.\n");
}

}  // namespace
