// The update window: versions, change notes, the download link, a support message, and the download of the
// setup with its progress bar and abort button.

#include "UpdateUnit.h"

#include "base/Format.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "graphics/Colors.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Every label wraps by default; callers turn wrapping off for one-line labels.
QLabel* NewLabel(QWidget* parent, const QString& name, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Texts from the update server are shown as they are, never as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QLabel* NewLink(QWidget* parent, const QString& name) {
  QLabel* label = NewLabel(parent, name);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

// A label that reports clicks.
class TClickFilter : public QObject {
public:
  TClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), fOnClick(std::move(onClick)) {}
  // Returns false so the label still handles the event itself; any mouse button's release triggers
  // the action.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease)
      fOnClick();
    return false;
  }

private:
  std::function<void()> fOnClick;
};

TAeroButton* NewButton(QWidget* parent, const QString& name, int width) {
  auto* button = new TAeroButton(parent);
  button->setObjectName(name);
  button->setFixedSize(ScaleForDpi(width), ScaleForDpi(25));
  return button;
}

QPlainTextEdit* NewMemo(QWidget* parent, const QString& name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

}  // namespace

// Stacks three parts vertically: the header with icon, texts and buttons, which always shows; the
// details panel; and the message panel. The last two start hidden, and FitHeight sizes the window
// to the parts visible.
TUpdateForm::TUpdateForm(TUpdate* Update, QWidget* Parent) : QDialog(Parent), fUpdate(Update) {
  setObjectName(QStringLiteral("UpdateForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  setFixedWidth(ScaleForDpi(700));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TarvexRollUp1 = new QWidget(this);
  TarvexRollUp1->setObjectName(QStringLiteral("TarvexRollUp1"));
  TarvexRollUp1->setFixedHeight(ScaleForDpi(104));
  auto* top = new QHBoxLayout(TarvexRollUp1);
  top->setContentsMargins(ScaleForDpi(12), ScaleForDpi(8), ScaleForDpi(12), ScaleForDpi(8));
  auto* image1 = new QLabel(TarvexRollUp1);
  image1->setObjectName(QStringLiteral("Image1"));
  image1->setFixedSize(ScaleForDpi(64), ScaleForDpi(64));
  // Uses the application's window icon, or else a library glyph drawn on the window's background
  // colour.
  const int side = ScaleForDpi(64);
  if (!QApplication::windowIcon().isNull())
    image1->setPixmap(QApplication::windowIcon().pixmap(side, side));
  else
    image1->setPixmap(QPixmap::fromImage(GetIconListLibrary().CreateGlyph(QStringLiteral("Web-update"),
                                                                          TIconListSize::icUser, side,
                                                                          FromQColor(palette().color(QPalette::Window)))));
  top->addWidget(image1, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  Label1 = NewLabel(TarvexRollUp1, QStringLiteral("Label1"), true);
  Label2 = NewLabel(TarvexRollUp1, QStringLiteral("Label2"));
  ChangesLabel = NewLabel(TarvexRollUp1, QStringLiteral("ChangesLabel"));
  Label3 = NewLabel(TarvexRollUp1, QStringLiteral("Label3"));
  ProgressBar = new TAeroPanel(TarvexRollUp1);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedHeight(ScaleForDpi(25));
  auto* bar = new QHBoxLayout(ProgressBar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addStretch();
  AeroButton4 = NewButton(ProgressBar, QStringLiteral("AeroButton4"), 25);
  AeroButton4->SetCaption(QStringLiteral("X"));
  // Only sets the flag; the download callback in InstallUpdate reads it on its next report.
  AeroButton4->OnClick = [this](TAeroButton*) { Aborted = true; };
  bar->addWidget(AeroButton4);
  ProgressBar->hide();
  // Text column order: heading, changes line, third line, then the progress bar, which stays
  // hidden until the download reports progress.
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(ChangesLabel), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(ProgressBar)})
    texts->addWidget(w);
  texts->addStretch();
  top->addLayout(texts, 1);
  auto* buttons = new QVBoxLayout;
  AeroButton1 = NewButton(TarvexRollUp1, QStringLiteral("AeroButton1"), 120);
  AeroButton2 = NewButton(TarvexRollUp1, QStringLiteral("AeroButton2"), 120);
  AeroButton3 = NewButton(TarvexRollUp1, QStringLiteral("AeroButton3"), 120);
  AeroButton1->OnClick = [this](TAeroButton*) { InstallUpdate(); };
  AeroButton2->OnClick = [this](TAeroButton*) { SetDetailsOpen(!DetailsOpen()); };
  // Closes with result 2, the same code a failed or aborted download closes with.
  AeroButton3->OnClick = [this](TAeroButton*) { done(2); };
  for (TAeroButton* b : {AeroButton1, AeroButton2, AeroButton3})
    buttons->addWidget(b);
  buttons->addStretch();
  top->addLayout(buttons);
  layout->addWidget(TarvexRollUp1);

  AeroPanel1 = new TAeroPanel(this);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  auto* details = new QVBoxLayout(AeroPanel1);
  details->setContentsMargins(ScaleForDpi(12), ScaleForDpi(4), ScaleForDpi(12), ScaleForDpi(8));
  Memo1 = NewMemo(AeroPanel1, QStringLiteral("Memo1"));
  details->addWidget(Memo1, 1);
  auto* linkRow = new QHBoxLayout;
  Label5 = NewLabel(AeroPanel1, QStringLiteral("Label5"));
  Label5->setWordWrap(false);
  Label6 = NewLink(AeroPanel1, QStringLiteral("Label6"));
  // Opens the text the link shows, which Execute sets to the download link.
  Label6->installEventFilter(new TClickFilter(Label6, [this] { OpenWithDefaultBrowser(Label6->text()); }));
  linkRow->addWidget(Label5);
  linkRow->addWidget(Label6, 1);
  details->addLayout(linkRow);
  AeroPanel1->hide();
  layout->addWidget(AeroPanel1, 1);

  pnlMessage = new TAeroPanel(this);
  pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
  auto* message = new QVBoxLayout(pnlMessage);
  message->setContentsMargins(ScaleForDpi(12), ScaleForDpi(4), ScaleForDpi(12), ScaleForDpi(8));
  auto* captionRow = new QHBoxLayout;
  lbMessageCaption = NewLabel(pnlMessage, QStringLiteral("lbMessageCaption"), true);
  lbSupport = NewLink(pnlMessage, QStringLiteral("lbSupport"));
  lbSupport->setWordWrap(false);
  // Opens SupportURL, not the caption the label shows.
  lbSupport->installEventFilter(new TClickFilter(lbSupport, [this] { OpenWithDefaultBrowser(SupportURL); }));
  captionRow->addWidget(lbMessageCaption, 1);
  captionRow->addWidget(lbSupport);
  message->addLayout(captionRow);
  mmMessage = NewMemo(pnlMessage, QStringLiteral("mmMessage"));
  mmMessage->setFixedHeight(ScaleForDpi(90));
  message->addWidget(mmMessage);
  pnlMessage->hide();
  layout->addWidget(pnlMessage);
  FitHeight();
}

// Uses isVisibleTo so it also works before the dialog is shown. Header 104 alone gives 104; with
// the message 224; details open give 641, or 521 without the message (all scaled).
void TUpdateForm::FitHeight() {
  int height = TarvexRollUp1->height();
  if (AeroPanel1->isVisibleTo(this))
    height = ScaleForDpi(641) - (pnlMessage->isVisibleTo(this) ? 0 : ScaleForDpi(120));
  else if (pnlMessage->isVisibleTo(this))
    height += ScaleForDpi(120);
  setFixedHeight(height);
}

bool TUpdateForm::DetailsOpen() const {
  return AeroPanel1->isVisibleTo(this);
}

void TUpdateForm::SetDetailsOpen(bool Value) {
  AeroPanel1->setVisible(Value);
  FitHeight();
}

void TUpdateForm::SetHeading(const QString& Line1, const QString& Line2, const QString& Line3) {
  Label1->setText(Line1);
  Label2->setText(Line2);
  Label3->setText(Line3);
}

void TUpdateForm::SetMessage(const QString& Caption, const QString& URLCaption, const QString& URL,
                             const QString& Message) {
  // An empty message hides the panel; a caption or URL alone does not show it.
  pnlMessage->setVisible(!Message.isEmpty());
  QString text = Message;
  // Turns the two characters backslash and n into a real line break.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  mmMessage->setPlainText(text);
  lbMessageCaption->setText(Caption);
  lbSupport->setText(URLCaption);
  SupportURL = URL;
  FitHeight();
}

// Fills captions and the details memo from the update's data. With uoDownload it starts the
// download at once without running the dialog modally, and returns the code done() set. Otherwise
// a true ExecuteModal gives 1, else the close code.
int TUpdateForm::Execute(TUpdateOptions Options) {
  fOptions = Options;
  AeroButton1->SetCaption(UpdateText(12002));
  AeroButton2->SetCaption(UpdateText(12003));
  AeroButton3->SetCaption(UpdateText(12004));
  Label5->setText(UpdateText(12018));
  TTreeFilerNode& pad = fUpdate->PAD();
  auto value = [&pad](const QString& path) { return PADValue(pad, path); };
  QString changeInfo = value(QStringLiteral("Program_Info/Program_Change_Info"));
  if (changeInfo.isEmpty())
    changeInfo = UpdateText(12007);
  QString notes = fUpdate->ChangeNotes();
  // Puts each "- " on its own line: "Fixes - a - b" becomes "Fixes ", "- a ", "- b".
  notes.replace(QStringLiteral("- "), QStringLiteral("\n- "));
  // Lines: current version, new version with its release status, a blank, the change info, a
  // blank, the notes.
  Memo1->setPlainText(QStringList{UpdateText(12005) + fUpdate->EXEVersion(),
                                  UpdateText(12006) + fUpdate->PADVersion() + QStringLiteral(" - ") +
                                      value(QStringLiteral("Program_Info/Program_Release_Status")),
                                  QString(), changeInfo, QString(), notes}
                          .join(u'\n'));
  // A URL set earlier by SetMessage wins. Otherwise the application info URL is used, then the
  // company website.
  if (SupportURL.isEmpty())
    SupportURL = value(QStringLiteral("Web_Info/Application_URLs/Application_Info_URL"));
  if (SupportURL.isEmpty())
    SupportURL = value(QStringLiteral("Company_Info/Company_WebSite_URL"));
  Label6->setText(fUpdate->DownloadLink());
  if (Options.Contains(TUpdateOption::uoShowDetails))
    SetDetailsOpen(true);
  if (Options.Contains(TUpdateOption::uoDownload)) {
    InstallUpdate();
    return result();
  }
  return ExecuteModal(*this) ? 1 : result();
}

// Disables install and close while the download runs; the abort button stays usable.
void TUpdateForm::InstallUpdate() {
  AeroButton1->setEnabled(false);
  AeroButton3->setEnabled(false);
  Aborted = false;
  // Called by DownloadSetup with its progress. A status text replaces the window title. A positive
  // Progress swaps the changes line for the bar, whose caption formats Progress / 10 (455 gives
  // 45). processEvents lets a click on the abort button be handled, and Abort hands the flag back.
  const bool ok = fUpdate->DownloadSetup([this](int Progress, const QString& Status, bool& Abort) {
    if (!Status.isEmpty())
      setWindowTitle(Status);
    if (Progress > 0) {
      ChangesLabel->hide();
      ProgressBar->show();
      ProgressBar->SetCaption(Format(UpdateText(12008), {Progress / 10}));
      ProgressBar->SetProgress(Progress);
      if (fUpdate->OnProgress)
        fUpdate->OnProgress(Progress);
    }
    QCoreApplication::processEvents();
    Abort = Aborted;
  });
  // With a folder refusal the message is text 12001 followed by the refusal. Without one it is
  // 12000 after an abort, else 12001. Either way the window closes with 2.
  if (!ok) {
    const QString refusal = fUpdate->FolderRefusal();
    ShowMessage(refusal.isEmpty() ? UpdateText(Aborted ? 12000 : 12001)
                                  : UpdateText(12001) + QStringLiteral("\r\n") + refusal,
                this);
    done(2);
    return;
  }
  // Success: the result is recorded and the setup's folder is passed to OpenFolder if set. After
  // the notice, OnComplete runs and the window closes with 1.
  fUpdate->fUpdateResult = TUpdateResult::urNewVersionInstall;
  const QString folder = QFileInfo(fUpdate->UpdateFileName()).absolutePath();
  if (fUpdate->OpenFolder)
    fUpdate->OpenFolder(folder);
  ShowMessage(Format(QStringLiteral("The setup of the new version is saved as\r\n%s\r\nQuillon goes on running: "
                                    "close it before you install the new version."),
                     {QDir::toNativeSeparators(fUpdate->UpdateFileName())}),
              this);
  if (fUpdate->OnComplete)
    fUpdate->OnComplete();
  done(1);
}
