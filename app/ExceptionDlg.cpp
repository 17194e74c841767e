/*
 * Builds and shows the report of an unhandled exception, and keeps a small stamped text log.
 * Exceptions reach the dialog through TQuillonApplication::notify on the GUI thread or the
 * installed thread handler, both ending in ShowException, which runs one stack-allocated dialog at
 * a time behind the DialogShowing flag. Fill writes the short facts, showEvent queues
 * BuildDetails, and BuildDetails appends the stack, system, module and focus sections, logs the
 * report and only then enables OK and Details. A one-second timer counts down and closes the
 * dialog unless the user touches Details or Send.
 */
#include "ExceptionDlg.h"

#include "MirelUtils.h"
#include "base/SysUtils.h"
#include "cloud/MirelBrowseURL.h"
#include "controls/Dialogs.h"
#include "base/Exception.h"
#include "model/MirelThreads.h"
#include "platform/Folders.h"
#include "quillonMainFormRules.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cxxabi.h>
#include <link.h>
#include <typeinfo>

QString ExceptionReportMailAddress;
QString ExceptionLogFile;
QString ExceptionReportTitle = QStringLiteral("Error Report");
QString ExceptionDetailReportPage;

namespace {

// Shared by all the static handlers: set for the whole run of ShowException, so an exception
// raised while the dialog runs is dropped rather than stacking a second dialog.
bool DialogShowing = false;
const QString Separator = QString(100, u'-');

QString Text(int number, const QString& fallback) {
  const QString text = GetLanguageText(number);
  return text.isEmpty() ? fallback : text;
}

// __cxa_demangle returns a malloc'd buffer or null; the raw name is kept when demangling fails,
// and free of null is harmless.
QString Demangle(const char* name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = status == 0 && demangled ? QString::fromLocal8Bit(demangled) : QString::fromLocal8Bit(name);
  std::free(demangled);
  return result;
}

// Returns the trimmed value of the first line whose text before its first colon, trimmed, equals
// key; with several processors that is the first one's. colon > 0 skips lines that begin with a
// colon, and an absent key gives an empty string.
QString CpuInfoValue(const QString& cpuinfo, const QString& key) {
  for (const QString& line : cpuinfo.split(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0 && line.left(colon).trimmed() == key)
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

QStringList SystemSection() {
  // Missing or non-numeric version parts count as 0: "6.5.0-14-generic" gives 6, 5 and 0, since
  // toInt fails on "0-14-generic".
  const QStringList kernel = QSysInfo::kernelVersion().split(u'.');
  const auto part = [&kernel](int i) { return i < kernel.size() ? kernel[i].toInt() : 0; };
  QStringList lines;
  lines << QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType())
               .arg(part(0))
               .arg(part(1))
               .arg(part(2), 0, 16)
               .arg(QSysInfo::kernelVersion());
  // Only the first 64 KiB is read. A missing or unreadable file leaves cpuinfo empty, and every
  // processor field is then blank.
  QFile file(QStringLiteral("/proc/cpuinfo"));
  QString cpuinfo;
  if (file.open(QIODevice::ReadOnly))
    cpuinfo = QString::fromLatin1(file.read(64 * 1024));
  const QStringList flags = CpuInfoValue(cpuinfo, QStringLiteral("flags")).split(u' ');
  lines << QStringLiteral("Processor: %1, %2, %3 MHz %4")
               .arg(CpuInfoValue(cpuinfo, QStringLiteral("vendor_id")),
                    CpuInfoValue(cpuinfo, QStringLiteral("model name")))
               .arg(qRound(CpuInfoValue(cpuinfo, QStringLiteral("cpu MHz")).toDouble()))
               .arg(flags.contains(QLatin1String("mmx")) ? QStringLiteral("MMX") : QString());
  // The display line is left out when there is no primary screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    lines << QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                 .arg(screen->size().width())
                 .arg(screen->size().height())
                 .arg(screen->depth());
  return lines;
}

QStringList ModulesSection() {
  struct TModule {
    quintptr address;
    QString name;
  };
  std::vector<TModule> modules;
  // The callback returns 0 so iteration goes on over every loaded object. The main program reports
  // an empty name and is listed under the application's path.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* list = static_cast<std::vector<TModule>*>(data);
        QString name = QString::fromLocal8Bit(info->dlpi_name);
        if (name.isEmpty())
          name = QCoreApplication::applicationFilePath();
        list->push_back({static_cast<quintptr>(info->dlpi_addr), name});
        return 0;
      },
      &modules);
  // Sorted by load base so the list reads in address order; the address is zero-padded to at least
  // 8 hex digits.
  std::sort(modules.begin(), modules.end(), [](const TModule& a, const TModule& b) { return a.address < b.address; });
  QStringList lines{QStringLiteral("List of loaded modules:")};
  for (const TModule& m : modules) {
    lines << QStringLiteral("[%1] %2").arg(m.address, 8, 16, QLatin1Char('0')).arg(m.name);
    lines << QString(11, u' ') + QStringLiteral("(no version info)");
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TSimpleExceptionLog

TSimpleExceptionLog::TSimpleExceptionLog(const QString& ALogFileName) : FLogFileName(ALogFileName) {
  // Default name: a program at /opt/q/bin/quillon logs to /opt/q/bin/quillon_Err.log;
  // completeBaseName drops only the last suffix.
  if (FLogFileName.isEmpty()) {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    FLogFileName = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral("_Err.log");
  }
}

TSimpleExceptionLog::~TSimpleExceptionLog() {
  CloseLog();
}

void TSimpleExceptionLog::OpenLog() {
  // An already open log counts as not empty, so the next stamp is set off by a blank line.
  if (fFile.isOpen()) {
    FLogWasEmpty = false;
    return;
  }
  fFile.setFileName(FLogFileName);
  // On a failed open the file stays closed and every later Write does nothing.
  if (fFile.open(QIODevice::WriteOnly | QIODevice::Append))
    FLogWasEmpty = fFile.size() == 0;
}

void TSimpleExceptionLog::CloseLog() {
  if (fFile.isOpen())
    fFile.close();
}

void TSimpleExceptionLog::Write(const QString& Text, int Indent) {
  if (!fFile.isOpen())
    return;
  // Any of CRLF, CR or LF ends a line; each line loses its trailing whitespace and is written as
  // UTF-8 ending in CRLF.
  const QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  for (const QString& line : lines) {
    QString trimmed = line;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
      trimmed.chop(1);
    fFile.write((QString(Indent, u' ') + trimmed + QStringLiteral("\r\n")).toUtf8());
  }
}

void TSimpleExceptionLog::Write(const QStringList& Strings, int Indent) {
  for (const QString& s : Strings)
    Write(s, Indent);
}

void TSimpleExceptionLog::WriteStamp(int SeparatorLen) {
  // Zero or negative means 100, and anything shorter than 20 becomes 20, e.g. 5 gives 20.
  if (SeparatorLen <= 0)
    SeparatorLen = 100;
  SeparatorLen = std::max(SeparatorLen, 20);
  OpenLog();
  if (!fFile.isOpen())
    return;
  if (!FLogWasEmpty)
    fFile.write("\r\n");
  const QString line(SeparatorLen, u'=');
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
  Write(line);
  // "= " plus the stamp padded to SeparatorLen - 4 plus " =" matches the separator: for 100 that
  // is 2 + 96 + 2 characters.
  Write(QStringLiteral("= ") + stamp.leftJustified(SeparatorLen - 4, u' ') + QStringLiteral(" ="));
  Write(line);
}

// ---------------------------------------------------------------------------------------------------------------
// TExceptionDialog

TExceptionInfo DescribeException(const std::exception_ptr& E) {
  TExceptionInfo info;
  try {
    // Rethrowing is the only way to inspect the object an exception_ptr holds. &e is the thrown
    // object's address, the same one the throw hook recorded, so ThrownStack can find its stack by
    // it.
    std::rethrow_exception(E);
  } catch (const Exception& e) {
    info.Message = e.Message();
    info.ClassName = Demangle(typeid(e).name());
    info.Object = &e;
  } catch (const std::exception& e) {
    info.Message = QString::fromLocal8Bit(e.what());
    info.ClassName = Demangle(typeid(e).name());
    info.Object = &e;
  } catch (...) {
    // An exception of no known base still gives its type name; Object stays null, so no stack is
    // shown for it.
    const std::type_info* type = abi::__cxa_current_exception_type();
    info.ClassName = type ? Demangle(type->name()) : QStringLiteral("unknown");
    info.Message = QStringLiteral("Exception of class %1").arg(info.ClassName);
  }
  return info;
}

TExceptionDialog::TExceptionDialog(QWidget* Owner)
    : QDialog(Owner),
      Label1(new QLabel(this)),
      TextLabel(new QPlainTextEdit(this)),
      lbClose(new QLabel(this)),
      DetailsBtn(new QPushButton(this)),
      Button1(new QPushButton(this)),
      OkBtn(new QPushButton(this)),
      DetailsMemo(new QPlainTextEdit(this)),
      Timer1(new QTimer(this)) {
  // Stays on top so the report is not hidden behind the window that failed.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setMinimumWidth(200);
  setFont(QApplication::font());
  const QString title = QApplication::applicationName();
  setWindowTitle(QStringLiteral("%1 - application error").arg(title));

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  // 123 is also the panel share of FNonDetailsHeight in SetDetailsVisible; the two must change
  // together.
  panel->setFixedHeight(123);
  Label1->setParent(panel);
  Label1->setText(QStringLiteral("An error occured while executing %1.").arg(title));
  QFont labelFont = font();
  labelFont.setPixelSize(16);
  Label1->setFont(labelFont);
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label1->setPalette(blue);
  Label1->move(94, 14);
  TextLabel->setParent(panel);
  TextLabel->setReadOnly(true);
  TextLabel->setFrameShape(QFrame::NoFrame);
  TextLabel->setGeometry(99, 36, 459, 52);
  TextLabel->setPalette(white);
  TextLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbClose->setParent(panel);
  QPalette grey = lbClose->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  lbClose->setPalette(grey);
  QFont closeFont = font();
  closeFont.setPixelSize(11);
  lbClose->setFont(closeFont);
  lbClose->setGeometry(16, 96, 540, 16);
  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
  icon->setGeometry(16, 16, 64, 64);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  DetailsBtn->setText(Text(41152, QStringLiteral("&Details")));
  // The text for 41151 may hold more after a "|"; only the part before the first "|" becomes the
  // tooltip.
  DetailsBtn->setToolTip(Text(41151, QStringLiteral("Show or hide additional information|")).section(u'|', 0, 0));
  Button1->setText(Text(41153, QStringLiteral("&Send")));
  Button1->setToolTip(DetailsBtn->toolTip());
  OkBtn->setText(Text(40626, QStringLiteral("&OK")));
  OkBtn->setDefault(true);
  TextLabel->setToolTip(Text(41154, QStringLiteral("Use Ctrl+C to copy the report to the clipboard")));
  // OK and Details stay disabled until BuildDetails has finished and the report has been logged.
  DetailsBtn->setEnabled(false);
  OkBtn->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 4, 8, 4);
  buttons->addWidget(DetailsBtn);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(OkBtn);

  QFont memoFont(QStringLiteral("Courier New"));
  memoFont.setStyleHint(QFont::Monospace);
  memoFont.setPixelSize(11);
  DetailsMemo->setFont(memoFont);
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(line);
  layout->addLayout(buttons);
  layout->addWidget(DetailsMemo, 1);
  resize(572, 376);
  // The dialog's height with details shown, restored when the details open.
  FFullHeight = 376;

  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsBtnClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  // The text boxes would otherwise take Ctrl+C themselves and copy only their selection;
  // eventFilter lets it copy the whole report.
  for (QWidget* w : {static_cast<QWidget*>(TextLabel), static_cast<QWidget*>(DetailsMemo)})
    w->installEventFilter(this);
  // The dialog starts collapsed; this first call also computes FNonDetailsHeight.
  SetDetailsVisible(false);
}

TExceptionDialog::~TExceptionDialog() = default;

bool TExceptionDialog::Showing() {
  return DialogShowing;
}

void TExceptionDialog::ExceptionHandler(const std::exception_ptr& E) {
  if (DialogShowing)
    return;
  ShowException(DescribeException(E));
}

void TExceptionDialog::ExceptionThreadHandler(const std::exception_ptr& E) {
  if (DialogShowing)
    return;
  // FromThread swaps the details' address line for the thread line.
  TExceptionInfo info = DescribeException(E);
  info.FromThread = true;
  info.ThreadInfo = QStringLiteral("a worker thread");
  ShowException(info);
}

void TExceptionDialog::ShowException(const TExceptionInfo& Info) {
  if (DialogShowing)
    return;
  // The flag is set before the dialog exists and cleared after the catch, so a failure while
  // building or running it cannot leave it stuck.
  DialogShowing = true;
  try {
    TExceptionDialog dialog(QApplication::activeWindow());
    dialog.Fill(Info);
    ExecDialog(dialog);
  } catch (...) {
    // A failure of the report itself ends nothing more.
  }
  DialogShowing = false;
}

void TExceptionDialog::Fill(const TExceptionInfo& Info) {
  // True only on the GUI thread for an exception that did not come from a worker thread.
  FIsMainThead = QThread::currentThread() == QCoreApplication::instance()->thread() && !Info.FromThread;
  // A QPointer, so a widget destroyed before BuildDetails runs becomes null and its hierarchy is
  // skipped.
  FLastActiveControl = QApplication::focusWidget();
  fExceptionObject = Info.Object;
  QString message = LFLineBreaks(Info.Message);
  // A message gains a final period unless it already ends with one.
  if (!message.endsWith(u'.'))
    message += u'.';
  TextLabel->setPlainText(message);
  UpdateTextLabelScrollBar();
  DetailsMemo->appendPlainText(QStringLiteral("Exception message: %1").arg(Info.Message));
  DetailsMemo->appendPlainText(QStringLiteral("Exception class: %1").arg(Info.ClassName));
  if (Info.FromThread)
    DetailsMemo->appendPlainText(QStringLiteral("Thread: %1").arg(Info.ThreadInfo));
  else
    DetailsMemo->appendPlainText(
        QStringLiteral("Exception address: %1").arg(reinterpret_cast<quintptr>(Info.Object), 16, 16, QLatin1Char('0')));
  DetailsMemo->appendPlainText(QStringLiteral("Application version: %1").arg(ProgramVersionText()));
  DetailsMemo->appendPlainText(Separator);
}

void TExceptionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog shown again, e.g. after being hidden, neither beeps nor rebuilds the details.
  if (fDetailsPosted)
    return;
  fDetailsPosted = true;
  QApplication::beep();
  // After the window has painted.
  QTimer::singleShot(0, this, [this] { BuildDetails(); });
}

void TExceptionDialog::BuildDetails() {
  if (fDetailsBuilt)
    return;
  fDetailsBuilt = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString when;
  // A null object or an unrecorded throw gives an empty list, and the stack block is omitted.
  const QStringList stack = ThrownStack(fExceptionObject, when);
  if (!stack.isEmpty()) {
    DetailsMemo->appendPlainText(QStringLiteral("Stack list, generated %1").arg(when));
    for (const QString& line : stack)
      DetailsMemo->appendPlainText(line);
    DetailsMemo->appendPlainText(Separator);
  }
  // Taken before the system, module and control sections, so the bug-report page receives only the
  // message lines, version and stack.
  fShortDetails = DetailsMemo->toPlainText().split(u'\n');
  DetailsMemo->appendPlainText(SystemSection().join(u'\n'));
  DetailsMemo->appendPlainText(Separator);
  DetailsMemo->appendPlainText(ModulesSection().join(u'\n'));
  DetailsMemo->appendPlainText(Separator);
  if (FLastActiveControl) {
    DetailsMemo->appendPlainText(QStringLiteral("Active Controls hierarchy:"));
    // Walks from the focused widget up to its top-level window, one line per widget with class and
    // object name.
    for (QWidget* w = FLastActiveControl; w; w = w->parentWidget())
      DetailsMemo->appendPlainText(
          QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    DetailsMemo->appendPlainText(Separator);
  }
  // The complete report, details included, is appended with a trailing CRLF; with no log file set
  // nothing is written.
  if (!ExceptionLogFile.isEmpty()) {
    MakeFolderOf(ExceptionLogFile);
    QFile log(ExceptionLogFile);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
      log.write((GetReportAsText() + QStringLiteral("\r\n")).toUtf8());
  }
  DetailsMemo->moveCursor(QTextCursor::Start);
  OkBtn->setEnabled(true);
  DetailsBtn->setEnabled(true);
  OkBtn->setFocus();
  QApplication::restoreOverrideCursor();
}

// Message, a blank line, then the details, with every line ending as CRLF, the form used for the
// log and the clipboard.
QString TExceptionDialog::GetReportAsText() const {
  QString text = TextLabel->toPlainText();
  text.replace(u'\n', QStringLiteral("\r\n"));
  if (!text.endsWith(QStringLiteral("\r\n")))
    text += QStringLiteral("\r\n");
  QString memo = DetailsMemo->toPlainText();
  memo.replace(u'\n', QStringLiteral("\r\n"));
  return text + QStringLiteral("\r\n") + memo;
}

void TExceptionDialog::CopyReportToClipboard() {
  QGuiApplication::clipboard()->setText(GetReportAsText());
}

void TExceptionDialog::StopCountdown() {
  Timer1->stop();
  lbClose->clear();
}

// TimerTag starts at 31, so the first tick shows 30 and the dialog closes itself on the 31st tick,
// about 31 seconds after opening.
void TExceptionDialog::Timer1Timer() {
  --TimerTag;
  lbClose->setText(
      QString(Text(41156, QStringLiteral("Dialog will automatically close in %d seconds"))).replace(
          QStringLiteral("%d"), QString::number(TimerTag)));
  if (TimerTag <= 0) {
    Timer1->stop();
    accept();
  }
}

void TExceptionDialog::SetDetailsVisible(bool Value) {
  FDetailsVisible = Value;
  QString caption = DetailsBtn->text();
  // Strips the old "<<" or ">>" marker before adding the new one: "&Details" becomes "&Details >>"
  // collapsed and "<< &Details" expanded.
  caption.remove(u'<').remove(u'>');
  caption = caption.trimmed();
  if (Value) {
    // Expanded, the dialog can grow without limit but never shrinks below the collapsed height
    // plus 100.
    setMinimumHeight(FNonDetailsHeight + 100);
    setMaximumHeight(QWIDGETSIZE_MAX);
    DetailsBtn->setText(QStringLiteral("<< ") + caption);
    DetailsMemo->show();
    resize(width(), FFullHeight);
    DetailsMemo->setEnabled(true);
  } else {
    // Skipped on the first call from the constructor, so the initial 376 stays; later collapses
    // remember the height the user gave the expanded dialog.
    if (FNonDetailsHeight > 0)
      FFullHeight = height();
    DetailsBtn->setText(caption + QStringLiteral(" >>"));
    DetailsMemo->hide();
    if (FNonDetailsHeight == 0)
      FNonDetailsHeight = 123 + 2 + DetailsBtn->sizeHint().height() + 8;
    setMinimumHeight(FNonDetailsHeight);
    // Equal minimum and maximum lock the collapsed height.
    setMaximumHeight(FNonDetailsHeight);
    resize(width(), FNonDetailsHeight);
    DetailsMemo->setEnabled(false);
  }
}

void TExceptionDialog::DetailsBtnClick() {
  // Any use of Details or Send ends the auto-close countdown.
  StopCountdown();
  SetDetailsVisible(!FDetailsVisible);
}

void TExceptionDialog::Button1Click() {
  StopCountdown();
  // Hidden first so the browser or mail program is not covered by a stay-on-top window.
  hide();
  try {
    if (!ExceptionDetailReportPage.isEmpty()) {
      const QString details = fShortDetails.join(QStringLiteral("\r\n"));
      const QString url = QString(ExceptionDetailReportPage)
                              .replace(QStringLiteral("%s"), QString::fromLatin1(QUrl::toPercentEncoding(details)));
      BrowseURL(url, true);
    } else {
      // The mail body carries the full details, below a placeholder line for the user's own
      // description.
      QString body = Text(41155, QStringLiteral("[Please type additional information here, like what sequence of "
                                                "actions resulted in this error]")) +
                     QStringLiteral("\r\n\r\n\r\n") + DetailsMemo->toPlainText();
      const QString url = QStringLiteral("mailto:%1?subject=%2&body=%3")
                              .arg(ExceptionReportMailAddress,
                                   QString::fromLatin1(QUrl::toPercentEncoding(ExceptionReportTitle)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(body)));
      BrowseURL(url, false);
    }
  } catch (...) {
  }
  accept();
}

bool TExceptionDialog::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+C copies the whole report, also where a text box has the focus.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      // ShortcutOverride is accepted so the key is not taken as a shortcut and arrives as a
      // KeyPress; the copy happens on the KeyPress alone, once per press.
      if (event->type() == QEvent::KeyPress) {
        CopyReportToClipboard();
        QApplication::beep();
      }
      event->accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TExceptionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyReportToClipboard();
    QApplication::beep();
    return;
  }
  // Ctrl+A selects the details only while they have the focus; elsewhere it goes to the default
  // handling.
  if (event->matches(QKeySequence::SelectAll) && DetailsMemo->hasFocus()) {
    DetailsMemo->selectAll();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TExceptionDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  UpdateTextLabelScrollBar();
}

void TExceptionDialog::UpdateTextLabelScrollBar() {
  // The scroll bar appears only when the lines do not fit: with 52 pixels and 16-pixel lines, 4
  // lines (64) show it and 3 (48) do not.
  const int lineHeight = TextLabel->fontMetrics().boundingRect(QStringLiteral("Wg")).height();
  const int lines = TextLabel->document()->lineCount();
  TextLabel->setVerticalScrollBarPolicy(lines * lineHeight > TextLabel->height() ? Qt::ScrollBarAlwaysOn
                                                                                  : Qt::ScrollBarAlwaysOff);
}

bool TQuillonApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Any exception escaping an event handler is reported here, and the event counts as unhandled.
    // While a dialog is already showing, it is dropped.
    return QApplication::notify(receiver, event);
  } catch (...) {
    TExceptionDialog::ExceptionHandler(std::current_exception());
  }
  return false;
}

void InitializeExceptionDlg() {
  // Worker-thread exceptions go to ExceptionThreadHandler; FinalizeExceptionDlg clears this
  // handler again with nullptr.
  SetThreadExceptionHandler([](std::exception_ptr e) { TExceptionDialog::ExceptionThreadHandler(e); });
}

void FinalizeExceptionDlg() {
  SetThreadExceptionHandler(nullptr);
}
