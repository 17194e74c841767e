/*
 * Builds the contents of the desktop alert panel: a stack of Yes/No questions, each with an
 * optional countdown, followed by one button per project. TPanelQuestionList owns the questions
 * and TPanelProjectButtons owns the project buttons, the description edit, the task button and the
 * menus. Both lead to TPanelProjectButtons::ReAlign, which stacks the questions from S(48)
 * downward, then the unarchived project buttons, and finally sizes the owner's location to fit.
 * The running project's button is taller and holds the description edit and the task button.
 * Answering or removing a question goes back through the list, which aligns the panel again.
 */
#include "QuillonProjectButtons.h"

#include "ActivityTimerBookForm.h"
#include "DeferredDelete.h"
#include "DesktopAlertRules.h"
#include "QuillonAlert.h"
#include "SelectTimeForm.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "controls/PlainText.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <climits>

namespace {

// The most rows a question of the panel shows.
constexpr int CaptionRows = 8;

// Every geometry in this file is given in unscaled pixels and passed through here for the screen's
// DPI.
int S(int value) {
  return ScaleForDpi(value);
}

// The family comes from the given name table at index AlertFontType, so FontNames and
// LightFontNames yield faces of the same font type.
QFont PanelFont(const std::array<QString, 6>& names, int points, bool bold) {
  QFont font(names[static_cast<size_t>(AlertFontType)]);
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// Only the Base role changes, which is the background of an edit's text area; the rest of the
// palette stays as it is.
void SetBaseColor(QWidget& widget, TColor color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Base, ToQColor(color));
  widget.setPalette(palette);
}

// A null menu is ignored. MenuPlacement works in the widget's own coordinates, so its anchor is
// mapped to global coordinates before the top-left is worked out from the menu's size hint. The
// menu therefore opens on the side that suits the panel's desktop position.
void Popup(QMenu* menu, const QWidget& widget, TJvDesktopAlertPosition position, const QRect& area) {
  if (!menu)
    return;
  const TMenuPlacement placement = MenuPlacement(position, area);
  const TMenuPlacement global{widget.mapToGlobal(placement.At), placement.AlignRight, placement.AlignBottom};
  menu->popup(MenuTopLeft(global, menu->sizeHint()));
}

// The description edit: a click offers its confirm button and takes the keyboard.
class TInfoEdit : public QLineEdit {
public:
  std::function<void()> OnMouseActivate;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Runs before QLineEdit's own handling, so the confirm button and the keyboard are already
    // enabled when the edit places its cursor.
    if (OnMouseActivate)
      OnMouseActivate();
    QLineEdit::mousePressEvent(event);
  }
};
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Questions

TPanelQuestion::TPanelQuestion(TPanelQuestionList* Questions, QWidget* Parent)
    : TAeroPanel(Parent),
      fQuestions(Questions),
      fHeaderLabel(new QLabel(this)),
      fCaptionLabel(new QLabel(this)),
      fTimeLabel(new QLabel(this)),
      fYes(new TAeroButton(this)),
      fNo(new TAeroButton(this)) {
  // The texts name projects and activities: shown as they are, never as markup.
  fHeaderLabel->setTextFormat(Qt::PlainText);
  fCaptionLabel->setTextFormat(Qt::PlainText);
  // These header and caption geometries are only starting values; PlaceControls recomputes both
  // sizes from the panel's width and the wrapped header.
  fHeaderLabel->setGeometry(S(42), S(2), S(100), S(20));
  fHeaderLabel->setWordWrap(true);
  fHeaderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fHeaderLabel->setFont(PanelFont(FontNames, 12, true));
  fCaptionLabel->setGeometry(S(42), S(18), S(100), S(32));
  fCaptionLabel->setWordWrap(true);
  fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fCaptionLabel->setFont(PanelFont(LightFontNames, 10, false));
  fTimeLabel->setFont(PanelFont(LightFontNames, 10, false));
  QPalette palette = fTimeLabel->palette();
  palette.setColor(QPalette::WindowText, ToQColor(0xFF0000));
  fTimeLabel->setPalette(palette);
  // The countdown label takes no room until the first timer tick gives it text.
  fTimeLabel->resize(0, 0);
  const QFont buttonFont = PanelFont(LightFontNames, 12, false);
  fYes->SetCaption(QStringLiteral("Yes"));
  fYes->setFont(buttonFont);
  // The buttons sit on the panel's current bottom edge; PlaceControls centres them again on every
  // resize.
  fYes->setGeometry(0, height() - S(25), S(50), S(25));
  fYes->OnClick = [this](TAeroButton*) { Answer(true); };
  fNo->SetCaption(QStringLiteral("No"));
  fNo->setFont(buttonFont);
  fNo->setGeometry(S(50), height() - S(25), S(50), S(25));
  fNo->OnClick = [this](TAeroButton*) { Answer(false); };
  // Ticks come once a second, but only after SetTimeOut has started the timer with a positive
  // value.
  fTimer.setInterval(1000);
  QObject::connect(&fTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

TPanelQuestion::~TPanelQuestion() = default;

void TPanelQuestion::SetCaptionText(const QString& Value) {
  // A question of a few rows as wide as the panel makes it: the panel and its buttons stay on the screen whatever
  // the names it quotes.
  const int questionWidth = parentWidget() ? parentWidget()->width() - 2 : width();
  // The width matches the w - 2 that ReAlign gives each question, less the caption's left offset
  // and a right margin, and never below S(100). The text is fitted into at most CaptionRows rows
  // at that width.
  SetFittedText(*fCaptionLabel, Value, std::max(questionWidth - fCaptionLabel->x() - S(30), S(100)), CaptionRows);
  PlaceControls();
}

void TPanelQuestion::SetTimeOut(int32_t Value) {
  // A zero or negative timeout never starts the timer, so the question waits for a click.
  fTimeOut = Value;
  if (Value > 0)
    fTimer.start();
}

// An empty label needs no height. Wrapped text is measured at the width the label actually gets,
// at least 1. Unwrapped text is measured at a huge width, so it yields the height of a single
// line.
int TPanelQuestion::TextHeight(const QLabel& label, bool wrapped) const {
  if (label.text().isEmpty())
    return 0;
  const int width = wrapped ? std::max(1, this->width() - label.x() - S(30)) : INT_MAX / 2;
  return QFontMetrics(label.font())
      .boundingRect(QRect(0, 0, width, INT_MAX / 2), wrapped ? Qt::TextWordWrap : 0, label.text())
      .height();
}

int TPanelQuestion::HeaderExtraHeight() const {
  // This is the height the wrapped header needs beyond one line. A header that wraps to two lines
  // adds one line height, which pushes the caption down and makes the panel taller.
  return TextHeight(*fHeaderLabel, true) - TextHeight(*fHeaderLabel, false);
}

int TPanelQuestion::ContentHeight() const {
  // The top margins, the header's extra rows and the wrapped caption are clamped at zero, then the
  // S(25) row of Yes/No buttons is added. ReAlign sizes each question to this value.
  return std::max(0, S(7) + S(18) + HeaderExtraHeight() + TextHeight(*fCaptionLabel, true)) + S(25);
}

void TPanelQuestion::resizeEvent(QResizeEvent* event) {
  TAeroPanel::resizeEvent(event);
  PlaceControls();
}

void TPanelQuestion::PlaceControls() {
  const int w = width();
  const int h = height();
  const int extra = HeaderExtraHeight();
  // The header grows by its extra rows and the caption starts that much lower. The caption's
  // height comes from heightForWidth, and a negative result becomes 0.
  fHeaderLabel->resize(w - fHeaderLabel->x() - S(30), S(20) + extra);
  const int captionWidth = w - fCaptionLabel->x() - S(30);
  fCaptionLabel->setGeometry(fCaptionLabel->x(), S(18) + extra, captionWidth,
                             std::max(fCaptionLabel->heightForWidth(std::max(captionWidth, 1)), 0));
  fTimeLabel->move(w - fTimeLabel->width(), 0);
  // Yes ends S(5) left of the middle and No starts S(5) right of it. With a width of 268, Yes ends
  // at 129 and No starts at 139.
  fYes->move(w / 2 - fYes->width() - S(5), h - S(25));
  fNo->move(w / 2 + S(5), h - S(25));
}

void TPanelQuestion::TimerTick() {
  // The countdown decrements before it is shown. A timeout of 3 shows (2s), (1s), (0s) and then
  // (-1s), and on that fourth tick the question is answered No.
  --fTimeOut;
  fTimeLabel->setText(Format(QStringLiteral("(%ds)"), {fTimeOut}));
  fTimeLabel->adjustSize();
  fTimeLabel->move(width() - S(4) - fTimeLabel->width(), fNo->y() + S(2));
  if (fTimeOut < 0)
    Answer(false);
}

void TPanelQuestion::Answer(bool Confirmed) {
  // The guard lets only the first answer through, whether it comes from a click or from the
  // timeout, including a reentrant one from inside OnResponse. The flag stays set afterwards, and
  // the list's destructor checks it.
  if (fAnswering)
    return;
  fAnswering = true;
  fTimer.stop();
  void* data = fData;
  if (OnResponse)
    OnResponse(this, data, fDataType, Confirmed);
  // fData is set back to the value the handler received, whatever the handler did to it meanwhile.
  fData = data;
  if (fQuestions)
    fQuestions->RemoveQuestion(this);
}

TPanelQuestionList::~TPanelQuestionList() {
  // Each question is detached first, so it no longer calls back into the list. A question still
  // inside Answer is moved to DeleteLater; the others are destroyed along with fItems.
  for (std::unique_ptr<TPanelQuestion>& question : fItems) {
    question->DetachFromList();
    if (question->Answering()) {
      // Still inside its own answer: it outlives the window and goes after that handler.
      question->hide();
      question->setParent(nullptr);
      DeleteLater(std::move(question));
    }
  }
}

TPanelQuestion* TPanelQuestionList::Add(const QString& Header, const QString& Text, void* Data, int32_t DataType,
                                        TQuestionEvent Event, int32_t TimeOut) {
  // At most one question exists per DataType. A duplicate returns nullptr, and its Event and Data
  // are not kept.
  for (const std::unique_ptr<TPanelQuestion>& question : fItems)
    if (question->DataType() == DataType)
      return nullptr;
  // The parent is the alert form that holds the project buttons. SetCaptionText below takes its
  // width from that parent.
  auto question = std::make_unique<TPanelQuestion>(this, fProjectButtons->Parent());
  TIconListLibrary& icons = GetIconListLibrary();
  question->SetImages(&icons.LargeImageList());
  question->SetImageIndex(icons.GetImageListIndex(QStringLiteral("Alert")));
  question->SetImageLeft(S(4));
  question->SetHeaderText(Header);
  question->SetCaptionText(Text);
  question->SetData(Data);
  question->SetDataType(DataType);
  question->OnResponse = std::move(Event);
  // TimeOut counts seconds, since the timer ticks every 1000 ms.
  question->SetTimeOut(TimeOut);
  TPanelQuestion* result = question.get();
  fItems.push_back(std::move(question));
  // The new question is laid out and shown only by this ReAlign.
  fProjectButtons->ReAlign();
  return result;
}

TPanelQuestion* TPanelQuestionList::GetQuestion(int idx) const {
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].get();
}

void TPanelQuestionList::RemoveQuestion(TPanelQuestion* Question) {
  // The pointer is moved out before the erase, so a question that is still running Answer survives
  // until DeleteLater. An unknown pointer still causes a ReAlign.
  const auto it = std::find_if(fItems.begin(), fItems.end(), [Question](const auto& q) { return q.get() == Question; });
  if (it != fItems.end()) {
    std::unique_ptr<TPanelQuestion> question = std::move(*it);
    fItems.erase(it);
    DeleteLater(std::move(question));
  }
  fProjectButtons->ReAlign();
}

// ---------------------------------------------------------------------------------------------------------------
// Project buttons

TPanelProjectButton::TPanelProjectButton(TProjectData* Data, TPanelProjectButtons* Projects)
    : fData(Data), fProjects(Projects) {
  SetUseParent(false);
  // Mouse tracking delivers move events without a pressed button, so the cursor can change over
  // the button's two edge zones.
  setMouseTracking(true);
}

void TPanelProjectButton::DrawContent(QImage& bitmap, bool& defaultDrawing) {
  // Default drawing is turned off; the project data paints itself using the list's layout (qllNone
  // when there is no list), the button state and the button colour.
  defaultDrawing = false;
  QPainter canvas(&bitmap);
  QFont font = QApplication::font();
  font.setFamily(FontNames[static_cast<size_t>(AlertFontType)]);
  canvas.setFont(font);
  fData->Draw(canvas, QRect(0, 0, width(), height()), fProjects ? fProjects->Layout() : TQUilLayout::qllNone, State(),
              Color());
}

void TPanelProjectButton::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  // A pointing hand marks the clickable zones handled in mouseReleaseEvent: pause/play on the left
  // edge and the project menu on the right.
  setCursor(x > width() - 24 || x < S(26) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  TAeroButton::mouseMoveEvent(event);
}

void TPanelProjectButton::mouseReleaseEvent(QMouseEvent* event) {
  // The base class handles the release first. Releases dragged above or below the button are then
  // ignored.
  TAeroButton::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton)
    return;
  const int x = static_cast<int>(event->position().x());
  const int y = static_cast<int>(event->position().y());
  if (y < 0 || y > height())
    return;
  // With S(26) = 26 and a width of 268, x from 0 to 26 toggles the project and x from 242 to 268
  // opens the menu. The menu zone also needs OnPausePlayClick and a list.
  if (x >= 0 && x <= S(26)) {
    if (OnPausePlayClick)
      OnPausePlayClick(this);
  } else if (x >= width() - S(26) && x <= width() && OnPausePlayClick && fProjects) {
    fProjects->PopupProjectMenu(this);
  }
}

void TPanelProjectButton::mouseDoubleClickEvent(QMouseEvent* event) {
  TAeroButton::mouseDoubleClickEvent(event);
  // A double-click opens the project's properties through the alert form's handler, if one is set.
  if (fProjects && fProjects->Parent() && fProjects->Parent()->OnProperties)
    fProjects->Parent()->OnProperties(fData);
}

void TPanelProjectButton::contextMenuEvent(QContextMenuEvent* event) {
  // Buttons receive their menu only in ReAlign. The button is recorded as the menu's target before
  // the popup, because ProjectMenuClick acts on that recorded button.
  if (!fPopupMenu)
    return;
  if (fProjects)
    fProjects->SetPopupButton(this);
  fPopupMenu->popup(event->globalPos());
}

TPanelProjectButtons::TPanelProjectButtons()
    : fbtnTask(std::make_unique<TAeroButton>()),
      fTaskPopupMenu(std::make_unique<QMenu>()),
      fQuestions(std::make_unique<TPanelQuestionList>(this)),
      fProjectMenu(std::make_unique<QMenu>()) {
  auto edit = std::make_unique<TInfoEdit>();
  // The edit is created as a TInfoEdit so that a click on it activates it and offers the confirm
  // button.
  edit->OnMouseActivate = [this] { ActivateInfoEdit(); };
  fInfoEdit = std::move(edit);
  TIconListLibrary& icons = GetIconListLibrary();
  const int enter = icons.GetImageListIndex(QStringLiteral("Enter"));
  // A missing "Enter" icon leaves the confirm action with an empty icon.
  const QIcon enterIcon =
      enter >= 0 ? QIcon(QPixmap::fromImage(icons.SmallImageList().Image(enter))) : QIcon();
  fInfoEditButton = fInfoEdit->addAction(enterIcon, QLineEdit::TrailingPosition);
  QObject::connect(fInfoEditButton, &QAction::triggered, fInfoEdit.get(), [this] { ConfirmInfoEdit(); });
  QObject::connect(fInfoEdit.get(), &QLineEdit::returnPressed, fInfoEdit.get(), [this] { ConfirmInfoEdit(); });
  QObject::connect(fInfoEdit.get(), &QLineEdit::textChanged, fInfoEdit.get(), [this](const QString& text) {
    // Text is written to the running project only while the edit has focus. Text that ReAlign sets
    // while the edit lacks focus is therefore not written back.
    if (!fInfoEdit->hasFocus())
      return;
    if (TProjectData* running = ActiveProject())
      running->SetText(text);
  });
  fbtnTask->OnButtonClick = [this](TAeroButton*) { PopupTaskMenu(); };

  fProjectMenu->setToolTipsVisible(true);
  // Each item's Tag is stored on its action and passed on to ProjectMenuClick, which handles tags
  // 1 to 5.
  for (const TProjectMenuItem& item : ProjectMenuItems()) {
    QAction* action = fProjectMenu->addAction(item.Caption);
    action->setData(item.Tag);
    action->setEnabled(item.Enabled);
    action->setToolTip(PlainHint(item.Hint));
    action->setStatusTip(item.Hint);
    const int tag = item.Tag;
    QObject::connect(action, &QAction::triggered, fProjectMenu.get(), [this, tag] { ProjectMenuClick(tag); });
  }
}

TPanelProjectButtons::~TPanelProjectButtons() {
  // The edit, task button and menus go first, then the questions, and the buttons last.
  fInfoEdit.reset();
  fbtnTask.reset();
  fTaskPopupMenu.reset();
  fProjectMenu.reset();
  fQuestions.reset();
  fButtons.clear();
}

void TPanelProjectButtons::Clear() {
  // Each button goes to DeleteLater, and clear then drops the emptied pointers.
  for (std::unique_ptr<TPanelProjectButton>& button : fButtons)
    DeleteLater(std::move(button));
  fButtons.clear();
}

TPanelProjectButton* TPanelProjectButtons::Add(TProjectData* Data) {
  auto button = std::make_unique<TPanelProjectButton>(Data, this);
  // A button starts pressed when its project is active. Its index is its position in the list, and
  // it stays hidden until ReAlign places it.
  button->SetDown(Data->GetActive());
  button->SetIndex(Count());
  button->OnPausePlayClick = [this](TPanelProjectButton* sender) { PausePlayClick(sender); };
  fButtons.push_back(std::move(button));
  return fButtons.back().get();
}

TPanelProjectButton* TPanelProjectButtons::GetButton(int32_t idx) const {
  CheckListIndex(idx, Count());
  return fButtons[static_cast<size_t>(idx)].get();
}

void TPanelProjectButtons::RemoveProject(TProjectData* aProject) {
  // The backward scan lets erase remove every button of the project without skipping the next
  // entry.
  for (size_t i = fButtons.size(); i-- > 0;)
    if (fButtons[i]->Data() == aProject) {
      DeleteLater(std::move(fButtons[i]));
      fButtons.erase(fButtons.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

TPanelProjectButton* TPanelProjectButtons::GetButtonByData(const TProjectData* Data) const {
  for (const auto& button : fButtons)
    if (button->Data() == Data)
      return button.get();
  return nullptr;
}

TPanelProjectButton* TPanelProjectButtons::GetButtonByID(int32_t ID) const {
  for (const auto& button : fButtons)
    if (button->Data()->GetID() == ID)
      return button.get();
  return nullptr;
}

void TPanelProjectButtons::SetParent(TFormDesktopAlert* Value) {
  fParent = Value;
  // The edit and the task button move to the new form hidden; ReAlign shows them beside the
  // running project.
  fInfoEdit->setParent(Value);
  fInfoEdit->hide();
  fbtnTask->setParent(Value);
  fbtnTask->hide();
}

TProjectData* TPanelProjectButtons::ActiveProject() const {
  // Only projects that have a button are searched, and the first active one is returned.
  for (const auto& button : fButtons)
    if (button->Data()->GetActive())
      return button->Data();
  return nullptr;
}

void TPanelProjectButtons::SetLayout(TQUilLayout Value) {
  fLayout = Value;
  ReAlign();
}

TJvDesktopAlertPosition TPanelProjectButtons::PanelPosition() const {
  // Without an alert form or an owner, the panel is assumed to sit bottom right.
  return fParent && fParent->Owner() ? fParent->Owner()->Location().Position()
                                     : TJvDesktopAlertPosition::dapBottomRight;
}

void TPanelProjectButtons::ReAlign() {
  if (!fParent)
    return;
  TJvCustomDesktopAlert* owner = fParent->Owner();
  int y = S(48);
  fInfoEdit->hide();
  fbtnTask->hide();

  const int oldWidth = fParent->width();
  // Default layout is S(270) wide and compact is S(190); qllNone keeps the current width.
  const int w = fLayout == TQUilLayout::qllDefault   ? S(270)
                : fLayout == TQUilLayout::qllCompact ? S(190)
                                                     : oldWidth;
  // The left edge moves by the change in width so the right edge stays put. A 270-wide form at x
  // 1000 that turns compact becomes 190 wide at x 1080.
  fParent->setGeometry(fParent->x() + oldWidth - w, fParent->y(), w, fParent->height());
  if (owner)
    owner->Location().SetWidth(w);

  for (int i = 0; i < fQuestions->Count(); ++i) {
    TPanelQuestion* question = fQuestions->GetQuestion(i);
    question->SetColor(0xAEFFFF);
    // The width is set first because ContentHeight measures the wrapped text against the
    // question's current width.
    question->setGeometry(1, y, w - 2, S(52));
    question->resize(w - 2, question->ContentHeight());
    question->show();
    y += question->height();
  }

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Buttons are placed only while the running y is within 80% of the primary screen's height: 864
  // of 1080. The last button placed may reach past that. Without a screen the limit is 0, so every
  // button is hidden.
  const int limit = (screen ? screen->geometry().height() : 0) * 80 / 100;
  const TProjectData* running = ActiveProject();
  int count = 0;
  for (const auto& owned : fButtons) {
    TPanelProjectButton* button = owned.get();
    // Archived or overflowing buttons are hidden and taken off the form.
    if (button->Data()->GetArchived() || y > limit) {
      button->hide();
      if (button->parentWidget())
        button->setParent(nullptr);
      continue;
    }
    if (button->parentWidget() != fParent)
      button->setParent(fParent);
    // Colours alternate by position among the shown buttons, not by list index.
    button->SetColor(count % 2 == 0 ? clWhite : 0xF4F4F4);
    button->SetPopupMenu(fProjectMenu.get());
    button->setGeometry(1, y, w - 2, S(26));
    QFont font = button->font();
    // The running project's button is S(56) tall, and the edit and task button fill the row S(30)
    // below its top.
    if (button->Data() == running) {
      font.setBold(true);
      button->setFont(font);
      button->SetColor(0x42E2EC);
      button->SetLumaOffsetPressed(0);
      button->SetLumaOffsetHot(0);
      button->resize(button->width(), S(56));
      const int top = button->y();
      fInfoEdit->setText(running->GetText());
      fInfoEdit->setFrame(false);
      fInfoEdit->setTextMargins(4, 0, 0, 0);
      UpdateTaskMenu(button->Data());
      const QString task = running->GetTask();
      switch (fLayout) {
        case TQUilLayout::qllDefault:
          fInfoEdit->setGeometry(S(32), top + S(30), w - S(124), S(20));
          fbtnTask->SetCaption(task);
          fbtnTask->setToolTip(PlainHint(task));
          fbtnTask->setGeometry(w - S(86), top + S(30), S(80), S(20));
          fbtnTask->show();
          break;
        case TQUilLayout::qllCompact:
          fInfoEdit->setGeometry(S(32), top + S(30), w - S(84), 20);
          // In compact layout the task button shows the first letter and "...", with the full name
          // as its tooltip.
          fbtnTask->SetCaption(task.left(1) + QStringLiteral("..."));
          fbtnTask->setToolTip(PlainHint(task));
          fbtnTask->setGeometry(w - S(46), top + S(30), S(40), S(20));
          fbtnTask->show();
          break;
        case TQUilLayout::qllNone:
          break;
      }
      fInfoEdit->show();
    } else {
      font.setBold(false);
      button->setFont(font);
      button->SetLumaOffsetHot(-25);
    }
    y += button->height();
    button->show();
    button->FullRefresh();
    ++count;
  }
  // Raising keeps the edit and task button above the running button they overlap.
  fInfoEdit->raise();
  fbtnTask->raise();

  if (owner) {
    // The owner's height covers everything placed plus an S(26) margin before it repositions.
    owner->Location().SetHeight(y + S(26));
    owner->UpdatePosition();
  }
}

void TPanelProjectButtons::UpdateTaskMenu(TProjectData* Running) {
  TStringList tasks;
  Running->GetTaskList(tasks);
  const QList<QAction*> actions = fTaskPopupMenu->actions();
  // The menu is rebuilt only when the task names, compared in order, differ from the names stored
  // on the current actions.
  bool same = actions.size() == tasks.Count();
  for (qsizetype i = 0; same && i < tasks.Count(); ++i)
    same = actions[i]->data().toString() == tasks.Strings(i);
  if (same)
    return;
  DeleteLater(std::move(fTaskPopupMenu));
  fTaskPopupMenu = std::make_unique<QMenu>();
  for (qsizetype i = 0; i < tasks.Count(); ++i) {
    const QString name = tasks.Strings(i);
    // The caption doubles each ampersand so it is shown literally rather than as a mnemonic, while
    // the action's data keeps the raw name for the comparison above.
    QAction* action = fTaskPopupMenu->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
    action->setData(name);
    QObject::connect(action, &QAction::triggered, fTaskPopupMenu.get(), [this, name] { TaskMenuClick(name); });
  }
}

void TPanelProjectButtons::TaskMenuClick(const QString& Task) {
  // The chosen task and its price go to the running project, and only the caption is refreshed; no
  // ReAlign runs.
  TProjectData* running = ActiveProject();
  if (!running)
    return;
  running->UpdateTaskAndPrice(Task);
  SetTaskCaption(Task);
  fbtnTask->FullRefresh();
}

void TPanelProjectButtons::SetTaskCaption(const QString& Task) {
  switch (fLayout) {
    case TQUilLayout::qllDefault:
      fbtnTask->SetCaption(Task);
      break;
    case TQUilLayout::qllCompact:
      fbtnTask->SetCaption(Task.left(1) + QStringLiteral("..."));
      fbtnTask->setToolTip(PlainHint(Task));
      break;
    case TQUilLayout::qllNone:
      break;
  }
}

void TPanelProjectButtons::PopupTaskMenu() {
  Popup(fTaskPopupMenu.get(), *fbtnTask, PanelPosition(), QRect(QPoint(0, 0), fbtnTask->size()));
}

void TPanelProjectButtons::PopupProjectMenu(TPanelProjectButton* Button) {
  // The button is recorded for ProjectMenuClick, and the menu opens against the button's right
  // S(26) square.
  fPopupButton = Button;
  const int w = Button->width();
  Popup(Button->PopupMenu(), *Button, PanelPosition(), RectLTRB(w - S(26), 0, w, S(26)));
}

void TPanelProjectButtons::ResetInfoEdit() {
  fInfoEditButton->setVisible(false);
  // Disabling and re-enabling moves the focus off the edit, so textChanged stops writing to the
  // project. The keyboard is then released.
  fInfoEdit->setEnabled(false);
  fInfoEdit->setEnabled(true);
  SetBaseColor(*fInfoEdit, 0xE3FAFA);
  if (fParent)
    fParent->AcceptKeyboard(false);
}

void TPanelProjectButtons::ActivateInfoEdit() {
  SetBaseColor(*fInfoEdit, clWindow);
  fInfoEditButton->setVisible(true);
  // The form accepts the keyboard before the edit takes focus.
  if (fParent)
    fParent->AcceptKeyboard(true);
  fInfoEdit->setFocus();
}

void TPanelProjectButtons::ConfirmInfoEdit() {
  // With no running project nothing is written, and the edit stays active.
  TProjectData* running = ActiveProject();
  if (!running)
    return;
  running->SetText(fInfoEdit->text());
  ResetInfoEdit();
}

void TPanelProjectButtons::PausePlayClick(TPanelProjectButton* Sender) {
  // This toggles the clicked project. If A runs and B is clicked, A stops and B starts. Clicking A
  // while it runs stops it and leaves nothing running.
  TProjectData* running = ActiveProject();
  if (running)
    running->SetActive(false);
  if (Sender->Data() != running)
    Sender->Data()->SetActive(true);
  ResetInfoEdit();
  ReAlign();
}

void TPanelProjectButtons::ProjectMenuClick(int Tag) {
  // The QPointer shows whether the button was deleted while a modal dialog was open; the checks
  // after each Execute rely on it.
  const QPointer<TPanelProjectButton> button = fPopupButton;
  if (!button)
    return;
  TProjectData* entry = button->Data();
  switch (Tag) {
    case 1:
      if (fParent && fParent->OnProperties)
        fParent->OnProperties(entry);
      return;
    case 2: {
      auto* project = dynamic_cast<TQuillonProject*>(entry);
      // Restricted entries, and entries that are not a TQuillonProject, get no booking dialog.
      if (entry->IsRestricted() || !project)
        return;
      TActivityTimerBookForm dialog;
      if (dialog.Execute(fActivityWindowPosition, *project) && button) {
        BookActivity(*project, dialog.Booking());
        ReAlign();
      }
      return;
    }
    case 3:
      if (fParent && fParent->OnExport)
        fParent->OnExport(entry);
      return;
    case 4:
      if (fParent && fParent->OnReport)
        fParent->OnReport(entry);
      return;
    case 5: {
      TProjectData* running = ActiveProject();
      // Nothing happens if the entry or the running project is restricted. The chosen time becomes
      // the stop time of the running project and the start time of the entry.
      if (entry->IsRestricted() || (running && running->IsRestricted()))
        return;
      TDateTime time = Now();
      if (!TSelectTimeForm::Execute(time, fTimeWindowPosition) || !button)
        return;
      // The running project is looked up again because the dialog may have let it change.
      running = ActiveProject();
      if (running)
        running->SetActivePast(false, time);
      if (entry != running)
        entry->SetActivePast(true, time);
      ReAlign();
      return;
    }
    default:
      return;
  }
}
