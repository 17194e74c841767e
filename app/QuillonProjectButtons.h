#pragma once

// The body of the desktop timer panel: one button per project on which timers start and stop, the running
// project's description edit and task button, the project menu, and the yes/no questions above the buttons
// with their countdown. The buttons and questions serve the model's panel interfaces.

#include "controls/AeroPanel.h"
#include "model/QuillonUIServices.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TFormDesktopAlert;
class TPanelProjectButtons;
class TPanelQuestionList;

// The DataType of the panel's close question; the root object's wake-up question has 1.
inline constexpr int32_t CloseQuestionDataType = 1000;

// One yes/no question on the panel, with an optional countdown that answers No when it runs out.
class TPanelQuestion : public TAeroPanel, public TProjectQuestion {
  Q_OBJECT
public:
  TPanelQuestion(TPanelQuestionList* Questions, QWidget* Parent);
  ~TPanelQuestion() override;

  QString HeaderText() const { return fHeaderLabel->text(); }
  void SetHeaderText(const QString& Value) { fHeaderLabel->setText(Value); }
  QString CaptionText() const { return fCaptionLabel->text(); }
  void SetCaptionText(const QString& Value);
  // Handed to OnResponse; the question does not own it.
  void* Data() const { return fData; }
  void SetData(void* Value) { fData = Value; }
  int32_t DataType() const { return fDataType; }
  void SetDataType(int32_t Value) { fDataType = Value; }
  // Remaining seconds; setting a value above 0 starts the countdown.
  int32_t TimeOut() const { return fTimeOut; }
  void SetTimeOut(int32_t Value);
  TQuestionEvent OnResponse;

  // The height the caption needs at the width it is given, with the header and the buttons. A header longer
  // than its width wraps, and the caption moves down by the lines it adds.
  int ContentHeight() const;
  // One second of the countdown: shows the remaining seconds and answers No once they run out.
  void TimerTick();
  // OnResponse, then the question leaves its list; it is freed only after this call returned.
  void Answer(bool Confirmed);
  bool Answering() const { return fAnswering; }
  // Its list is being freed: the question stays alone until it is freed.
  void DetachFromList() { fQuestions = nullptr; }

  QLabel* HeaderLabel() const { return fHeaderLabel; }
  QLabel* CaptionLabel() const { return fCaptionLabel; }
  QLabel* TimeLabel() const { return fTimeLabel; }
  TAeroButton* YesButton() const { return fYes; }
  TAeroButton* NoButton() const { return fNo; }
  const QTimer& Timer() const { return fTimer; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceControls();
  // The height of the label's text on one line, or word-wrapped into the width it has on the panel (0 for no
  // text).
  int TextHeight(const QLabel& label, bool wrapped) const;
  int HeaderExtraHeight() const;

  TPanelQuestionList* fQuestions;
  QLabel* fHeaderLabel;
  QLabel* fCaptionLabel;
  QLabel* fTimeLabel;
  TAeroButton* fYes;
  TAeroButton* fNo;
  void* fData = nullptr;
  int32_t fDataType = 0;
  int32_t fTimeOut = 0;
  QTimer fTimer;
  bool fAnswering = false;
};

// The questions of the panel, at most one per DataType; owns them.
class TPanelQuestionList : public TProjectQuestionList {
public:
  explicit TPanelQuestionList(TPanelProjectButtons* ProjectButtons) : fProjectButtons(ProjectButtons) {}
  ~TPanelQuestionList() override;
  TPanelQuestionList(const TPanelQuestionList&) = delete;
  TPanelQuestionList& operator=(const TPanelQuestionList&) = delete;

  TPanelQuestion* Add(const QString& Header, const QString& Text, void* Data, int32_t DataType, TQuestionEvent Event,
                      int32_t TimeOut) override;
  int Count() const { return static_cast<int>(fItems.size()); }
  // Raises EListError outside the list.
  TPanelQuestion* GetQuestion(int idx) const;
  // Takes the question out of the list, frees it after the current event and lays the panel out again.
  void RemoveQuestion(TPanelQuestion* Question);

private:
  TPanelProjectButtons* fProjectButtons;
  std::vector<std::unique_ptr<TPanelQuestion>> fItems;
};

// The button of one project: paints the project entry and starts or stops its timer.
class TPanelProjectButton : public TAeroButton, public TProjectButton {
  Q_OBJECT
public:
  TPanelProjectButton(TProjectData* Data, TPanelProjectButtons* Projects);

  TProjectData* Data() const override { return fData; }
  void FullRefresh() override { TAeroButton::FullRefresh(); }
  // The list's count when the button was added.
  int32_t index() const { return fIndex; }
  void SetIndex(int32_t Value) { fIndex = Value; }
  // The project menu; not owned.
  QMenu* PopupMenu() const { return fPopupMenu; }
  void SetPopupMenu(QMenu* Value) { fPopupMenu = Value; }

  std::function<void(TPanelProjectButton* Sender)> OnPausePlayClick;

  void DrawContent(QImage& bitmap, bool& defaultDrawing) override;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  int32_t fIndex = 0;
  TProjectData* fData;
  TPanelProjectButtons* fProjects;
  QPointer<QMenu> fPopupMenu;
};

// The panel's project buttons (owned), the running project's description edit and task button with its menu,
// the project menu and the questions; lays them out on the panel window.
class TPanelProjectButtons : public TProjectButtons {
public:
  TPanelProjectButtons();
  ~TPanelProjectButtons() override;
  TPanelProjectButtons(const TPanelProjectButtons&) = delete;
  TPanelProjectButtons& operator=(const TPanelProjectButtons&) = delete;

  // Frees every button (after the current event).
  void Clear() override;
  // A button for the entry, pressed when its project runs; not laid out until ReAlign.
  TPanelProjectButton* Add(TProjectData* Data) override;
  int32_t Count() const override { return static_cast<int32_t>(fButtons.size()); }
  // Raises EListError outside the list.
  TPanelProjectButton* GetButton(int32_t idx) const override;
  void ReAlign() override;
  void RemoveProject(TProjectData* aProject) override;
  TProjectTotals* Totals() const override { return fTotals; }
  void SetTotals(TProjectTotals* Value) override { fTotals = Value; }
  TPanelQuestionList& Questions() override { return *fQuestions; }
  QPoint TimeWindowPosition() const override { return fTimeWindowPosition; }
  void SetTimeWindowPosition(QPoint Value) override { fTimeWindowPosition = Value; }

  TPanelProjectButton* GetButtonByData(const TProjectData* Data) const;
  TPanelProjectButton* GetButtonByID(int32_t ID) const;
  void CancelStart() { ReAlign(); }
  TFormDesktopAlert* Parent() const { return fParent; }
  // The window becomes the parent of the description edit and the task button (both hidden).
  void SetParent(TFormDesktopAlert* Value);
  // The entry of the first button whose project runs; nullptr when none runs.
  TProjectData* ActiveProject() const;
  TQUilLayout Layout() const { return fLayout; }
  void SetLayout(TQUilLayout Value);
  QPoint UserPopupPosition() const { return fUserPopupPosition; }
  void SetUserPopupPosition(QPoint Value) { fUserPopupPosition = Value; }
  QPoint ActivityWindowPosition() const { return fActivityWindowPosition; }
  void SetActivityWindowPosition(QPoint Value) { fActivityWindowPosition = Value; }
  QMenu& ProjectMenu() const { return *fProjectMenu; }
  QMenu* TaskPopupMenu() const { return fTaskPopupMenu.get(); }
  QLineEdit& InfoEdit() const { return *fInfoEdit; }
  QAction& InfoEditButton() const { return *fInfoEditButton; }
  TAeroButton& TaskButton() const { return *fbtnTask; }

  // Start/stop from a button's play area: stops the running project and starts the clicked one unless it ran.
  void PausePlayClick(TPanelProjectButton* Sender);
  // The project menu's button (the entry its commands act on); set when the menu opens.
  TPanelProjectButton* PopupButton() const { return fPopupButton; }
  void SetPopupButton(TPanelProjectButton* Value) { fPopupButton = Value; }
  // Opens the project menu of the button at the corner of its menu area that faces away from the screen edge.
  void PopupProjectMenu(TPanelProjectButton* Button);
  // A command of the project menu by its Tag (1 to 5) for the popup button's entry.
  void ProjectMenuClick(int Tag);
  // Confirms the description: the running entry's Text takes the edit's text.
  void ConfirmInfoEdit();
  // The description edit was clicked: it shows its confirm button and takes the keyboard.
  void ActivateInfoEdit();

private:
  void UpdateTaskMenu(TProjectData* Running);
  void TaskMenuClick(const QString& Task);
  void SetTaskCaption(const QString& Task);
  void PopupTaskMenu();
  void ResetInfoEdit();
  TJvDesktopAlertPosition PanelPosition() const;

  TFormDesktopAlert* fParent = nullptr;
  std::unique_ptr<QLineEdit> fInfoEdit;
  QAction* fInfoEditButton;
  std::unique_ptr<TAeroButton> fbtnTask;
  std::unique_ptr<QMenu> fTaskPopupMenu;
  TProjectTotals* fTotals = nullptr;
  TQUilLayout fLayout = TQUilLayout::qllDefault;
  QPoint fUserPopupPosition{-1, -1};
  std::unique_ptr<TPanelQuestionList> fQuestions;
  std::unique_ptr<QMenu> fProjectMenu;
  QPoint fTimeWindowPosition{-1, -1};
  QPoint fActivityWindowPosition{-1, -1};
  std::vector<std::unique_ptr<TPanelProjectButton>> fButtons;
  QPointer<TPanelProjectButton> fPopupButton;
};
