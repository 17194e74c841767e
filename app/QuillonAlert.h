#pragma once

// The desktop timer panel's controller: sizes and places the panel window from a position setting, shows it
// without taking the focus, fades or grows it in and out, keeps shown panels stacked in a screen corner and
// remembers where the user dragged it. The program has one, owned by the root object, which it drives through
// the model's panel interface.

#include "QuillonAlertForm.h"
#include "controls/PlainText.h"
#include "model/QuillonUIServices.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

enum class TJvAlertStyle { asFade, asCenterGrow };
enum class TJvStyleHandlerStatus { hsIdle, hsStartAnim, hsEndAnim, hsDisplay };

using TAlertNotifyEvent = std::function<void(QObject* Sender)>;

// Base of the two settings objects: OnChange after a setter changed a value.
class TJvDesktopAlertChangePersistent {
public:
  virtual ~TJvDesktopAlertChangePersistent() = default;
  std::function<void()> OnChange;

protected:
  void Changed() {
    if (OnChange)
      OnChange();
  }
};

// Where the panel appears: a position, the custom place and the size (0 meaning 270 x 76).
class TDesktopAlertLocation : public TJvDesktopAlertLocation, public TJvDesktopAlertChangePersistent {
public:
  int32_t Top() const override { return fTop; }
  void SetTop(int32_t Value) override;
  int32_t Left() const override { return fLeft; }
  void SetLeft(int32_t Value) override;
  TJvDesktopAlertPosition Position() const override { return fPosition; }
  // Stores and notifies even when the value is unchanged.
  void SetPosition(TJvDesktopAlertPosition Value) override;
  bool AlwaysResetPosition() const override { return fAlwaysResetPosition; }
  void SetAlwaysResetPosition(bool Value) override { fAlwaysResetPosition = Value; }
  int32_t Height() const { return fHeight; }
  void SetHeight(int32_t Value);
  int32_t Width() const { return fWidth; }
  void SetWidth(int32_t Value);

private:
  int32_t fTop = 0;
  int32_t fLeft = 0;
  TJvDesktopAlertPosition fPosition = TJvDesktopAlertPosition::dapBottomRight;
  bool fAlwaysResetPosition = true;
  int32_t fHeight = 0;
  int32_t fWidth = 0;
};

// Colours handed to the window (which paints with its own).
class TJvDesktopAlertColors : public TJvDesktopAlertChangePersistent {
public:
  TColor WindowFrom() const { return fWindowFrom; }
  void SetWindowFrom(TColor Value) { Set(fWindowFrom, Value); }
  TColor CaptionTo() const { return fCaptionTo; }
  void SetCaptionTo(TColor Value) { Set(fCaptionTo, Value); }
  TColor WindowTo() const { return fWindowTo; }
  void SetWindowTo(TColor Value) { Set(fWindowTo, Value); }
  TColor Frame() const { return fFrame; }
  void SetFrame(TColor Value) { Set(fFrame, Value); }
  TColor CaptionFrom() const { return fCaptionFrom; }
  void SetCaptionFrom(TColor Value) { Set(fCaptionFrom, Value); }
  // Copies all five and notifies once; assigning an object to itself does nothing.
  void Assign(const TJvDesktopAlertColors& Source);

private:
  void Set(TColor& field, TColor Value);

  TColor fWindowFrom = 0xFFE7CE;
  TColor fCaptionTo = 0x944110;
  TColor fWindowTo = 0xE7A67B;
  TColor fFrame = 0x943000;
  TColor fCaptionFrom = 0xD68652;
};

class TJvDesktopAlertButtonItem {
public:
  int32_t ImageIndex = 0;
  TAlertNotifyEvent OnClick;
  int32_t Tag = 0;
  void Assign(const TJvDesktopAlertButtonItem& Source);
};

// The caption buttons Execute puts on the window.
class TJvDesktopAlertButtons {
public:
  TJvDesktopAlertButtonItem& Add();
  int Count() const { return static_cast<int>(fItems.size()); }
  // Raises EListError outside the collection.
  TJvDesktopAlertButtonItem& Items(int Index) const;
  void Clear() { fItems.clear(); }
  // Clears, then appends a copy of every item of the source.
  void Assign(const TJvDesktopAlertButtons& Source);

private:
  std::vector<std::unique_ptr<TJvDesktopAlertButtonItem>> fItems;
};

// Shown panel windows lined up from a screen corner; a slot may be empty.
class TJvDesktopAlertStack : public QObject {
  Q_OBJECT
public:
  explicit TJvDesktopAlertStack(QObject* Owner = nullptr) : QObject(Owner) {}

  int Count() const { return static_cast<int>(fItems.size()); }
  // nullptr for an empty slot; raises EListError outside the stack.
  TFormDesktopAlert* Items(int Index) const;
  TJvDesktopAlertPosition Position() const { return fPosition; }
  void SetPosition(TJvDesktopAlertPosition Value) { fPosition = Value; }
  // The shown windows go to the corner of Position one after the other; other positions move nothing.
  virtual void UpdatePositions();
  virtual void Add(TFormDesktopAlert* AForm);
  // Empties the window's slot and moves the later windows down (except one under the mouse).
  virtual void Remove(TFormDesktopAlert* AForm);

private:
  std::vector<QPointer<TFormDesktopAlert>> fItems;
  TJvDesktopAlertPosition fPosition = TJvDesktopAlertPosition::dapBottomRight;
};

// The process-wide stack, created on first use and freed by FinalizeQuillonAlert, at the latest with the
// application.
TJvDesktopAlertStack& DefaultAlertStack();

// The panel's show and hide animation, driven by a timer of its own.
class TJvCustomDesktopAlertStyleHandler : public TJvDesktopAlertStyleHandler {
public:
  explicit TJvCustomDesktopAlertStyleHandler(TFormDesktopAlert* OwnerForm);
  ~TJvCustomDesktopAlertStyleHandler() override;

  uint32_t StartInterval() const { return fStartInterval; }
  virtual void SetStartInterval(uint32_t Value) { fStartInterval = Value; }
  // 0 becomes 1.
  uint32_t StartSteps() const { return fStartSteps; }
  virtual void SetStartSteps(uint32_t Value) { fStartSteps = Value == 0 ? 1 : Value; }
  uint32_t EndInterval() const { return fEndInterval; }
  virtual void SetEndInterval(uint32_t Value) { fEndInterval = Value; }
  // 0 becomes 1.
  uint32_t EndSteps() const { return fEndSteps; }
  virtual void SetEndSteps(uint32_t Value) { fEndSteps = Value == 0 ? 1 : Value; }
  // 0 keeps the panel until it is closed.
  uint32_t DisplayDuration() const override { return fDisplayDuration; }
  void SetDisplayDuration(uint32_t Value) override { fDisplayDuration = Value; }
  TFormDesktopAlert* OwnerForm() const { return fOwnerForm; }
  void SetOwnerForm(TFormDesktopAlert* Value) { fOwnerForm = Value; }
  uint32_t CurrentStep() const { return fCurrentStep; }
  // True while the animation timer runs.
  bool Active() const { return fTimer->isActive(); }
  int TimerInterval() const { return fTimer->interval(); }
  TJvStyleHandlerStatus Status() const { return fStatus; }

  // The timer's handlers.
  virtual void StartStep();
  virtual void EndStep();
  virtual void DisplayElapsed();
  virtual void BeginShow();
  virtual void CompleteShow() {}
  virtual void BeginHide() {}
  virtual void CompleteHide();
  virtual void DoStartAnimation();
  virtual void DoEndAnimation();
  virtual void DoDisplay();
  // Unless showing or on display: the timer stops and the window is fully shown again.
  virtual void AbortAnimation() = 0;

protected:
  using TStepHandler = void (TJvCustomDesktopAlertStyleHandler::*)();
  void StartTimer(TStepHandler Handler, uint32_t Interval);
  void StopTimer() { fTimer->stop(); }
  bool MayAbort() const {
    return fStatus != TJvStyleHandlerStatus::hsStartAnim && fStatus != TJvStyleHandlerStatus::hsDisplay;
  }

private:
  std::unique_ptr<QTimer> fTimer;
  TStepHandler fHandler = nullptr;
  TFormDesktopAlert* fOwnerForm;
  uint32_t fStartSteps = 10;
  uint32_t fEndSteps = 10;
  uint32_t fEndInterval = 50;
  uint32_t fStartInterval = 25;
  uint32_t fDisplayDuration = 1400;
  uint32_t fCurrentStep = 0;
  TJvStyleHandlerStatus fStatus = TJvStyleHandlerStatus::hsIdle;
};

// Fades the window in and out through its opacity (without a compositor it simply shows and hides).
class TJvFadeAlertStyleHandler : public TJvCustomDesktopAlertStyleHandler {
public:
  using TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler;

  uint8_t MinAlphaBlendValue() const { return fMinAlphaBlendValue; }
  void SetMinAlphaBlendValue(uint8_t Value) { fMinAlphaBlendValue = Value; }
  uint8_t MaxAlphaBlendValue() const { return fMaxAlphaBlendValue; }
  void SetMaxAlphaBlendValue(uint8_t Value) { fMaxAlphaBlendValue = Value; }
  uint8_t CurrentAlphaBlendValue() const { return fCurrentAlphaBlendValue; }

  void StartStep() override;
  void EndStep() override;
  void BeginShow() override;
  void CompleteShow() override { SetAlphaBlendValue(fMaxAlphaBlendValue); }
  void BeginHide() override { SetAlphaBlendValue(fMaxAlphaBlendValue); }
  void CompleteHide() override;
  void AbortAnimation() override;

private:
  void SetAlphaBlendValue(uint8_t Value);

  uint8_t fMinAlphaBlendValue = 0;
  uint8_t fCurrentAlphaBlendValue = 255;
  uint8_t fMaxAlphaBlendValue = 255;
};

// Grows the window out of its centre and shrinks it back through its mask.
class TJvCenterGrowAlertStyleHandler : public TJvCustomDesktopAlertStyleHandler {
public:
  using TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler;

  // Clamped to 0..100.
  double MaxGrowthPercentage() const { return fMaxGrowthPercentage; }
  void SetMaxGrowthPercentage(double Value);
  double MinGrowthPercentage() const { return fMinGrowthPercentage; }
  void SetMinGrowthPercentage(double Value);

  void StartStep() override;
  void EndStep() override;
  void BeginShow() override;
  void CompleteShow() override { SetGrowth(fMaxGrowthPercentage); }
  void BeginHide() override { SetGrowth(fMaxGrowthPercentage); }
  void CompleteHide() override;
  void AbortAnimation() override;

private:
  void SetGrowth(double Percentage);

  double fMaxGrowthPercentage = 100;
  double fMinGrowthPercentage = 0;
};

// The controller's base: the settings, the style handler and the window.
class TJvCustomDesktopAlert : public QObject, public TJvDesktopAlert {
  Q_OBJECT
public:
  explicit TJvCustomDesktopAlert(QObject* AOwner = nullptr);
  ~TJvCustomDesktopAlert() override;

  // nullptr while the process-wide default stack is in use.
  TJvDesktopAlertStack* AlertStack() const { return fAlertStack; }
  void SetAlertStack(TJvDesktopAlertStack* Value);
  TJvDesktopAlertStack& Stack() const;
  TJvDesktopAlertColors& Colors() { return fColors; }
  void SetColors(const TJvDesktopAlertColors& Value) { fColors.Assign(Value); }
  TDesktopAlertLocation& Location() override { return fLocation; }
  TJvDesktopAlertOptions Options() const override { return fOptions; }
  void SetOptions(TJvDesktopAlertOptions Value) override;
  bool AutoFocus() const { return fAutoFocus; }
  void SetAutoFocus(bool Value) { fAutoFocus = Value; }
  // The controller frees itself and its window once the window closed; only for a controller nothing owns.
  bool AutoFree() const { return fAutoFree; }
  void SetAutoFree(bool Value) { fAutoFree = Value; }
  TJvAlertStyle AlertStyle() const { return fAlertStyle; }
  void SetAlertStyle(TJvAlertStyle Value);
  TJvCustomDesktopAlertStyleHandler& StyleHandler() override { return *fStyleHandler; }
  TFormDesktopAlert& Form() override { return *fDesktopForm; }
  // The application's main window, for the main-window positions; not owned.
  QWidget* MainForm() const { return fMainForm; }
  void SetMainForm(QWidget* Value) { fMainForm = Value; }

  // Lays out, places and shows the panel; always true.
  bool Execute() override;
  bool Showing() const override;
  // Sizes and places the window again from Location; true.
  bool UpdatePosition() override;
  // Nothing while the panel is hidden; otherwise at once or through the hiding animation.
  void Close(bool Immediate);

protected:
  void CreateStyleHandler();
  void PlaceWindow();
  void LocationChanged();
  bool fDestroying = false;
  std::unique_ptr<TFormDesktopAlert> fDesktopForm;

private:
  QPointer<TJvDesktopAlertStack> fAlertStack;
  TJvDesktopAlertColors fColors;
  TDesktopAlertLocation fLocation;
  TJvDesktopAlertOptions fOptions;
  bool fAutoFocus = false;
  bool fAutoFree = false;
  TJvAlertStyle fAlertStyle = TJvAlertStyle::asFade;
  std::unique_ptr<TJvCustomDesktopAlertStyleHandler> fStyleHandler;
  QPointer<QWidget> fMainForm;
};

// The program's panel controller.
class TDesktopAlert : public TJvCustomDesktopAlert {
  Q_OBJECT
public:
  explicit TDesktopAlert(QObject* AOwner = nullptr);
  ~TDesktopAlert() override;

  TPanelProjectButtons& GetProjects() override { return Form().Projects(); }
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* Value) override { fImages = Value; }
  TJvDesktopAlertButtons& Buttons() { return fButtons; }
  void SetButtons(const TJvDesktopAlertButtons& Value) { fButtons.Assign(Value); }
  // The caption buttons made by the last Execute.
  const std::vector<TJvDesktopAlertButton*>& CaptionButtons() const { return fCaptionButtons; }
  // Not owned.
  void* Data() const { return fData; }
  void SetData(void* Value) { fData = Value; }

  // Properties kept by the window.
  Qt::LayoutDirection BiDiMode() const { return fDesktopForm->layoutDirection(); }
  void SetBiDiMode(Qt::LayoutDirection Value) { fDesktopForm->setLayoutDirection(Value); }
  QString Hint() const { return HintText(fDesktopForm->toolTip()); }
  void SetHint(const QString& Value) { fDesktopForm->setToolTip(PlainHint(Value)); }
  QMenu* PopupMenu() const { return fDesktopForm->PopupCtrl()->PopupMenu(); }
  void SetPopupMenu(QMenu* Value) { fDesktopForm->PopupCtrl()->SetPopupMenu(Value); }
  QString HeaderText() const { return fDesktopForm->HeaderLabel()->text(); }
  QString MessageText() const { return fDesktopForm->TextLabel()->text(); }
  QFont Font() const { return fDesktopForm->TextLabel()->font(); }
  QFont HeaderFont() const { return fDesktopForm->HeaderLabel()->font(); }
  QMenu* DropDownMenu() const { return fDesktopForm->DropDownButton()->DropDownMenu(); }
  // Ignored: the panel has no drop-down button of its own.
  void SetDropDownMenu(QMenu*) {}

  bool Execute() override;

  TAlertNotifyEvent OnClose;
  TAlertNotifyEvent OnMouseEnter;
  TAlertNotifyEvent OnMessageClick;
  TAlertNotifyEvent OnShow;
  TAlertNotifyEvent OnMouseLeave;
  TAlertNotifyEvent OnShown;
  TAlertNotifyEvent OnShowing;

private:
  void WindowClosed();
  // A panel at a custom place keeps where it was dragged, so that laying it out again leaves it there.
  void KeepCustomPlace();
  // A missing or damaged icon library is told once (the program has one panel), after the panel first shows.
  void ReportIconLibraryError();
  void Raise(const TAlertNotifyEvent& event);

  TCustomImageList* fImages = nullptr;
  TJvDesktopAlertButtons fButtons;
  void* fData = nullptr;
  std::vector<TJvDesktopAlertButton*> fCaptionButtons;
  bool fIconErrorReported = false;
};

// The program's panel behind the root object's interface; nullptr for any other.
TDesktopAlert* DesktopAlert(TJvDesktopAlert* Alert);

// Installs the factory through which the root object creates its panel, after the panel module's start-up
// (InitializeQuillonAlertForm). Call once before the root object is first used.
void InstallDesktopPanel();
// Removes the factory and frees the default stack and the module's images; after the root object was freed.
void FinalizeQuillonAlert();
