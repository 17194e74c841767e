/*
 * Shows desktop alert panels and stacks them on the primary screen. The settings objects for
 * place, colours and buttons report each change through Changed, and a location change keeps the
 * alert's corner and its stack's corner equal. A style handler runs a QTimer through three phases:
 * start animation, display and end animation; the fade variant changes the window's opacity and
 * the centre-grow variant changes its mask. Execute places the window next to the main, active or
 * owner window, applies the options and colours, builds the buttons, shows the panel without
 * activating it and adds it to the stack. When the window closes it leaves the stack, and an
 * auto-freeing alert deletes itself later.
 */
#include "QuillonAlert.h"

#include "DesktopAlertRules.h"
#include "base/ApplicationEnd.h"
#include "base/Exception.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <functional>

namespace {
// Held by a QPointer, so the pointer reads null once the stack is deleted, either with the
// application or by FinalizeQuillonAlert, and DefaultAlertStack then makes a new one.
QPointer<TJvDesktopAlertStack>& DefaultStack() {
  static QPointer<TJvDesktopAlertStack> stack;
  return stack;
}

// The primary monitor's work area, or the whole screen where there is none.
QRect DesktopWorkArea() {
  // primaryScreen is null when no screen exists; the empty rectangle returned then reaches the
  // placing code unchanged.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return QRect();
  const QRect area = screen->availableGeometry();
  return area.isEmpty() ? screen->geometry() : area;
}

// The window's bounds as a form-relative position sees them; nullopt without a window.
std::optional<QRect> Bounds(const QWidget* window) {
  if (!window)
    return std::nullopt;
  // frameGeometry includes the window frame, so an alert placed beside the window stays clear of
  // its title bar.
  return window->frameGeometry();
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Settings

void TDesktopAlertLocation::SetTop(int32_t Value) {
  // Each setter returns early on an equal value, so OnChange fires only on a real change.
  if (Value == fTop)
    return;
  fTop = Value;
  Changed();
}

void TDesktopAlertLocation::SetLeft(int32_t Value) {
  if (Value == fLeft)
    return;
  fLeft = Value;
  Changed();
}

// Unlike the other setters, this raises Changed even for an equal position; LocationChanged then
// finds the positions equal and returns.
void TDesktopAlertLocation::SetPosition(TJvDesktopAlertPosition Value) {
  fPosition = Value;
  Changed();
}

void TDesktopAlertLocation::SetHeight(int32_t Value) {
  if (Value == fHeight)
    return;
  fHeight = Value;
  Changed();
}

void TDesktopAlertLocation::SetWidth(int32_t Value) {
  if (Value == fWidth)
    return;
  fWidth = Value;
  Changed();
}

// Shared by the colour setters: it takes the field by reference, so a single Changed follows one
// real change.
void TJvDesktopAlertColors::Set(TColor& field, TColor Value) {
  if (field == Value)
    return;
  field = Value;
  Changed();
}

// Copies all five colours and raises Changed once rather than once per colour.
void TJvDesktopAlertColors::Assign(const TJvDesktopAlertColors& Source) {
  if (&Source == this)
    return;
  fWindowFrom = Source.fWindowFrom;
  fCaptionTo = Source.fCaptionTo;
  fWindowTo = Source.fWindowTo;
  fFrame = Source.fFrame;
  fCaptionFrom = Source.fCaptionFrom;
  Changed();
}

void TJvDesktopAlertButtonItem::Assign(const TJvDesktopAlertButtonItem& Source) {
  ImageIndex = Source.ImageIndex;
  OnClick = Source.OnClick;
  Tag = Source.Tag;
}

// Items are held through unique_ptr, so a returned reference stays valid when the vector grows.
TJvDesktopAlertButtonItem& TJvDesktopAlertButtons::Add() {
  fItems.push_back(std::make_unique<TJvDesktopAlertButtonItem>());
  return *fItems.back();
}

TJvDesktopAlertButtonItem& TJvDesktopAlertButtons::Items(int Index) const {
  CheckListIndex(Index, Count());
  return *fItems[static_cast<size_t>(Index)];
}

// Without the self-check, Clear would empty the source before it is copied.
void TJvDesktopAlertButtons::Assign(const TJvDesktopAlertButtons& Source) {
  if (&Source == this)
    return;
  Clear();
  for (const auto& item : Source.fItems)
    Add().Assign(*item);
}

// ---------------------------------------------------------------------------------------------------------------
// Stack

TFormDesktopAlert* TJvDesktopAlertStack::Items(int Index) const {
  CheckListIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)];
}

// Only live forms that are showing pass their size; a closed or deleted form passes nullopt. A
// slot whose origin comes back empty, or whose form is gone, is not moved.
void TJvDesktopAlertStack::UpdatePositions() {
  if (fItems.empty())
    return;
  std::vector<std::optional<QSize>> windows;
  for (const QPointer<TFormDesktopAlert>& form : fItems)
    windows.push_back(form && form->Showing() ? std::optional<QSize>(form->size()) : std::nullopt);
  const std::vector<std::optional<QPoint>> origins = StackOrigins(fPosition, DesktopWorkArea(), windows);
  for (size_t i = 0; i < fItems.size(); ++i)
    if (origins[i] && fItems[i])
      fItems[i]->SetNewOrigin(origins[i]->x(), origins[i]->y());
}

// Each addition places every alert again, so alerts added earlier can move.
void TJvDesktopAlertStack::Add(TFormDesktopAlert* AForm) {
  fItems.emplace_back(AForm);
  UpdatePositions();
}

// The slot is emptied before CompactAlertSlots gets its index and a test of whether the mouse is
// over a form; the stack is then placed again.
void TJvDesktopAlertStack::Remove(TFormDesktopAlert* AForm) {
  if (!AForm)
    return;
  const auto it = std::find(fItems.begin(), fItems.end(), AForm);
  if (it == fItems.end())
    return;
  *it = nullptr;
  CompactAlertSlots(fItems, static_cast<size_t>(it - fItems.begin()),
                    [](TFormDesktopAlert* form) { return form->MouseInControl(); });
  UpdatePositions();
}

// Made at first use; DeleteWithApplication ties its lifetime to the application object.
TJvDesktopAlertStack& DefaultAlertStack() {
  QPointer<TJvDesktopAlertStack>& stack = DefaultStack();
  if (!stack) {
    stack = new TJvDesktopAlertStack;
    DeleteWithApplication(stack);
  }
  return *stack;
}

// ---------------------------------------------------------------------------------------------------------------
// Style handlers

TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler(TFormDesktopAlert* OwnerForm)
    : fTimer(std::make_unique<QTimer>()), fOwnerForm(OwnerForm) {
  // The handler is called through std::invoke, not as (this->*fHandler)() in the lambda: GCC 12's undefined
  // behaviour sanitizer checks the type of the wrong object for a call through a pointer to a member function
  // made on a lambda's captured this, and the sanitizer build dies here at the first step.
  QObject::connect(fTimer.get(), &QTimer::timeout, [this] {
    // The timer runs whichever step handler StartTimer stored last; a null handler does nothing.
    if (fHandler)
      std::invoke(fHandler, this);
  });
}

TJvCustomDesktopAlertStyleHandler::~TJvCustomDesktopAlertStyleHandler() = default;

// A single timer serves every phase: each phase replaces the handler and restarts the timer with
// its own interval.
void TJvCustomDesktopAlertStyleHandler::StartTimer(TStepHandler Handler, uint32_t Interval) {
  fHandler = Handler;
  fTimer->setInterval(static_cast<int>(Interval));
  fTimer->start();
}

// With zero start steps nothing happens, not even BeginShow, so the window is not shown by this
// path.
void TJvCustomDesktopAlertStyleHandler::DoStartAnimation() {
  if (fStartSteps == 0)
    return;
  StopTimer();
  fCurrentStep = 0;
  BeginShow();
  fStatus = TJvStyleHandlerStatus::hsStartAnim;
  StartTimer(&TJvCustomDesktopAlertStyleHandler::StartStep, fStartInterval);
}

// Counts ticks: with StartSteps 10, ticks 1 to 9 return here, and tick 10 stops the timer,
// completes the show and moves on to the display phase.
void TJvCustomDesktopAlertStyleHandler::StartStep() {
  ++fCurrentStep;
  if (fCurrentStep < fStartSteps)
    return;
  StopTimer();
  CompleteShow();
  DoDisplay();
}

// A zero duration starts no timer, so nothing from this phase moves the alert on.
void TJvCustomDesktopAlertStyleHandler::DoDisplay() {
  if (fDisplayDuration == 0)
    return;
  StopTimer();
  fCurrentStep = 0;
  fStatus = TJvStyleHandlerStatus::hsDisplay;
  StartTimer(&TJvCustomDesktopAlertStyleHandler::DisplayElapsed, fDisplayDuration);
}

// Only returns to idle; the end animation starts from Close through DoEndAnimation, not from here.
void TJvCustomDesktopAlertStyleHandler::DisplayElapsed() {
  StopTimer();
  fStatus = TJvStyleHandlerStatus::hsIdle;
}

void TJvCustomDesktopAlertStyleHandler::DoEndAnimation() {
  if (fEndSteps == 0)
    return;
  StopTimer();
  fCurrentStep = 0;
  BeginHide();
  fStatus = TJvStyleHandlerStatus::hsEndAnim;
  StartTimer(&TJvCustomDesktopAlertStyleHandler::EndStep, fEndInterval);
}

// After EndSteps ticks of EndInterval, CompleteHide closes the owner form.
void TJvCustomDesktopAlertStyleHandler::EndStep() {
  ++fCurrentStep;
  if (fCurrentStep < fEndSteps)
    return;
  StopTimer();
  CompleteHide();
}

void TJvCustomDesktopAlertStyleHandler::BeginShow() {
  if (fOwnerForm)
    fOwnerForm->ShowWindowOnly();
}

void TJvCustomDesktopAlertStyleHandler::CompleteHide() {
  if (fOwnerForm)
    fOwnerForm->Close();
}

// Opacity is Value divided by 255; for example, 128 gives about 0.502.
void TJvFadeAlertStyleHandler::SetAlphaBlendValue(uint8_t Value) {
  fCurrentAlphaBlendValue = Value;
  if (OwnerForm())
    OwnerForm()->setWindowOpacity(Value / 255.0);
}

void TJvFadeAlertStyleHandler::BeginShow() {
  SetAlphaBlendValue(fMinAlphaBlendValue);
  TJvCustomDesktopAlertStyleHandler::BeginShow();
}

// The alpha is computed before the base class counts the tick, so the fade-in sees steps 0 to
// StartSteps-1.
void TJvFadeAlertStyleHandler::StartStep() {
  SetAlphaBlendValue(FadeInAlpha(fMinAlphaBlendValue, fMaxAlphaBlendValue, CurrentStep(), StartSteps()));
  TJvCustomDesktopAlertStyleHandler::StartStep();
}

// Here the base step runs first, so the fade-out sees steps 1 to EndSteps, and the last tick's
// value is applied after CompleteHide.
void TJvFadeAlertStyleHandler::EndStep() {
  TJvCustomDesktopAlertStyleHandler::EndStep();
  SetAlphaBlendValue(FadeOutAlpha(fMinAlphaBlendValue, fMaxAlphaBlendValue, CurrentStep(), EndSteps()));
}

void TJvFadeAlertStyleHandler::CompleteHide() {
  SetAlphaBlendValue(fMinAlphaBlendValue);
  TJvCustomDesktopAlertStyleHandler::CompleteHide();
}

// When aborting is allowed, the animation stops with the window fully opaque.
void TJvFadeAlertStyleHandler::AbortAnimation() {
  if (!MayAbort())
    return;
  StopTimer();
  SetAlphaBlendValue(fMaxAlphaBlendValue);
}

// Clamped to 0 to 100, so 120 becomes 100 and -5 becomes 0.
void TJvCenterGrowAlertStyleHandler::SetMaxGrowthPercentage(double Value) {
  fMaxGrowthPercentage = std::clamp(Value, 0.0, 100.0);
}

void TJvCenterGrowAlertStyleHandler::SetMinGrowthPercentage(double Value) {
  fMinGrowthPercentage = std::clamp(Value, 0.0, 100.0);
}

void TJvCenterGrowAlertStyleHandler::SetGrowth(double Percentage) {
  TFormDesktopAlert* form = OwnerForm();
  if (!form)
    return;
  const QRect visible = GrowRegion(Percentage, form->size());
  // An empty region would remove the mask and show everything; one pixel stands for nothing.
  form->setMask(visible.isEmpty() ? QRegion(visible.x(), visible.y(), 1, 1) : QRegion(visible));
  // The repaint follows the mask change.
  form->update();
}

void TJvCenterGrowAlertStyleHandler::BeginShow() {
  SetGrowth(fMinGrowthPercentage);
  TJvCustomDesktopAlertStyleHandler::BeginShow();
}

void TJvCenterGrowAlertStyleHandler::StartStep() {
  SetGrowth(GrowInPercentage(fMinGrowthPercentage, fMaxGrowthPercentage, CurrentStep(), StartSteps()));
  TJvCustomDesktopAlertStyleHandler::StartStep();
}

void TJvCenterGrowAlertStyleHandler::EndStep() {
  TJvCustomDesktopAlertStyleHandler::EndStep();
  SetGrowth(GrowOutPercentage(fMinGrowthPercentage, fMaxGrowthPercentage, CurrentStep(), EndSteps()));
}

void TJvCenterGrowAlertStyleHandler::CompleteHide() {
  SetGrowth(fMinGrowthPercentage);
  TJvCustomDesktopAlertStyleHandler::CompleteHide();
}

void TJvCenterGrowAlertStyleHandler::AbortAnimation() {
  if (!MayAbort())
    return;
  StopTimer();
  // An abort leaves the panel at its full growth.
  SetGrowth(fMaxGrowthPercentage);
}

// ---------------------------------------------------------------------------------------------------------------
// Controller

TJvCustomDesktopAlert::TJvCustomDesktopAlert(QObject* AOwner)
    : QObject(AOwner),
      fOptions{TJvDesktopAlertOption::daoCanClick, TJvDesktopAlertOption::daoCanMove,
               TJvDesktopAlertOption::daoCanMoveAnywhere, TJvDesktopAlertOption::daoCanClose} {
  // Wired before the style is set, so every later location change keeps the stack's corner and the
  // alert's corner in step.
  fLocation.OnChange = [this] { LocationChanged(); };
  SetAlertStyle(TJvAlertStyle::asFade);
}

// OnClose is cleared first, so closing the form here does not call WindowClosed on an alert that
// is being destroyed. The unique_ptr gives up the form, which is then handed to its own Release.
TJvCustomDesktopAlert::~TJvCustomDesktopAlert() {
  fDestroying = true;
  if (fDesktopForm) {
    fDesktopForm->OnClose = nullptr;
    if (fDesktopForm->Showing())
      fDesktopForm->Close();
    Stack().Remove(fDesktopForm.get());
    fDesktopForm.release()->Release();
  }
  fStyleHandler.reset();
}

// A newly set stack passes its corner to the location; clearing the stack leaves the location
// unchanged.
void TJvCustomDesktopAlert::SetAlertStack(TJvDesktopAlertStack* Value) {
  if (Value == fAlertStack)
    return;
  fAlertStack = Value;
  if (Value)
    fLocation.SetPosition(Value->Position());
}

TJvDesktopAlertStack& TJvCustomDesktopAlert::Stack() const {
  return fAlertStack ? *fAlertStack : DefaultAlertStack();
}

void TJvCustomDesktopAlert::SetOptions(TJvDesktopAlertOptions Value) {
  if (Value == fOptions)
    return;
  // Moving anywhere needs moving; for example, {daoCanMoveAnywhere} alone is stored as an empty
  // set.
  if (!Value.Contains(TJvDesktopAlertOption::daoCanMove))
    Value.Exclude(TJvDesktopAlertOption::daoCanMoveAnywhere);
  fOptions = Value;
}

// The handler takes the form that exists now. In the base constructor that form is still null, so
// TDesktopAlert sets the style again once its form exists.
void TJvCustomDesktopAlert::SetAlertStyle(TJvAlertStyle Value) {
  fAlertStyle = Value;
  switch (Value) {
    case TJvAlertStyle::asFade:
      fStyleHandler = std::make_unique<TJvFadeAlertStyleHandler>(fDesktopForm.get());
      return;
    case TJvAlertStyle::asCenterGrow:
      fStyleHandler = std::make_unique<TJvCenterGrowAlertStyleHandler>(fDesktopForm.get());
      return;
  }
  // Reached only for a value outside the enumeration, since every listed case returns.
  throw Exception(QString());  // a value outside the enumeration
}

// With no stack of its own, the alert moves the default stack's corner; with its own stack, the
// location takes the stack's corner. The change that follows finds both equal and returns, which
// ends the exchange.
void TJvCustomDesktopAlert::LocationChanged() {
  TJvDesktopAlertStack& stack = Stack();
  if (stack.Position() == fLocation.Position())
    return;
  if (!fAlertStack)
    stack.SetPosition(fLocation.Position());
  else
    fLocation.SetPosition(stack.Position());
}

void TJvCustomDesktopAlert::PlaceWindow() {
  TAlertForms forms;
  forms.MainForm = Bounds(fMainForm);
  QWidget* active = QApplication::activeWindow();
  // The alert's own window is left out as the active window, so the panel is never placed relative
  // to itself.
  forms.ActiveForm = Bounds(active == fDesktopForm.get() ? nullptr : active);
  const QWidget* owner = qobject_cast<const QWidget*>(parent());
  forms.OwnerForm = Bounds(owner ? owner->window() : nullptr);
  const QSize size = AlertSize(fLocation.Width(), fLocation.Height());
  const QPoint origin = AlertOrigin(fLocation.Position(), DesktopWorkArea(), forms, size,
                                    QPoint(fLocation.Left(), fLocation.Top()));
  fDesktopForm->setGeometry(QRect(origin, size));
  // Keeps a panel that grew over other windows on top also where no window manager honours "stay on top".
  if (fDesktopForm->isVisible())
    fDesktopForm->raise();
}

// A showing form is closed first, so a second Execute starts from a hidden, newly placed window.
bool TJvCustomDesktopAlert::Execute() {
  Q_ASSERT(fDesktopForm);
  TFormDesktopAlert& form = *fDesktopForm;
  if (form.Showing())
    form.Close();
  form.Projects().ReAlign();
  PlaceWindow();
  form.SetMoveable(fOptions.Contains(TJvDesktopAlertOption::daoCanMove));
  form.SetMoveAnywhere(fOptions.Contains(TJvDesktopAlertOption::daoCanMoveAnywhere));
  form.SetWindowColorFrom(fColors.WindowFrom());
  form.SetWindowColorTo(fColors.WindowTo());
  form.SetCaptionColorFrom(fColors.CaptionFrom());
  form.SetCaptionColorTo(fColors.CaptionTo());
  form.SetFrameColor(fColors.Frame());
  return true;
}

bool TJvCustomDesktopAlert::Showing() const {
  return fDesktopForm && fDesktopForm->Showing();
}

bool TJvCustomDesktopAlert::UpdatePosition() {
  Q_ASSERT(fDesktopForm);
  PlaceWindow();
  return true;
}

// Immediate closes the form at once; otherwise the end animation runs and closes it at its last
// step.
void TJvCustomDesktopAlert::Close(bool Immediate) {
  if (!Showing())
    return;
  if (Immediate)
    fDesktopForm->Close();
  else
    fStyleHandler->DoEndAnimation();
}

TDesktopAlert::TDesktopAlert(QObject* AOwner) : TJvCustomDesktopAlert(AOwner) {
  fDesktopForm = std::make_unique<TFormDesktopAlert>(this);
  // The style is set again so the handler points at the form just created.
  SetAlertStyle(TJvAlertStyle::asFade);
  SetOptions({TJvDesktopAlertOption::daoCanClick, TJvDesktopAlertOption::daoCanMove,
              TJvDesktopAlertOption::daoCanMoveAnywhere, TJvDesktopAlertOption::daoCanClose});
}

TDesktopAlert::~TDesktopAlert() {
  fDestroying = true;
  fButtons.Clear();
}

void TDesktopAlert::Raise(const TAlertNotifyEvent& event) {
  if (event)
    event(this);
}

bool TDesktopAlert::Execute() {
  TJvCustomDesktopAlert::Execute();
  TFormDesktopAlert& form = Form();
  // The handlers are reassigned on each Execute, which replaces those from an earlier run.
  form.OnShowing = [this] { Raise(OnShowing); };
  form.OnShow = [this] { Raise(OnShow); };
  form.OnShown = [this] { Raise(OnShown); };
  form.OnClose = [this] { WindowClosed(); };
  form.OnMouseEnter = [this] { Raise(OnMouseEnter); };
  form.OnMouseLeave = [this] { Raise(OnMouseLeave); };
  form.OnUserMove = [this] { KeepCustomPlace(); };

  const TJvDesktopAlertOptions options = Options();
  form.SetCloseable(options.Contains(TJvDesktopAlertOption::daoCanClose));
  form.SetClickableMessage(options.Contains(TJvDesktopAlertOption::daoCanClick));
  form.setFont(QApplication::font());

  // The buttons are rebuilt from fButtons on each Execute.
  for (TJvDesktopAlertButton* button : fCaptionButtons)
    delete button;
  fCaptionButtons.clear();
  for (int i = 0; i < fButtons.Count(); ++i) {
    const TJvDesktopAlertButtonItem& item = fButtons.Items(i);
    auto* button = new TJvDesktopAlertButton(&form);
    // Button i sits at x = 22*i+2, 23 pixels above the bottom, and is 21 by 21; for example,
    // button 2 starts at x 46.
    button->setGeometry(22 * i + 2, form.height() - 23, 21, 21);
    button->SetToolType(TJvDesktopAlertButtonType::abtImage);
    button->SetImages(fImages);
    button->SetImageIndex(item.ImageIndex);
    button->SetTag(item.Tag);
    button->InternalClick = item.OnClick;
    // Capturing the form by reference holds because each button is the form's child and lives no
    // longer than the form.
    button->OnClick = [&form](TJvDesktopAlertButton* sender) { form.DoButtonClick(sender); };
    button->show();
    fCaptionButtons.push_back(button);
  }

  Location().SetPosition(Stack().Position());

  QWidget* focused = nullptr;
  QWidget* active = nullptr;
  // When AutoFocus is off, the focused widget and active window are noted, so focus can be given
  // back if showing the panel took it.
  if (!AutoFocus()) {
    focused = QApplication::focusWidget();
    active = QApplication::activeWindow();
  }
  form.SetAllowFocus(AutoFocus());
  form.ShowNoActivate();
  if (!AutoFocus() && QApplication::focusWidget() != focused) {
    if (focused)
      focused->setFocus();
    else if (active)
      active->activateWindow();
  }
  // Added only after it shows, so UpdatePositions counts its size.
  Stack().Add(&form);
  ReportIconLibraryError();
  return true;
}

void TDesktopAlert::ReportIconLibraryError() {
  const TIconListLibrary& icons = GetIconListLibrary();
  // Reported once per alert, and only when the icon library has a load error.
  if (fIconErrorReported || icons.LoadError().isEmpty())
    return;
  fIconErrorReported = true;
  const QString text = icons.LoadError() + (icons.FallbackUsed()
                                                ? QStringLiteral(". The program shows its built-in icons.")
                                                : QStringLiteral(". The program shows no icons."));
  // Deferred to the event loop, so the message appears after Execute has returned.
  QTimer::singleShot(0, this, [text] { ShowMessage(text); });
}

// Only the custom corner remembers where the user dragged the panel; the other corners are
// recomputed on each placement.
void TDesktopAlert::KeepCustomPlace() {
  if (Location().Position() != TJvDesktopAlertPosition::dapCustom)
    return;
  Location().SetTop(Form().y());
  Location().SetLeft(Form().x());
}

// The place is kept and OnClose raised before the form leaves the stack. An auto-freeing alert
// deletes itself through a queued call, so the form's close handling finishes first.
void TDesktopAlert::WindowClosed() {
  if (fDestroying)
    return;
  TFormDesktopAlert& form = Form();
  KeepCustomPlace();
  Raise(OnClose);
  Stack().Remove(&form);
  if (AutoFree() && fDesktopForm) {
    form.OnClose = nullptr;
    QMetaObject::invokeMethod(
        this, [this] { delete this; }, Qt::QueuedConnection);
  }
}

TDesktopAlert* DesktopAlert(TJvDesktopAlert* Alert) {
  // Null for an alert that is not a TDesktopAlert.
  return dynamic_cast<TDesktopAlert*>(Alert);
}

void InstallDesktopPanel() {
  InitializeQuillonAlertForm();
  SetDesktopAlertFactory([] { return std::make_unique<TDesktopAlert>(); });
}

void FinalizeQuillonAlert() {
  // The factory is cleared before the default stack is deleted, so no new alert is made for a
  // stack that is gone.
  SetDesktopAlertFactory({});
  delete DefaultStack().data();
  FinalizeQuillonAlertForm();
}
