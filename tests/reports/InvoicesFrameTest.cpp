// The invoices page offscreen over the invoice fixture, with the standard dialogs answered by the test.

#include "InvoiceFixture.h"
#include "cloud/QuillonCloud.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "graphics/Colors.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridFormat.h"
#include "model/ModelFixture.h"
#include "reports/QuillonAddInvoiceActivities.h"
#include "reports/QuillonInvoiceMenuFrame.h"
#include "reports/QuillonInvoiceRecordDialog.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonPrint.h"
#include "reports/QuillonPrintTemplates.h"
#include "support/LaidOut.h"
#include "support/Pasting.h"
#include "support/Wait.h"
#include "treefile/TreeFiler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <array>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace {

class InvoicesFrameTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    InitGridFormatSettings();
    GridIncludeSeconds = false;
    f = BuildInvoiceFixture();
    Q().SetCurrency(QStringLiteral("EUR"));
    Q().Invoices().SetFilterSettings(QString());
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      asked << Msg;
      if (answers.empty())
        return TModalResult::mrNo;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    SetExecuteModalFunction([this](QDialog& Dialog) { return modal ? modal(Dialog) : false; });
    frame = std::make_unique<TQUILInvoicesFrame>();
    frame->resize(1271, 700);
    frame->OnInvoiceChanged = [this](TQUILInvoicesFrame*) { ++changes; };
  }
  void TearDown() override {
    frame.reset();
    SetMessageDlgFunction({});
    SetExecuteModalFunction({});
    ModelTest::TearDown();
  }
  QStringList ListTexts() const {
    QStringList texts;
    for (int i = 0; i < frame->lbInvoices->count(); ++i)
      texts << frame->lbInvoices->item(i)->text();
    return texts;
  }
  void Select(TQuillonInvoice* Invoice) {
    for (int i = 0; i < frame->lbInvoices->count(); ++i)
      if (frame->lbInvoices->item(i)->data(Qt::UserRole).value<void*>() == Invoice)
        frame->lbInvoices->setCurrentRow(i);
    ASSERT_EQ(frame->Active(), Invoice);
  }
  TFloatGrid& Items() { return *frame->fgInvoiceItems; }
  int ItemCol(const QString& Name) { return Items().GetValueIndex(Name); }
  void Type(int Row, const QString& Name, const QString& Text) {
    Items().WriteCellTexts(ItemCol(Name), Row, {{Text}}, TFloatGridChangedState::csUser);
  }
  void ChooseStatus(TQuillonInvoiceStatus Status) {
    frame->cbStatus->setCurrentIndex(static_cast<int>(Status));
    frame->cbStatusChange();
  }

  TInvoiceFixture f;
  std::unique_ptr<TQUILInvoicesFrame> frame;
  QStringList asked;
  std::deque<TModalResult> answers;
  std::function<bool(QDialog&)> modal;
  int changes = 0;
};

TEST_F(InvoicesFrameTest, InitializeListsByTheStoredFilterAndShowsTheLastInvoice) {
  Q().Invoices().SetFilterSettings(QString());
  frame->Initialize();
  EXPECT_FALSE(frame->cbFilterOlderYear->isChecked()) << "an empty filter unticks the boxes the layout ticks";
  EXPECT_EQ(frame->lbInvoices->count(), 4);
  EXPECT_EQ(frame->Active(), f.Submitted);
  EXPECT_EQ(frame->edNumber->text(), "2026-00004");
  EXPECT_EQ(frame->FilterLabel->text(), " Filters");

  Q().Invoices().SetFilterSettings("Status=31;OlderOneYear=1");
  frame->Initialize();
  EXPECT_EQ(frame->lbInvoices->count(), 3) << "the paid invoice of 2024 is hidden";
  EXPECT_EQ(frame->FilterLabel->text(), " Filters (Click to reset)");
  EXPECT_EQ(frame->FilterLabel->parentWidget()->palette().color(QPalette::Window), ToQColor(0x3686E2));

  // Typing refills the list once, three ticks after the last change, and stores the filter.
  frame->edFilterText->setText("client:0002");
  frame->FilterChanged();
  EXPECT_EQ(frame->lbInvoices->count(), 3) << "not yet refilled";
  EXPECT_TRUE(frame->tmFilter->isActive());
  ASSERT_TRUE(WaitUntil([&] { return !frame->tmFilter->isActive(); }));
  EXPECT_EQ(ListTexts(), QStringList({f.Approved->GetPrettyText()}));
  EXPECT_EQ(Q().Invoices().FilterSettings(), "Status=31;Text=client:0002;OlderOneYear=1");
  // A click on the header caption resets the filter.
  QTest::mouseClick(frame->FilterLabel, Qt::LeftButton);
  EXPECT_EQ(frame->edFilterText->text(), "");
  ASSERT_TRUE(WaitUntil([&] { return !frame->tmFilter->isActive(); }));
  EXPECT_EQ(frame->lbInvoices->count(), 4);
  EXPECT_EQ(Q().Invoices().FilterSettings(), "");
}

TEST_F(InvoicesFrameTest, SelectInvoiceShowsItNowOrAtTheNextFill) {
  frame->Initialize();
  frame->SelectInvoice("2026-00002");
  EXPECT_EQ(frame->Active(), f.Approved);
  EXPECT_EQ(frame->edNumber->text(), "2026-00002");
  // Not in the list yet: the next fill selects and shows it.
  TQuillonInvoice* fresh = Q().Invoices().AddNew("2026-00010");
  frame->SelectInvoice("2026-00010");
  EXPECT_NE(frame->Active(), fresh);
  frame->FillInvoiceList();
  EXPECT_EQ(frame->Active(), fresh);
  EXPECT_EQ(frame->edNumber->text(), "2026-00010");
}

TEST_F(InvoicesFrameTest, AddAndDeleteInvoices) {
  frame->Initialize();
  answers = {TModalResult::mrNo};
  frame->btnAddInvoiceClick();
  EXPECT_EQ(Q().Invoices().Count(), 4);
  answers = {TModalResult::mrYes};
  frame->btnAddInvoiceClick();
  ASSERT_EQ(Q().Invoices().Count(), 5);
  EXPECT_EQ(asked.last(), "Start a new invoice?");
  EXPECT_EQ(frame->Active()->Number(), "2026-00005");
  EXPECT_EQ(frame->lbInvoices->currentRow(), 4);

  // A final invoice is refused.
  Select(f.Approved);
  frame->btnDeleteInvoiceClick();
  EXPECT_EQ(asked.last(), "Cannot delete finalized invoices");
  EXPECT_EQ(Q().Invoices().Count(), 5);
  // The draft goes on Yes; its activities are released and the entry at the same index is shown.
  Select(f.Draft);
  TQuillonActivity* booked = f.Website->Activities().GetActivity(0);
  answers = {TModalResult::mrYes};
  frame->btnDeleteInvoiceClick();
  EXPECT_EQ(asked.last(), "Delete invoice 2026-00001?");
  EXPECT_EQ(Q().Invoices().Count(), 4);
  EXPECT_EQ(booked->InvoiceNumber(), "");
  EXPECT_EQ(frame->Active(), f.Approved);
  // Deleting the last entry selects the new last one.
  frame->lbInvoices->setCurrentRow(frame->lbInvoices->count() - 1);
  answers = {TModalResult::mrYes};
  frame->btnDeleteInvoiceClick();
  EXPECT_EQ(frame->Active(), f.Submitted);

  // Deleting the only invoice hides the panel and disables the buttons.
  Q().Invoices().SetFilterSettings("Status=2");
  frame->Initialize();
  ASSERT_EQ(frame->lbInvoices->count(), 1);
  answers = {TModalResult::mrYes};
  frame->btnDeleteInvoiceClick();
  EXPECT_EQ(frame->Active(), nullptr);
  EXPECT_FALSE(frame->pnlInvoice->isVisibleTo(frame.get()));
  EXPECT_FALSE(frame->btnDeleteInvoice->isEnabled());
  EXPECT_FALSE(frame->btnAddEntry->isEnabled());
}

TEST_F(InvoicesFrameTest, EntryTaskCellFillsPriceAndVATAndNoneEmptiesTheEntry) {
  frame->Initialize();
  Select(f.Draft);
  const qsizetype timeEntries = f.Draft->Items().Count();
  frame->btnAddEntryClick();
  ASSERT_EQ(f.Draft->Items().Count(), timeEntries + 1);
  const int row = Items().RowCount() - 1;
  TQuillonInvoiceItem* entry = f.Draft->Items().GetInvoiceItem(row - 1);
  EXPECT_EQ(entry->ItemType(), TQuillonInvoiceItemType::iiuAmount);
  EXPECT_FALSE(Items().IsCellWritable(ItemCol("Price"), row)) << "an entry without task has empty cells";

  Type(row, "Task", "Work");
  EXPECT_EQ(entry->Task(), "Work");
  EXPECT_DOUBLE_EQ(entry->Price(), 59);
  EXPECT_DOUBLE_EQ(entry->VAT(), 0.21);
  EXPECT_DOUBLE_EQ(Items().GetValueAsDouble("VAT", row), 21);
  EXPECT_EQ(changes, 1);
  Type(row, "Amount", "2");
  EXPECT_EQ(Items().GetValueAsDisplay("Total", row), "EUR 118.00");
  // A price already set is kept when the task changes; VAT 0 takes the task's.
  Type(row, "Price", "10");
  Type(row, "VAT", "0");
  Type(row, "Task", "Travel");
  EXPECT_DOUBLE_EQ(entry->Price(), 10);
  EXPECT_DOUBLE_EQ(entry->VAT(), 0.09);
  // "(none)" clears the task; amount to total turn into empty, disabled cells.
  Type(row, "Task", "(none)");
  EXPECT_EQ(entry->Task(), "");
  for (const char* name : {"Amount", "ItemUnit", "Price", "VAT", "Total"}) {
    EXPECT_FALSE(Items().IsCellWritable(ItemCol(name), row)) << name;
    EXPECT_EQ(Items().GetFormat(ItemCol(name), row), "x") << name;
  }
  // A time entry's task and amount stay closed.
  EXPECT_FALSE(Items().IsCellWritable(ItemCol("Task"), 1));
  EXPECT_FALSE(Items().IsCellWritable(ItemCol("Amount"), 1));
  EXPECT_TRUE(Items().IsCellWritable(ItemCol("Price"), 1));

  // Deleting the selected entry.
  Items().SetRow(row);
  answers = {TModalResult::mrYes};
  frame->btnDeleteEntryClick();
  EXPECT_EQ(asked.last(), "Delete selected invoice entries?");
  EXPECT_EQ(f.Draft->Items().Count(), timeEntries);
}

TEST_F(InvoicesFrameTest, ClientComboKeepsTheClientWhenANewOneIsCancelled) {
  frame->Initialize();
  Select(f.Draft);
  EXPECT_EQ(frame->cbClient->currentText(), "000001");
  const auto addEntryEnabled = [&] {
    return static_cast<QStandardItemModel*>(frame->cbClient->model())->item(0)->isEnabled();
  };
  EXPECT_FALSE(addEntryEnabled()) << "no client editor, no new client";
  int asks = 0;
  frame->OnNewClient = [&](QWidget*) {
    ++asks;
    return QString();
  };
  frame->FillLookups();
  EXPECT_TRUE(addEntryEnabled());
  frame->cbClient->setCurrentIndex(0);
  frame->cbClientChange();
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(f.Draft->ClientNumber(), "000001");
  EXPECT_EQ(frame->cbClient->currentText(), "000001");
  // Another client from the list.
  frame->cbClient->setCurrentIndex(frame->cbClient->findText("000002"));
  frame->cbClientChange();
  EXPECT_EQ(f.Draft->ClientNumber(), "000002");
  EXPECT_EQ(f.Draft->PersistentClient().Name(), "Bolt & Co");
  EXPECT_GE(changes, 2);
  // A new client joins the list and becomes the invoice's.
  frame->OnNewClient = [&](QWidget*) {
    TQuillonClient* c = Q().Clients().AddNew();
    c->SetName("Cobalt");
    return c->Number();
  };
  frame->cbClient->setCurrentIndex(0);
  frame->cbClientChange();
  EXPECT_EQ(f.Draft->ClientNumber(), "000003");
  EXPECT_EQ(frame->cbClient->currentText(), "000003");
  EXPECT_EQ(frame->cbClient->count(), 4);
}

// A client number the register does not know survives edits of the invoice's other fields.
TEST_F(InvoicesFrameTest, AnUnknownClientNumberIsKept) {
  f.Approved->SetClientNumber("000099");
  frame->Initialize();
  Select(f.Approved);
  EXPECT_EQ(frame->cbClient->currentText(), "000099");
  ChooseStatus(TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(f.Approved->Status(), TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(f.Approved->ClientNumber(), "000099");
}

TEST_F(InvoicesFrameTest, HeaderEditsAndATakenNumber) {
  frame->Initialize();
  Select(f.Draft);
  frame->edNumber->setText("2026-00002");
  frame->InvoiceChanged(frame->edNumber);
  EXPECT_EQ(f.Draft->Number(), "2026-00001");
  EXPECT_EQ(frame->edNumber->text(), "2026-00001");
  EXPECT_EQ(frame->lbInvoices->currentItem()->text(), f.Draft->GetPrettyText());
  frame->edNumber->setText("2026-00100");
  frame->edDescription->setText("Website");
  frame->InvoiceChanged(frame->edNumber);
  EXPECT_EQ(f.Draft->Number(), "2026-00100");
  EXPECT_EQ(f.Website->Activities().GetActivity(0)->InvoiceNumber(), "2026-00100");
  EXPECT_EQ(frame->lbInvoices->currentItem()->text(), "2026-00100 - Website (Draft)");
  EXPECT_NEAR(f.Draft->Date(), EncodeDate(2026, 3, 1), 1e-9) << "the date stays";
}

// Lines typed into the extra text reach the invoice with CR LF, the form the data file gives back; showing the
// invoice again leaves the editor as it is; an extra text read from the file shows one line per line; and the data
// of the printed invoice carries the lines of the extra text and of the payment information.
TEST_F(InvoicesFrameTest, LinesOfTheExtraTextAndThePaymentInformationReachTheInvoiceAndItsPrint) {
  const QString lines = "first line\r\nsecond line\r\n\r\nfourth line";
  frame->Initialize();
  Select(f.Draft);
  QTest::keyClicks(frame->mmExtra, "first line");
  QTest::keyClick(frame->mmExtra, Qt::Key_Return);
  QTest::keyClicks(frame->mmExtra, "second line");
  QTest::keyClick(frame->mmExtra, Qt::Key_Return);
  QTest::keyClick(frame->mmExtra, Qt::Key_Return);
  QTest::keyClicks(frame->mmExtra, "fourth line");
  EXPECT_EQ(f.Draft->Memo(), lines);
  frame->mmExtra->moveCursor(QTextCursor::Up);
  const int cursor = frame->mmExtra->textCursor().position();
  frame->InvoiceToGUI(f.Draft, false);
  EXPECT_EQ(frame->mmExtra->textCursor().position(), cursor) << "the same text is not set again";
  EXPECT_EQ(f.Draft->Memo(), lines);

  f.Submitted->SetMemo(lines);
  Select(f.Submitted);
  EXPECT_EQ(frame->mmExtra->blockCount(), 4);
  EXPECT_EQ(frame->mmExtra->toPlainText(), "first line\nsecond line\n\nfourth line");
  EXPECT_EQ(f.Submitted->Memo(), lines);

  Select(f.Draft);
  Q().Invoices().SetPaymentInformation("Pay within [due] days\nto 1234\r\n\rThank you");
  TTreeFilerNode data;
  frame->BuildInvoiceData(f.Draft, data);
  EXPECT_EQ(data.ReadString("Memo", ""), lines);
  EXPECT_EQ(data.ReadString("PaymentInformation", ""),
            QString("Pay within %1 days\r\nto 1234\r\n\r\nThank you").arg(f.Draft->GetDuePeriod()));
}

// A paste into an invoice's extra text is decided and laid out off the GUI thread: a log of 1,000,000 lines (19 MB)
// is refused with the rich text box's words in a message once the paste has ended, and the invoice keeps its text; a
// paste within the bounds reaches the invoice.
TEST_F(InvoicesFrameTest, APasteIntoTheExtraTextPastTheBoundsIsRefusedWithAMessage) {
  frame->Initialize();
  Select(f.Draft);
  auto* extra = qobject_cast<TPlainTextEdit*>(frame->mmExtra);
  ASSERT_NE(extra, nullptr);
  ExpectPastesWithinTheBounds(*extra, asked, [this] { return f.Draft->Memo(); }, [extra] { extra->paste(); });
}

// An invoice's extra text of a data file longer than its box edits shows its beginning, read-only, and stays whole
// while the invoice's other fields change.
TEST_F(InvoicesFrameTest, ALongExtraTextShowsItsBeginningAndStaysWhole) {
  frame->Initialize();
  ExpectALongTextShownInPart(
      *qobject_cast<TPlainTextEdit*>(frame->mmExtra),
      [this](const QString& Text) {
        f.Draft->SetMemo(Text);
        Select(f.Submitted);
        Select(f.Draft);
      },
      [this] { return f.Draft->Memo(); },
      [this] { frame->edDescription->setText(QStringLiteral("Changed")); });
}

TEST_F(InvoicesFrameTest, StatusStepsRecordAndReopen) {
  frame->Initialize();
  Select(f.Draft);
  // Draft to approved runs the record dialog; Cancel leaves everything.
  modal = [](QDialog&) { return false; };
  ChooseStatus(TQuillonInvoiceStatus::isApproved);
  EXPECT_EQ(f.Draft->Status(), TQuillonInvoiceStatus::isDraft);
  EXPECT_EQ(frame->cbStatus->currentIndex(), 0);
  // OK with "Delete activities from project": the copies stay with the invoice.
  QString label;
  modal = [&](QDialog& d) {
    auto& dialog = static_cast<TProjectInvoicesRecordDialog&>(d);
    label = dialog.Label1->text();
    dialog.rbDeleteActivities->setChecked(true);
    return true;
  };
  AdvanceSeconds(60);
  ChooseStatus(TQuillonInvoiceStatus::isApproved);
  EXPECT_EQ(label, "Record invoice \"2026-00001\"");
  EXPECT_EQ(f.Draft->Status(), TQuillonInvoiceStatus::isApproved);
  EXPECT_DOUBLE_EQ(f.Draft->FinalDate(), clock);
  EXPECT_EQ(f.Website->Activities().Count(), 1) << "three of four activities deleted";
  EXPECT_EQ(f.Draft->Activities().Count(), 3);
  EXPECT_FALSE(frame->edNumber->isEnabled());
  EXPECT_FALSE(frame->btnAddEntry->isEnabled());
  EXPECT_TRUE(frame->cbStatus->isEnabled());
  EXPECT_FALSE(Items().IsCellWritable(ItemCol("Price"), 1));
  EXPECT_EQ(frame->lbInvoiceTotalIncTax->palette().color(QPalette::WindowText), ToQColor(clGrayText));

  // Approved to paid stamps FinalDate again.
  AdvanceSeconds(60);
  ChooseStatus(TQuillonInvoiceStatus::isPaid);
  EXPECT_DOUBLE_EQ(f.Draft->FinalDate(), clock);

  // Reopening warns of the three missing activities; No keeps the status.
  ChooseStatus(TQuillonInvoiceStatus::isSubmitted);
  EXPECT_TRUE(asked.last().startsWith("Warning: your invoice will change! There are 3 missing activities and 0"));
  EXPECT_EQ(f.Draft->Status(), TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(frame->cbStatus->currentIndex(), 3);

  // An approved invoice whose activity is unchanged reopens "safely"; Yes makes it a draft again.
  Select(f.Approved);
  answers = {TModalResult::mrYes};
  AdvanceSeconds(60);
  ChooseStatus(TQuillonInvoiceStatus::isDraft);
  EXPECT_TRUE(asked.last().startsWith("You can safely restore the invoice"));
  EXPECT_EQ(f.Approved->Status(), TQuillonInvoiceStatus::isDraft);
  EXPECT_DOUBLE_EQ(f.Approved->FinalDate(), clock);
  EXPECT_TRUE(frame->edNumber->isEnabled());
  EXPECT_EQ(frame->lbInvoiceTotalIncTax->palette().color(QPalette::WindowText), ToQColor(clWindowText));
  // Draft to submitted stamps; back to draft keeps the stamp.
  AdvanceSeconds(60);
  ChooseStatus(TQuillonInvoiceStatus::isSubmitted);
  const TDateTime stamped = clock;
  AdvanceSeconds(60);
  ChooseStatus(TQuillonInvoiceStatus::isDraft);
  EXPECT_DOUBLE_EQ(f.Approved->FinalDate(), stamped);
}

TEST_F(InvoicesFrameTest, RecordDialogWithoutClosedStatusKeepsActivityStatuses) {
  Q().Statuses().Clear();
  Q().Statuses().Add("Open")->SetIsDefault(true);
  frame->Initialize();
  Select(f.Draft);
  int offered = -1;
  modal = [&](QDialog& d) {
    offered = static_cast<TProjectInvoicesRecordDialog&>(d).cbTargetStatus->count();
    return true;
  };
  ChooseStatus(TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(f.Draft->Status(), TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(f.Website->Activities().GetActivity(0)->Status(), "Open");
}

TEST_F(InvoicesFrameTest, AddAndDeleteActivities) {
  frame->Initialize();
  Select(f.Draft);
  modal = [](QDialog& d) {
    auto& form = static_cast<TAddInvoiceActivitiesForm&>(d);
    EXPECT_EQ(form.cbProject->currentText(), "Website");
    EXPECT_EQ(form.clbActivities->count(), 1) << "only the open, not invoiced activity";
    form.clbActivities->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.lbTotalExclVAT->text(), "EUR 177.00");
    EXPECT_EQ(form.lbTotalVAT->text(), "EUR 37.17");
    return true;
  };
  frame->btnAddActivitiesClick();
  EXPECT_EQ(f.Draft->Activities().Count(), 4);
  EXPECT_EQ(frame->fgActivities->RowCount(), 5);
  EXPECT_EQ(frame->lbTotalHours->text(), "10:30");

  frame->fgActivities->SetRow(4);
  answers = {TModalResult::mrYes};
  frame->btnDeleteActivitiesClick();
  EXPECT_EQ(asked.last(), "Delete selected activities from invoice?");
  EXPECT_EQ(f.Draft->Activities().Count(), 3);
  EXPECT_EQ(f.Website->Activities().GetActivity(3)->InvoiceNumber(), "");
}

// The add-activities dialog while a synchronisation applies the service's copy of its project: the list follows
// the run, keeps the ticks of the activities still listed and names those that left; OK books what the model holds
// then. The rows are drawn after the run, when the activities listed before may have been freed.
struct TAddDuringSyncCase {
  const char* Name;
  TQuillonSyncMode Mode;
  // What the service's copies of Testing, Review and Deploy change: "deleted", an invoice number or nothing.
  std::array<const char*, 3> Change;
  // Testing freed by no synchronisation, just before OK.
  bool FreedUntold;
  QStringList Listed;
  QString Gone;
  QStringList Booked;
};

class AddActivitiesDuringSync : public InvoicesFrameTest, public ::testing::WithParamInterface<TAddDuringSyncCase> {};

TEST_P(AddActivitiesDuringSync, TheListFollowsTheRunAndOKBooksWhatIsLeft) {
  const TAddDuringSyncCase& c = GetParam();
  f.Website->SetdbID(1001);
  f.Website->SetCloudOptions(1);
  AddReportActivity(f.Website, EncodeDateTime(2026, 2, 24, 9, 0, 0, 0), 1, "Work", 59, "Review");
  AddReportActivity(f.Website, EncodeDateTime(2026, 2, 25, 9, 0, 0, 0), 2, "Work", 59, "Deploy");
  const TQuillonActivityListOwner& activities = f.Website->Activities();
  for (qsizetype i = 0; i < activities.Count(); ++i) {
    activities.GetActivity(i)->SetdbID(static_cast<int32_t>(i + 10));
    activities.GetActivity(i)->SetModifiedState(TQuillonActivityModified::msUnchanged);
  }
  ASSERT_EQ(activities.GetActivity(3)->Description(), "Testing");
  frame->Initialize();
  Select(f.Draft);
  const auto copies = [&] {
    QStringList descriptions;
    for (qsizetype i = 0; i < f.Draft->Activities().Count(); ++i)
      descriptions << f.Draft->Activities().GetInvoiceItem(i)->Description();
    return descriptions;
  };
  const QStringList bookedBefore = copies();
  QStringList listed;
  QString gone;
  modal = [&](QDialog& d) {
    auto& form = static_cast<TAddInvoiceActivitiesForm&>(d);
    EXPECT_EQ(form.clbActivities->count(), 3);
    form.clbActivities->item(0)->setCheckState(Qt::Checked);
    form.clbActivities->item(2)->setCheckState(Qt::Checked);
    // The service's reply: the project's activities as it has them, the three listed with the case's changes.
    QStringList server;
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      TJSON js;
      TQuillonCloudFacade::ActivityToJSON(*activities.GetActivity(i), js);
      js.WriteString("username", "Bob");
      const QString change = i < 3 ? QString() : QString::fromLatin1(c.Change[static_cast<size_t>(i - 3)]);
      if (change == "deleted")
        js.WriteBoolean("deleted", true);
      else if (!change.isEmpty())
        js.WriteString("invoice", change);
      server << js.Text();
    }
    const auto reply = TJSON::CreateFromString(
        QStringLiteral(R"({"projects": [{"id": 1001, "options": 1, "synccode": 4, "color": 255, )"
                       R"("cloudsettings": "", "info": "", "name": "Website", "activities": [%1]}]})")
            .arg(server.join(u',')));
    TJSON request;
    TQuillonSyncMode mode = c.Mode;
    std::vector<std::pair<int32_t, int64_t>> sent;
    BuildSyncRequest({1001}, mode, request, sent);
    EXPECT_TRUE(CheckSyncReply(*reply, mode));
    int32_t response = 0;
    ApplySyncReply(*reply, mode, sent, response);
    if (c.FreedUntold)
      f.Website->Activities().Remove(activities.GetActivity(3));
    form.grab();
    for (int i = 0; i < form.clbActivities->count(); ++i)
      listed << form.clbActivities->item(i)->text();
    if (!form.lbGone->isHidden())
      gone = form.lbGone->text();
    return true;
  };
  frame->btnAddActivitiesClick();
  EXPECT_EQ(listed, c.Listed);
  if (c.Gone.isEmpty())
    EXPECT_EQ(gone, "");
  else
    EXPECT_TRUE(gone.contains(c.Gone)) << gone.toStdString();
  QStringList booked = copies();
  for (const QString& before : bookedBefore)
    EXPECT_TRUE(booked.removeOne(before)) << before.toStdString();
  EXPECT_EQ(booked, c.Booked);
  if (c.FreedUntold) {
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Testing")) << asked[0].toStdString();
  } else {
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddActivitiesDuringSync,
    ::testing::Values(
        TAddDuringSyncCase{"ColleagueDeletedOneTickedAndInvoicedAnother", TQuillonSyncMode::smChanges,
                           {"deleted", "2026-00077", ""}, false, {"Deploy"}, "Testing", {"Deploy"}},
        TAddDuringSyncCase{"FullRunFreesEveryListedActivity", TQuillonSyncMode::smFull, {"", "", ""}, false,
                           {"Testing", "Review", "Deploy"}, "", {"Testing", "Deploy"}},
        TAddDuringSyncCase{"FreedWithoutARunIsNamedAtOK", TQuillonSyncMode::smChanges, {"", "", ""}, true,
                           {"Testing", "Review", "Deploy"}, "", {"Deploy"}}),
    [](const ::testing::TestParamInfo<TAddDuringSyncCase>& info) { return std::string(info.param.Name); });

TEST_F(InvoicesFrameTest, OptionsDropDownFollowsTheStatus) {
  TInvoiceMenuFrame menu;
  menu.SetInvoice(f.Approved);
  menu.Fill();
  EXPECT_TRUE(menu.cbInvoiceDuePeriod->isEnabled());
  EXPECT_FALSE(menu.edPurchaseOrder->isEnabled());
  EXPECT_FALSE(menu.cbGrouping->isEnabled());
  menu.SetInvoice(f.Draft);
  menu.Fill();
  menu.cbInvoiceDuePeriod->setEditText("14 days (two weeks)");
  EXPECT_EQ(f.Draft->GetDuePeriod(), 14);
  menu.cbInvoiceDuePeriod->setEditText("two weeks");
  EXPECT_EQ(f.Draft->GetDuePeriod(), 14);
  menu.edPurchaseOrder->setText("PO-9");
  EXPECT_EQ(f.Draft->PurchaseOrder(), "PO-9");
  // Another grouping: No keeps entries and box; Yes regroups from scratch.
  f.Draft->Items().GetInvoiceItem(0)->SetDescription("mine");
  int updates = 0;
  menu.OnRequireUpdate = [&](TInvoiceMenuFrame*) { ++updates; };
  menu.cbGrouping->setCurrentIndex(2);
  answers = {TModalResult::mrNo};
  menu.cbGroupingChange();
  EXPECT_EQ(menu.cbGrouping->currentIndex(), 0);
  EXPECT_EQ(f.Draft->Items().GetInvoiceItem(0)->Description(), "mine");
  menu.cbGrouping->setCurrentIndex(2);
  answers = {TModalResult::mrYes};
  menu.cbGroupingChange();
  EXPECT_EQ(f.Draft->Grouping(), TQuillonInvoiceGrouping::iaPriceOnly);
  EXPECT_NE(f.Draft->Items().GetInvoiceItem(0)->Description(), "mine");
  EXPECT_EQ(updates, 1);
}

// Money to the cent: a line's amount rounds half up on its exact figure, the VAT on the net; labels, grid cells and
// the tree hold the same cents.
TEST_F(InvoicesFrameTest, MoneyTextsToTheCent) {
  struct Case {
    double price, vat;
    QString total, tax, incl;
    double net;
  };
  const Case cases[] = {
      {2.675, 0, "EUR 2.68", "EUR 0.00", "EUR 2.68", 2.68},
      {0.125, 0.2, "EUR 0.13", "EUR 0.03", "EUR 0.16", 0.13},  // VAT 0.026 of the net shown
      {1.005, 0.21, "EUR 1.01", "EUR 0.21", "EUR 1.22", 1.01},
      {10.0, 0.215, "EUR 10.00", "EUR 2.15", "EUR 12.15", 10},
  };
  frame->Initialize();
  Select(f.Submitted);
  f.Submitted->SetStatus(TQuillonInvoiceStatus::isDraft);
  frame->btnAddEntryClick();
  TQuillonInvoiceItem* entry = f.Submitted->Items().GetInvoiceItem(0);
  entry->SetTask("Work");
  entry->SetAmount(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    entry->SetPrice(c.price);
    entry->SetVAT(c.vat);
    frame->InvoiceToGUI(f.Submitted, false);
    EXPECT_EQ(frame->lbInvoiceTotalExTax->text(), c.total);
    EXPECT_EQ(frame->lbInvoiceTotalTax->text(), c.tax);
    EXPECT_EQ(frame->lbInvoiceTotalIncTax->text(), c.incl);
    EXPECT_EQ(Items().GetValueAsDisplay("Total", 1), c.total);
    EXPECT_EQ(Items().GetValueAsDisplay("Price", 1), c.total);
    TTreeFilerNode node;
    frame->BuildInvoiceData(f.Submitted, node);
    EXPECT_DOUBLE_EQ(node.ReadDouble("TotalExclVAT", 0), c.net);
  }
}

TEST_F(InvoicesFrameTest, CollapsingTheActivitiesMovesTheEntriesUp) {
  frame->show();
  frame->Initialize();
  Select(f.Draft);
  const int entriesTop = frame->lblEntries->y();
  QTest::mouseClick(frame->lblActivities, Qt::LeftButton);
  EXPECT_TRUE(frame->ActivitiesCollapsed());
  EXPECT_FALSE(frame->fgActivities->isVisible());
  EXPECT_LT(frame->lblEntries->y(), entriesTop);
  frame->btnCollapseActivitiesClick();
  EXPECT_EQ(frame->lblEntries->y(), entriesTop);
}

}  // namespace

namespace {

// "Print or PDF" over the test invoice template: the preview shows the invoice, its PDF reads back (pdftotext)
// with the number, the client, the entries and the totals to the cent, and the page keeps the PDF's name and the
// template for the next time.
TEST_F(InvoicesFrameTest, PrintOrPDFThroughTheInvoiceTemplate) {
  QTemporaryDir templates;
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_INVOICE_TEMPLATE), templates.filePath("invoicetest.so")));
  SetTemplatesFolder(templates.path());
  frame->show();
  frame->Initialize();
  frame->lbInvoices->setCurrentRow(-1);
  frame->btnPreviewClick();
  EXPECT_EQ(asked.last(), "Please select an invoice first");
  EXPECT_EQ(frame->PrintPreview(), nullptr);
  // Amount entries whose totals end in half cents.
  Select(f.Submitted);
  f.Submitted->SetStatus(TQuillonInvoiceStatus::isDraft);
  f.Submitted->SetClientNumber("000001");
  const auto add = [&](const QString& Description, double Amount, double Price, double VAT) {
    TQuillonInvoiceItem* entry = f.Submitted->Items().Add();
    entry->SetItemType(TQuillonInvoiceItemType::iiuAmount);
    entry->SetTask("Work");
    entry->SetDescription(Description);
    entry->SetAmount(Amount);
    entry->SetPrice(Price);
    entry->SetVAT(VAT);
  };
  add("Half cent", 1, 2.675, 0.2);
  add("Hosting", 3, 12.5, 0.21);
  frame->InvoiceToGUI(f.Submitted, false);
  frame->btnPreviewClick();
  TPrintPreviewFrame* preview = frame->PrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->cbTemplates->currentText(), "test");
  EXPECT_EQ(preview->RenderData().ReadString("Number", ""), "2026-00004");
  EXPECT_EQ(preview->PreviewMessage(), "");
  EXPECT_GE(preview->PageCount(), 1);
  // Another invoice chosen while the preview shows is shown in it.
  Select(f.Draft);
  EXPECT_EQ(preview->RenderData().ReadString("Number", ""), "2026-00001");
  Select(f.Submitted);

  const QString pdf = templates.filePath("invoice.pdf");
  ASSERT_TRUE(preview->SavePDF(pdf));
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000)) << "pdftotext is needed";
  ASSERT_EQ(text.exitCode(), 0);
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  // Lines of 2.68 (2.675) and 37.50: 40.18 excl., VAT 0.54 (0.536) + 7.88 (7.875) = 8.42, 48.60 incl.: the page's
  // labels and the PDF show the same cents, and they add up.
  EXPECT_EQ(frame->lbInvoiceTotalExTax->text(), "EUR 40.18");
  EXPECT_EQ(frame->lbInvoiceTotalTax->text(), "EUR 8.42");
  EXPECT_EQ(frame->lbInvoiceTotalIncTax->text(), "EUR 48.60");
  for (const QString& expected : QStringList{"Invoice 2026-00004", "Acme Corp", "3511 AB Utrecht", "Half cent", "EUR 2.68", "Hosting", "EUR 37.50",
                                             "EUR 40.18", "EUR 8.42", "EUR 48.60"})
    EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();

  preview->OnFieldChanged();
  EXPECT_EQ(frame->TemplateDLL(), "test");
  EXPECT_TRUE(f.Submitted->PreviewFields().contains("TemplateDLL=test"));
  EXPECT_EQ(f.Submitted->LastPDFFileName(), pdf);
  EXPECT_TRUE(frame->lbPDFFileName->isVisible());
  EXPECT_EQ(frame->lbPDFFileName->text(), "invoice.pdf in " + templates.path());
  QUrl opened;
  frame->OpenUrl = [&](const QUrl& Url) { opened = Url; };
  frame->lbPDFFileNameClick();
  EXPECT_EQ(opened, QUrl::fromLocalFile(pdf));
  // A second click hides the preview.
  frame->btnPreviewClick();
  EXPECT_FALSE(preview->isVisible());
  SetTemplatesFolder({});
}

// "Print..." and "PDF..." of the preview work only with an invoice template that can be used; without one both
// are disabled, say why in their hint, and a click opens no dialog.
TEST_F(InvoicesFrameTest, PrintAndPDFNeedAnInvoiceTemplate) {
  struct Case {
    QString file;    // put into the templates folder
    QString reason;  // the start of both buttons' hint; empty: enabled
  };
  QTemporaryDir templates;
  const Case cases[] = {
      {QString(), QStringLiteral("No invoice template was found in the folder \"%1/\".").arg(templates.path())},
      {QStringLiteral("invoicetest.so"), QString()},
      {QStringLiteral("invoiceNotes.so"),
       QStringLiteral("Template \"%1\" cannot be used: ").arg(templates.filePath("invoiceNotes.so"))},
  };
  SetTemplatesFolder(templates.path());
  QStringList dialogs;
  modal = [&](QDialog& Dialog) {
    dialogs << Dialog.windowTitle();
    return false;
  };
  SetFileDialogFunction([&](const TFileDialogRequest& Request, QString&, int&) {
    dialogs << Request.Title;
    return false;
  });
  frame->show();
  frame->Initialize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    for (const QString& name : QDir(templates.path()).entryList({QStringLiteral("*.so")}))
      QFile::remove(templates.filePath(name));
    if (c.file == QLatin1String("invoicetest.so")) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_INVOICE_TEMPLATE), templates.filePath(c.file)));
    } else if (!c.file.isEmpty()) {
      QFile notes(templates.filePath(c.file));
      ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
      notes.write("notes, no library");
    }
    frame->btnPreviewClick();
    TPrintPreviewFrame* preview = frame->PrintPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->PreviewMessage().startsWith(c.reason)) << preview->PreviewMessage().toStdString();
    EXPECT_EQ(preview->PreviewMessage().isEmpty(), c.reason.isEmpty());
    dialogs.clear();
    for (QPushButton* button : {preview->btnPrint, preview->btnPDF}) {
      EXPECT_EQ(button->isEnabled(), c.reason.isEmpty()) << button->text().toStdString();
      EXPECT_EQ(button->toolTip(), PlainHint(preview->PreviewMessage())) << button->text().toStdString();
      QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(dialogs, c.reason.isEmpty() ? QStringList({"Print", "Save PDF file..."}) : QStringList());
    frame->btnPreviewClick();  // hides the preview
  }
  SetFileDialogFunction({});
  SetTemplatesFolder({});
}

}  // namespace

namespace {

TEST_F(InvoicesFrameTest, InvoiceKindRecountsTheEntries) {
  frame->Initialize();
  Select(f.Draft);
  EXPECT_EQ(frame->lbInvoiceTotalExTax->text(), "EUR 422.50");
  frame->cbInvoiceKind->setCurrentIndex(static_cast<int>(TQuillonInvoiceKind::qlikNoActivities));
  frame->cbInvoiceKindChange();
  EXPECT_EQ(f.Draft->InvoiceKind(), TQuillonInvoiceKind::qlikNoActivities);
  EXPECT_EQ(frame->lbInvoiceTotalExTax->text(), "EUR 0.00");
  EXPECT_EQ(Items().GetValueAsDisplay("Total", 1), "EUR 0.00");
  EXPECT_EQ(changes, 0) << "the kind changes the model without the change event";
}

TEST_F(InvoicesFrameTest, WheelOverTheInvoiceScrollsTwoSteps) {
  frame->resize(1271, 400);
  frame->show();
  frame->Initialize();
  Select(f.Draft);
  // The invoice shown, its view laid out where the wheel turns.
  QWidget* viewport = frame->ScrollBox1->viewport();
  ASSERT_TRUE(WaitUntil([&] {
    return ShowsAt(*viewport, QPoint(50, 50)) && ShowsAt(*frame->lbInvoices, QPoint(10, 10));
  }));
  QScrollBar* bar = frame->ScrollBox1->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const QPoint over = viewport->mapToGlobal(QPoint(50, 50));
  EXPECT_TRUE(frame->HandleMouseWheel(over, -120));
  EXPECT_EQ(bar->value(), 2 * bar->singleStep());
  EXPECT_TRUE(frame->HandleMouseWheel(over, 120));
  EXPECT_TRUE(frame->HandleMouseWheel(over, 120));
  EXPECT_EQ(bar->value(), 0) << "kept within the range";
  const QPoint list = frame->lbInvoices->mapToGlobal(QPoint(10, 10));
  EXPECT_FALSE(frame->HandleMouseWheel(list, -120)) << "the list scrolls itself";
}

}  // namespace
