#pragma once

// What the data model needs of the user interface: the desktop timer panel's controller with its location,
// project buttons and question list, the tray icon, and message boxes. The application implements these
// interfaces and installs its factory at start-up; without a factory the model runs without a panel.

#include "QuillonDrawUnit.h"
#include "base/Flags.h"

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TCustomImageList;

enum class TJvDesktopAlertPosition {
  dapTopLeft,
  dapTopRight,
  dapBottomLeft,
  dapBottomRight,
  dapCustom,
  dapDesktopCenter,
  dapMainFormCenter,
  dapOwnerFormCenter,
  dapActiveFormCenter,
  dapMainFormTopLeft,
  dapMainFormTopRight,
  dapMainFormBottomLeft,
  dapMainFormBottomRight,
  dapOwnerFormTopLeft,
  dapOwnerFormTopRight,
  dapOwnerFormBottomLeft,
  dapOwnerFormBottomRight,
  dapActiveFormTopLeft,
  dapActiveFormTopRight,
  dapActiveFormBottomLeft,
  dapActiveFormBottomRight,
};
static_assert(static_cast<int>(TJvDesktopAlertPosition::dapCustom) == 4);
static_assert(static_cast<int>(TJvDesktopAlertPosition::dapActiveFormBottomRight) == 20);

enum class TJvDesktopAlertOption { daoCanClick, daoCanMove, daoCanMoveAnywhere, daoCanClose };
using TJvDesktopAlertOptions = TSet<TJvDesktopAlertOption>;

// Where the panel window appears. The setters store a changed value and raise the location's change notification.
class TJvDesktopAlertLocation {
public:
  virtual ~TJvDesktopAlertLocation() = default;
  virtual TJvDesktopAlertPosition Position() const = 0;
  virtual void SetPosition(TJvDesktopAlertPosition Value) = 0;
  virtual int32_t Left() const = 0;
  virtual void SetLeft(int32_t Value) = 0;
  virtual int32_t Top() const = 0;
  virtual void SetTop(int32_t Value) = 0;
  virtual bool AlwaysResetPosition() const = 0;
  virtual void SetAlwaysResetPosition(bool Value) = 0;
};

// The panel's show and hide animation; a display duration of 0 keeps the panel open.
class TJvDesktopAlertStyleHandler {
public:
  virtual ~TJvDesktopAlertStyleHandler() = default;
  virtual uint32_t DisplayDuration() const = 0;
  virtual void SetDisplayDuration(uint32_t Value) = 0;
};

// One project button of the panel.
class TProjectButton {
public:
  virtual ~TProjectButton() = default;
  virtual TProjectData* Data() const = 0;
  virtual void FullRefresh() = 0;
};

class TProjectQuestion {
public:
  virtual ~TProjectQuestion() = default;
};

// Answer of a question: Confirmed is true for Yes; a countdown that runs out answers No.
using TQuestionEvent =
    std::function<void(TProjectQuestion* Sender, void*& Data, int32_t DataType, bool Confirmed)>;

class TProjectQuestionList {
public:
  virtual ~TProjectQuestionList() = default;
  // nullptr when a question of the same DataType is already shown; TimeOut in seconds, 0 = no countdown.
  virtual TProjectQuestion* Add(const QString& Header, const QString& Text, void* Data, int32_t DataType,
                                TQuestionEvent Event, int32_t TimeOut) = 0;
};

// The panel's list of project buttons (owns the buttons).
class TProjectButtons {
public:
  virtual ~TProjectButtons() = default;
  virtual void Clear() = 0;
  virtual TProjectButton* Add(TProjectData* Data) = 0;
  virtual int32_t Count() const = 0;
  virtual TProjectButton* GetButton(int32_t idx) const = 0;
  virtual void ReAlign() = 0;
  // Removes and frees every button of that project.
  virtual void RemoveProject(TProjectData* aProject) = 0;
  virtual TProjectTotals* Totals() const = 0;
  virtual void SetTotals(TProjectTotals* Value) = 0;
  virtual TProjectQuestionList& Questions() = 0;
  virtual QPoint TimeWindowPosition() const = 0;
  virtual void SetTimeWindowPosition(QPoint Value) = 0;
};

// The panel window.
class TJvFormDesktopAlert {
public:
  virtual ~TJvFormDesktopAlert() = default;
  virtual TCustomImageList* IconImageList() const = 0;
  virtual void SetIconImageList(TCustomImageList* Value) = 0;
  virtual int32_t IconImageIndex() const = 0;
  virtual void SetIconImageIndex(int32_t Value) = 0;
  virtual void RefreshHeader() = 0;
  virtual TProjectButtons& Projects() = 0;
  virtual int32_t Left() const = 0;
  virtual int32_t Top() const = 0;
};

// The controller of the desktop timer panel.
class TJvDesktopAlert {
public:
  virtual ~TJvDesktopAlert() = default;
  virtual TJvDesktopAlertOptions Options() const = 0;
  // Without daoCanMove, daoCanMoveAnywhere is removed as well.
  virtual void SetOptions(TJvDesktopAlertOptions Value) = 0;
  virtual TJvDesktopAlertLocation& Location() = 0;
  virtual TJvDesktopAlertStyleHandler& StyleHandler() = 0;
  virtual TJvFormDesktopAlert& Form() = 0;
  virtual TProjectButtons& GetProjects() = 0;
  virtual void SetImages(TCustomImageList* Value) = 0;
  virtual bool Execute() = 0;
  virtual bool Showing() const = 0;
  virtual bool UpdatePosition() = 0;
};

// The application's tray icon as the model sees it: its animation frame and the event after each frame.
class TTrayIcon {
public:
  virtual ~TTrayIcon() = default;
  virtual TCustomImageList* Icons() const = 0;
  virtual int32_t IconIndex() const = 0;
  std::function<void()> OnAnimate;
};

using TDesktopAlertFactory = std::function<std::unique_ptr<TJvDesktopAlert>()>;
// Installed by the application before the root object is first used; an empty function removes it.
void SetDesktopAlertFactory(TDesktopAlertFactory factory);
// A new panel controller, or nullptr when no factory is installed.
std::unique_ptr<TJvDesktopAlert> CreateDesktopAlert();

// The font type with which the panel paints its texts (set by the root object's Execute).
extern TQUilFontType AlertFontType;

using TShowMessageFunction = std::function<void(const QString& Text)>;
void SetShowMessageFunction(TShowMessageFunction function);
// An information message box; nothing is shown while no function is installed.
void ShowMessage(const QString& Text);
