// The clients page and the new-client dialog, offscreen, with the standard dialogs answered by the test.

#include "ClientsFixture.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "controls/OutsideText.h"
#include "controls/ProgressWindow.h"
#include "controls/RichEditToolbar.h"
#include "controls/RichTextEdit.h"
#include "graphics/RichTextStorage.h"
#include "model/ModelFixture.h"
#include "model/QuillonInvoices.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonClientsRules.h"
#include "support/FifoWatch.h"
#include "support/LineShapes.h"
#include "support/PageShapes.h"
#include "support/Pasting.h"
#include "support/PngDataUrl.h"
#include "support/Wait.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ClientsFrameTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    BuildClientsFixture();
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      if (answers.empty())
        return TModalResult::mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    SetFileDialogFunction([this](const TFileDialogRequest& Request, QString& FileName, int& FilterIndex) {
      requests << Request.Title;
      if (chosenFile.isEmpty())
        return false;
      FileName = chosenFile;
      FilterIndex = chosenFilter;
      return true;
    });
    frame = std::make_unique<TQUILClientsFrame>();
    frame->resize(1000, 640);
    frame->Initialize();
  }
  void TearDown() override {
    frame.reset();
    SetMessageDlgFunction({});
    SetFileDialogFunction({});
    SetExecuteModalFunction({});
    ModelTest::TearDown();
  }

  TQuillonClientList& Clients() { return GetQuillon()->Clients(); }
  QStringList Entries() const {
    QStringList texts;
    for (int r = 0; r < frame->lbClients->count(); ++r)
      texts << frame->lbClients->item(r)->text();
    return texts;
  }
  void Select(int Row) { frame->lbClients->setCurrentRow(Row); }
  // Waits until the editor's change timer has run out.
  void WaitForEditor(TQUILClientEditor& Editor) {
    EXPECT_TRUE(WaitUntil([&] { return !Editor.ChangePending(); }));
  }
  // Html, with Plain as its plain text, pasted with Ctrl+V at the caret of the information of the editor, built and
  // drawn.
  static void PasteHtml(TQUILClientEditor& Editor, const QString& Html, const QString& Plain) {
    auto* data = new QMimeData;
    data->setHtml(Html);
    data->setText(Plain);
    QApplication::clipboard()->setMimeData(data);
    Editor.mmInformation->setFocus();
    QTest::keyClick(Editor.mmInformation, Qt::Key_V, Qt::ControlModifier);
    const auto* information = qobject_cast<TRichTextEdit*>(Editor.mmInformation);
    EXPECT_TRUE(information && WaitUntil([information] { return !information->PastePending(); }));
    Editor.mmInformation->grab();
    QApplication::clipboard()->clear();
  }
  // The editor of the client of Row on the page as it shows.
  TQUILClientEditor& ShownEditor(int Row) {
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
    Select(Row);
    return *frame->Editor;
  }
  // Html, with Plain as its plain text, pasted into the information of the client of Row on the page as it shows, and
  // kept once the editor's change timer has run out.
  TQUILClientEditor& PasteIntoInformation(int Row, const QString& Html, const QString& Plain) {
    TQUILClientEditor& e = ShownEditor(Row);
    PasteHtml(e, Html, Plain);
    WaitForEditor(e);
    return e;
  }
  // The bold runs of the first paragraph of a rich text.
  static QStringList BoldRuns(const TRichText& Rich) {
    QStringList bold;
    for (const TRichRun& run : Rich.paragraphs.at(0).runs)
      if (run.format.bold)
        bold << run.text;
    return bold;
  }

  std::unique_ptr<TQUILClientsFrame> frame;
  QStringList messages;
  std::deque<TModalResult> answers;
  QStringList requests;
  QString chosenFile;
  int chosenFilter = 0;
};

TEST_F(ClientsFrameTest, ThePageListsTheClientsAndShowsTheLastOne) {
  EXPECT_EQ(Entries(), (QStringList{"000001 - Acme Corp", "000002 - Müller & Söhne; GmbH", "000003 - Ørsted Å/S",
                                    "000004 - 東京商事", "000005 - Blank"}));
  EXPECT_EQ(frame->Active(), Clients().GetClient(4));
  Select(1);
  const TQUILClientEditor& e = *frame->Editor;
  EXPECT_EQ(e.edName->text(), "Müller & Söhne; GmbH");
  EXPECT_EQ(e.edClientNumber->text(), "000002");
  EXPECT_EQ(e.edAddress->text(), "Hohe Straße 5\r\nHinterhaus");
  EXPECT_EQ(e.edTaxNumber->text(), "DE123456789");
  EXPECT_TRUE(e.mmInformation->toPlainText().startsWith("Key account since 2019"));
  EXPECT_FALSE(e.ChangePending()) << "showing a client changes nothing";
  EXPECT_TRUE(frame->btnDelete->isEnabled());
  EXPECT_FALSE(frame->Editor->isHidden());
}

TEST_F(ClientsFrameTest, TypingIsWrittenAfterAPauseAndTheListEntryFollows) {
  Select(0);
  TQUILClientEditor& e = *frame->Editor;
  QTest::keyClicks(e.edName, " Ltd");
  EXPECT_EQ(Clients().GetClient(0)->Name(), "Acme Corp") << "nothing before the pause";
  WaitForEditor(e);
  EXPECT_EQ(Clients().GetClient(0)->Name(), "Acme Corp Ltd");
  EXPECT_EQ(frame->lbClients->item(0)->text(), "000001 - Acme Corp Ltd");

  // A taken number is refused and the old one shown again; a free one renumbers the client and its projects.
  TQuillonProject* project = GetQuillon()->Projects().Add();
  project->SetClientNumber("000001");
  e.edClientNumber->setText("000003");
  WaitForEditor(e);
  EXPECT_EQ(e.edClientNumber->text(), "000001");
  EXPECT_EQ(Clients().GetClient(0)->Number(), "000001");
  e.edClientNumber->setText("A-1");
  WaitForEditor(e);
  EXPECT_EQ(Clients().GetClient(0)->Number(), "A-1");
  EXPECT_EQ(project->ClientNumber(), "A-1");
  EXPECT_EQ(frame->lbClients->item(0)->text(), "A-1 - Acme Corp Ltd");
}

// An information of a data file longer than its box edits (40,000 paragraphs of RTF) shows its beginning, read-only,
// and the client keeps it whole while its other fields change; a search still finds the client by a word of it.
TEST_F(ClientsFrameTest, ALongInformationShowsItsBeginningAndStaysWhole) {
  TRichText rich;
  for (int i = 0; i < 40'000; ++i)
    rich.paragraphs.push_back(
        {TRichAlignment::raLeft, TRichNumbering::rnNone, {{QStringLiteral("Visit %1").arg(i), {}}}});
  rich.paragraphs.back().runs.front().text = QStringLiteral("Lighthouse");
  const QString stored = StorageTextOf(WriteRtf(rich));
  Clients().GetClient(0)->SetInformation(stored);
  Select(1);
  Select(0);
  TQUILClientEditor& e = *frame->Editor;
  EXPECT_TRUE(e.mmInformation->isReadOnly());
  EXPECT_TRUE(e.mmInformation->toPlainText().startsWith("Too long to edit here (40,000 lines)"))
      << e.mmInformation->toPlainText().left(100).toStdString();
  EXPECT_TRUE(e.mmInformation->toPlainText().contains("Visit 0\nVisit 1\n"));
  QTest::keyClicks(e.edName, " Ltd");
  WaitForEditor(e);
  EXPECT_EQ(Clients().GetClient(0)->Name(), "Acme Corp Ltd");
  EXPECT_EQ(Clients().GetClient(0)->Information(), stored) << "the information was not kept whole";
  EXPECT_TRUE(ClientMatchesSearch(*Clients().GetClient(0), QStringLiteral("lighthouse")));
  Select(1);
  EXPECT_FALSE(e.mmInformation->isReadOnly()) << "another client's information is edited whole";
}

TEST_F(ClientsFrameTest, AChangeStillWaitingGoesToTheClientItWasTypedFor) {
  Select(0);
  TQUILClientEditor& e = *frame->Editor;
  QTest::keyClicks(e.edContact, " Jr.");
  e.mmInformation->setFocus();
  QTest::keyClicks(e.mmInformation, "Pays late. ");
  ASSERT_TRUE(e.ChangePending());
  Select(2);
  EXPECT_EQ(Clients().GetClient(0)->Contact(), "Jane Roe Jr.");
  EXPECT_EQ(DecompressString(Clients().GetClient(0)->Information()), "Pays late. ");
  EXPECT_EQ(e.edContact->text(), "Søren Kierkegaard");
  WaitForEditor(e);
  EXPECT_EQ(Clients().GetClient(2)->Contact(), "Søren Kierkegaard");
  EXPECT_TRUE(Clients().GetClient(2)->Information().isEmpty());

  // Leaving the page, the filter's refill, exporting: each writes a waiting change first.
  QTest::keyClicks(e.EdCity, " Ø");
  frame->edFilterText->setText("ø");
  ASSERT_TRUE(WaitUntil([&] { return !frame->tmFilter->isActive(); }));
  EXPECT_EQ(Clients().GetClient(2)->City(), "København Ø");
  EXPECT_EQ(Entries(), (QStringList{"000003 - Ørsted Å/S"}));
  frame->show();
  QTest::keyClicks(e.edEmail, "s@orsted.example");
  frame->hide();
  EXPECT_EQ(Clients().GetClient(2)->Email(), "s@orsted.example");
}

// Ctrl+B, Ctrl+I and Ctrl+U typed in the information format the selected word as the toolbar's buttons do, and
// the client keeps the formatting.
TEST_F(ClientsFrameTest, StyleKeysInTheInformationFormatTheSelection) {
  struct Case {
    Qt::Key key;
    bool TRichCharFormat::*style;
  };
  const Case cases[] = {{Qt::Key_B, &TRichCharFormat::bold},
                        {Qt::Key_I, &TRichCharFormat::italic},
                        {Qt::Key_U, &TRichCharFormat::underline}};
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  Select(1);
  TQUILClientEditor& e = *frame->Editor;
  const QString text = e.mmInformation->toPlainText();
  const int since = static_cast<int>(text.indexOf("since"));
  ASSERT_GE(since, 0);
  e.mmInformation->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    QTextCursor word(e.mmInformation->document());
    word.setPosition(since);
    word.setPosition(since + 5, QTextCursor::KeepAnchor);
    e.mmInformation->setTextCursor(word);
    QTest::keyClick(e.mmInformation, c.key, Qt::ControlModifier);
    WaitForEditor(e);
    EXPECT_EQ(e.mmInformation->toPlainText(), text);
    QTextDocument stored;
    SetCompressedString(stored, Clients().GetClient(1)->Information());
    const TRichText rich = RichTextOf(stored);
    bool styled = false;
    for (const TRichRun& run : rich.paragraphs.at(0).runs)
      if (run.text.contains("since"))
        styled = run.format.*c.style;
    EXPECT_TRUE(styled);
  }
}

// Rich text pasted into the information with Ctrl+V (from a web page, a mail) names an image by a file, here a FIFO:
// the paste ends, the text arrives with its formatting and the client keeps it, and no file is read.
TEST_F(ClientsFrameTest, RichTextPastedIntoTheInformationReadsNoFileItNames) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  TQUILClientEditor& e = PasteIntoInformation(
      4, QStringLiteral("<p>Billing <b>only</b> by mail<img src=\"%1\"></p>").arg(fifo.Path()),
      QStringLiteral("Billing only by mail"));

  EXPECT_EQ(e.mmInformation->toPlainText(), "Billing only by mail") << "the image is left out";
  QTextDocument stored;
  SetCompressedString(stored, Clients().GetClient(4)->Information());
  const TRichText rich = RichTextOf(stored);
  ASSERT_EQ(rich.paragraphs.size(), 1u);
  EXPECT_EQ(BoldRuns(rich), QStringList{"only"});
  EXPECT_EQ(fifo.Opened(), 0) << "no file the pasted text names is read";
}

// What a paste shows in the information is what the client keeps: the client keeps no image, so an image the pasted
// text carries (as a data: URL) does not go in, nor a table or a second level of a list as such; the text and its
// formatting do, and show again from the client as they showed after the paste.
TEST_F(ClientsFrameTest, WhatAPasteShowsInTheInformationIsWhatTheClientKeeps) {
  TQUILClientEditor& e = PasteIntoInformation(
      4,
      QStringLiteral("<p>Billing <b>only</b> by mail<img src=\"%1\"></p>"
                     "<table border=1><tr><td>c1</td><td>c2</td></tr></table><ul><li>one<ul><li>two</li></ul></li></ul>")
          .arg(PngDataUrl(FilledImage(3, 2))),
      QStringLiteral("Billing only by mail"));
  const QString html = e.mmInformation->toHtml();
  EXPECT_TRUE(e.mmInformation->document()->rootFrame()->childFrames().isEmpty()) << "no table shows";

  const QString shown = e.mmInformation->toPlainText();
  EXPECT_TRUE(shown.startsWith("Billing only by mail\n")) << "no image shows";
  QTextDocument stored;
  SetCompressedString(stored, Clients().GetClient(4)->Information());
  EXPECT_EQ(stored.toPlainText(), shown);
  Select(0);
  Select(4);
  EXPECT_EQ(e.mmInformation->toPlainText(), shown);
  EXPECT_EQ(e.mmInformation->toHtml(), html);
  const TRichText rich = RichTextOf(*e.mmInformation->document());
  ASSERT_GE(rich.paragraphs.size(), 1u);
  EXPECT_EQ(BoldRuns(rich), QStringList{"only"});
}

// Pages as sites, blogs, wikis, issue trackers and template engines write them (a style sheet linked between two
// paragraphs, elements left open or misnested, templates and noscript), pasted one after another, each on a line of
// its own: each shows the text a browser shows of it, and the information comes back from the data file as it showed.
TEST_F(ClientsFrameTest, PastedPagesKeepTheTextABrowserShowsThroughTheDataFile) {
  // What a paste becomes depends on its bounds alone, not on how fast a busy machine builds it.
  const TOutsideBudgetWaiver waiver;
  TQUILClientEditor& e = ShownEditor(4);
  e.mmInformation->clear();
  QString shown;
  for (const TPageShape& shape : PageShapes()) {
    SCOPED_TRACE(shape.what);
    if (!shown.isEmpty()) {
      e.mmInformation->setFocus();
      e.mmInformation->moveCursor(QTextCursor::End);
      QTest::keyClick(e.mmInformation, Qt::Key_Return);
    }
    PasteHtml(e, shape.html, shape.shown);
    const QString words = ShownWords(e.mmInformation->toPlainText());
    EXPECT_EQ(words, ShownWords(shown + u' ' + shape.shown));
    shown = words;
  }
  WaitForEditor(e);
  const QString kept = Clients().GetClient(4)->Information();
  QTextDocument stored;
  SetCompressedString(stored, kept);
  EXPECT_EQ(ShownWords(stored.toPlainText()), shown);

  frame.reset();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("data.xml"));
  TTreeFilerNode written;
  GetQuillon()->WriteToFiler(written);
  ASSERT_TRUE(written.SaveToXML(file, false));
  FinalizeQuillonUnit();
  TTreeFilerNode read;
  ASSERT_TRUE(read.LoadFromXML(file, false));
  GetQuillon()->ReadFromFiler(read);
  EXPECT_EQ(Clients().GetClient(4)->Information(), kept);
  frame = std::make_unique<TQUILClientsFrame>();
  frame->resize(1000, 640);
  frame->Initialize();
  Select(4);
  EXPECT_EQ(ShownWords(frame->Editor->mmInformation->toPlainText()), shown);
}

// A paste too long for the information is refused: the information and the client stay as they were, and a message
// tells the user why once the paste has ended.
TEST_F(ClientsFrameTest, APasteTooLongForTheInformationIsRefusedWithAMessage) {
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  Select(1);
  TQUILClientEditor& e = *frame->Editor;
  const QString shown = e.mmInformation->toPlainText();
  const QString kept = Clients().GetClient(1)->Information();
  auto* data = new QMimeData;
  data->setText(QString(MaxPastedTextLength + 1, u'x'));
  QApplication::clipboard()->setMimeData(data);
  e.mmInformation->setFocus();
  QTest::keyClick(e.mmInformation, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(messages.isEmpty()) << "no box inside the paste";
  ASSERT_TRUE(WaitUntil([this] { return !messages.isEmpty(); }));
  QApplication::clipboard()->clear();
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.last().contains("too long")) << messages.last().toStdString();
  EXPECT_EQ(e.mmInformation->toPlainText(), shown);
  EXPECT_FALSE(e.ChangePending());
  EXPECT_EQ(Clients().GetClient(1)->Information(), kept);
}

// A client's information takes the lines a paste becomes as the bounds count them: at the bound the paste goes in
// whole, to its last line; one line past it, or at 1,000,000 lines (1,000,000 <br> between two headings: 4 MB), it is
// refused with a message and the information stays as it was, never keeps the first heading alone.
class ClientsFrameLines : public ClientsFrameTest, public ::testing::WithParamInterface<TLineRow> {};

TEST_P(ClientsFrameLines, APasteGoesInWholeWithinTheLinesAndIsRefusedPastThem) {
  const TLineRow& row = GetParam();
  // What a paste becomes depends on its bounds alone, not on how fast a busy machine builds it.
  const TOutsideBudgetWaiver waiver;
  TQUILClientEditor& e = ShownEditor(1);
  e.mmInformation->clear();
  WaitForEditor(e);
  const QString kept = Clients().GetClient(1)->Information();
  QApplication::clipboard()->setMimeData(row.shape->html ? HtmlData(row.Text()) : TextData(row.Text()));
  e.mmInformation->setFocus();
  QTest::keyClick(e.mmInformation, Qt::Key_V, Qt::ControlModifier);
  const auto* information = qobject_cast<TRichTextEdit*>(e.mmInformation);
  ASSERT_NE(information, nullptr);
  ASSERT_TRUE(WaitUntil([information] { return !information->PastePending(); }));
  QApplication::clipboard()->clear();
  const QString shown = e.mmInformation->toPlainText();
  if (row.within) {
    EXPECT_TRUE(shown.startsWith("First")) << shown.left(100).toStdString();
    EXPECT_TRUE(shown.endsWith("Second")) << shown.right(100).toStdString();
    EXPECT_EQ(LinesShown(shown), row.lines);
    WaitForEditor(e);
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  } else {
    ASSERT_TRUE(WaitUntil([this] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.last().contains("too long") || messages.last().contains("too many lines"))
        << messages.last().toStdString();
    EXPECT_EQ(shown, QString());
    EXPECT_FALSE(e.ChangePending());
    EXPECT_EQ(Clients().GetClient(1)->Information(), kept);
  }
}

INSTANTIATE_TEST_SUITE_P(EachShape, ClientsFrameLines, ::testing::ValuesIn(LineRows()), TRowNames());

TEST_F(ClientsFrameTest, TheFilterKeepsTheSelectedClientWhenItStillShows) {
  Select(1);
  frame->edFilterText->setText("KÖLN");
  frame->tmFilter->stop();
  frame->UpdateClientList();
  EXPECT_EQ(Entries(), (QStringList{"000002 - Müller & Söhne; GmbH"}));
  EXPECT_EQ(frame->Shown(), Clients().GetClient(1));
  frame->edFilterText->setText("DE123456789");
  frame->UpdateClientList();
  EXPECT_TRUE(Entries().isEmpty()) << "the tax number is not searched";
  EXPECT_EQ(frame->Shown(), nullptr);
  EXPECT_TRUE(frame->Editor->isHidden());
  EXPECT_FALSE(frame->btnDelete->isEnabled());
  frame->edFilterText->setText("quarterly");
  frame->UpdateClientList();
  EXPECT_EQ(Entries(), (QStringList{"000004 - 東京商事"}));
  frame->SelectClient("000004 - 東京商事");
  EXPECT_EQ(frame->Editor->edName->text(), "東京商事");
}

TEST_F(ClientsFrameTest, AddAndDeleteAskFirstAndDeleteIsRefusedForFinalInvoices) {
  answers = {TModalResult::mrNo};
  frame->btnAddClick();
  EXPECT_EQ(messages.takeLast(), "Start a new client?");
  EXPECT_EQ(Clients().Count(), 5);
  answers = {TModalResult::mrYes};
  frame->btnAddClick();
  ASSERT_EQ(Clients().Count(), 6);
  EXPECT_EQ(Entries().last(), "000006");
  EXPECT_EQ(frame->Active(), Clients().GetClient(5));
  EXPECT_EQ(frame->Editor->edClientNumber->text(), "000006");

  TQuillonInvoice* invoice = GetQuillon()->Invoices().AddNew(QString());
  invoice->SetClientNumber("000002");
  invoice->SetStatus(TQuillonInvoiceStatus::isApproved);
  Select(1);
  answers = {TModalResult::mrYes};
  frame->btnDeleteClick();
  EXPECT_EQ(messages, (QStringList{"Start a new client?", "Delete client Müller & Söhne; GmbH?",
                                   "Cannot delete client. The client is used in invoices"}));
  EXPECT_EQ(Clients().Count(), 6);

  Select(2);
  answers = {TModalResult::mrYes};
  frame->btnDeleteClick();
  EXPECT_EQ(Clients().Count(), 5);
  EXPECT_EQ(Entries()[2], "000004 - 東京商事");
  EXPECT_EQ(frame->Shown(), Clients().GetClient(2)) << "the entry at the same place is shown";
  EXPECT_EQ(frame->Editor->edName->text(), "東京商事");
}

TEST_F(ClientsFrameTest, ExportAndImportThroughThePageChangeNothingBeforeYes) {
  QTemporaryDir dir;
  const QByteArray original = ClientCSVFile(Clients(), true);
  chosenFile = dir.filePath("clients.txt");
  chosenFilter = 1;
  frame->btnExportClick();
  EXPECT_EQ(requests.takeLast(), "Export...");
  QFile exported(dir.filePath("clients.csv"));
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << "the name always ends in .csv";
  EXPECT_EQ(exported.readAll(), original);

  Select(0);
  frame->Editor->edName->setText("Changed");
  chosenFile = dir.filePath("clients.csv");
  answers = {TModalResult::mrNo};
  frame->btnImportClick();
  EXPECT_EQ(requests.takeLast(), "Import clients from file");
  EXPECT_TRUE(messages.takeLast().startsWith("The CSV file contains a detailed Client information."));
  EXPECT_EQ(Clients().GetClient(0)->Name(), "Changed") << "the waiting change was written, the import was not";
  EXPECT_EQ(Clients().Count(), 5);

  answers = {TModalResult::mrYes};
  frame->btnImportClick();
  EXPECT_EQ(ClientCSVFile(Clients(), true), original);
  EXPECT_EQ(Entries().first(), "000001 - Acme Corp");
  ASSERT_NE(frame->Shown(), nullptr);
  EXPECT_EQ(frame->Shown(), frame->Active());
  EXPECT_EQ(frame->Editor->edName->text(), frame->Shown()->Name()) << "the editor shows the imported fields";

  // A file without a Name column: the message, nothing changed.
  QFile bad(dir.filePath("bad.csv"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("Contact;City\r\nJane;Paris\r\n");
  bad.close();
  chosenFile = bad.fileName();
  frame->btnImportClick();
  EXPECT_EQ(messages.takeLast(), "CSV file is not valid. At least a column \"Name\" should exist\nThe following column "
                                 "fields are allowed:\nName, Contact, Email, Telephone, Telephone2, Address, Postal, "
                                 "City, State, TaxNumber");
  EXPECT_EQ(ClientCSVFile(Clients(), true), original);
}

TEST_F(ClientsFrameTest, CancellingAnImportChangesNothing) {
  QTemporaryDir dir;
  QByteArray file = ClientCSVFile(Clients(), true);
  file.replace("Acme Corp", "Acme Holding");
  file += "Newcomer;;;;;;;;;;;\r\n";
  chosenFile = dir.filePath("clients.csv");
  QFile out(chosenFile);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(file);
  out.close();
  const QByteArray before = ClientCSVFile(Clients(), true);
  const QStringList entries = Entries();
  const struct {
    const char* name;
    bool asked;  // whether the question came before the cancel
    std::function<bool(const QString&, int64_t)> cancel;
  } cases[] = {
      {"while the file is read", false, [](const QString&, int64_t) { return true; }},
      {"while the clients are imported, after two of the six rows", true,
       [this](const QString& Caption, int64_t Done) {
         return !messages.isEmpty() && Caption == "Import clients" && Done >= 1000 * 2 / 6;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    answers = {TModalResult::mrYes};
    SetProgressCancelFunction(c.cancel);
    frame->btnImportClick();
    SetProgressCancelFunction({});
    EXPECT_EQ(messages.size(), c.asked ? 1 : 0);
    EXPECT_EQ(ClientCSVFile(Clients(), true), before);
    EXPECT_EQ(Entries(), entries);
  }
  answers = {TModalResult::mrYes};
  frame->btnImportClick();
  EXPECT_EQ(Clients().GetClient(0)->Name(), "Acme Holding");
  EXPECT_EQ(Entries().last(), "000006 - Newcomer");
}

TEST_F(ClientsFrameTest, TheNewClientDialogAddsOnOkAndLeavesNothingOnCancel) {
  std::function<bool(TClientDialog&)> user;
  SetExecuteModalFunction([&](QDialog& Dialog) { return user(static_cast<TClientDialog&>(Dialog)); });
  TQuillonProject* project = GetQuillon()->Projects().Add();
  project->SetClientNumber("000006");  // names a client that does not exist (yet)

  // Cancel: the client offered is taken back; the project keeps its number.
  user = [](TClientDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Add new client");
    EXPECT_EQ(d.Editor->edClientNumber->text(), "000006");
    QTest::keyClicks(d.Editor->edName, "Gone");
    return false;
  };
  EXPECT_EQ(TClientDialog::NewClient(), nullptr);
  EXPECT_EQ(Clients().Count(), 5);
  EXPECT_EQ(project->ClientNumber(), "000006");

  // A taken number turns "Ok" off and keeps the dialog open; a free one turns it on; the name typed just
  // before "Ok" is written.
  user = [this](TClientDialog& d) {
    QTest::keyClicks(d.Editor->edName, "Zeta");
    d.Editor->edClientNumber->setText("000002");
    d.btnOK->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.btnOK->isEnabled());
    d.Editor->edClientNumber->setText("Z-1");
    WaitForEditor(*d.Editor);
    EXPECT_TRUE(d.btnOK->isEnabled());
    QTest::keyClicks(d.Editor->edName, " AG");
    d.btnOK->click();
    return d.result() == QDialog::Accepted;
  };
  TQuillonClient* client = TClientDialog::NewClient();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(Clients().Count(), 6);
  EXPECT_EQ(client->Number(), "Z-1");
  EXPECT_EQ(client->Name(), "Zeta AG");
  EXPECT_EQ(Clients().GetClient(1)->Name(), "Müller & Söhne; GmbH");
}

}  // namespace
