/*
 * Supplies recording fakes for a desktop alert panel and a GoogleTest fixture that the model tests
 * derive from. SetUp installs factories so the code under test gets a FakeDesktopAlert and a
 * FakeCloud built from the fixture's CloudLog. It also routes the now function to a settable clock
 * and makes UTC the local zone. TearDown finalizes the unit and then clears every hook SetUp
 * installed. The fakes keep plain public fields and counters, so a test reads back what the code
 * under test set or called. The alert owns the form, the form owns the buttons and the buttons own
 * the questions, and Panel() and Buttons() walk that chain from the root object's DA().
 */
#pragma once

// Recording fakes of the panel, and a fixture that pins the clock, answers cloud calls with the recording fake
// of support/FakeCloud.h and gives every test a fresh root object.

#include "support/FakeCloud.h"
#include "model/QuillonUnit.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <memory>
#include <vector>

class FakeLocation : public TJvDesktopAlertLocation {
public:
  TJvDesktopAlertPosition Position() const override { return position; }
  void SetPosition(TJvDesktopAlertPosition Value) override {
    position = Value;
    // Every call is counted, even one that writes an unchanged value, so a test can tell whether
    // the code touched the position at all.
    ++positionSets;
  }
  int32_t Left() const override { return left; }
  void SetLeft(int32_t Value) override { left = Value; }
  int32_t Top() const override { return top; }
  void SetTop(int32_t Value) override { top = Value; }
  bool AlwaysResetPosition() const override { return alwaysReset; }
  void SetAlwaysResetPosition(bool Value) override { alwaysReset = Value; }

  TJvDesktopAlertPosition position = TJvDesktopAlertPosition::dapBottomRight;
  int32_t left = 0;
  int32_t top = 0;
  bool alwaysReset = true;
  int positionSets = 0;
};

class FakeStyle : public TJvDesktopAlertStyleHandler {
public:
  uint32_t DisplayDuration() const override { return duration; }
  void SetDisplayDuration(uint32_t Value) override { duration = Value; }
  uint32_t duration = 1400;
};

class FakeButton : public TProjectButton {
public:
  explicit FakeButton(TProjectData* d) : data(d) {}
  TProjectData* Data() const override { return data; }
  // Only counts the refresh; nothing is redrawn.
  void FullRefresh() override { ++refreshes; }
  TProjectData* data;
  int refreshes = 0;
};

// Questions as the panel keeps them: one open question per data type; answering removes it.
class FakeQuestions : public TProjectQuestionList {
public:
  struct Question : TProjectQuestion {
    void* data = nullptr;
    int32_t dataType = 0;
    TQuestionEvent event;
    int32_t timeOut = 0;
  };

  TProjectQuestion* Add(const QString& Header, const QString& Text, void* Data, int32_t DataType,
                        TQuestionEvent Event, int32_t TimeOut) override {
    // A second question for a data type that is still open is refused: Add returns nullptr and
    // leaves asked untouched.
    for (const auto& q : open)
      if (q->dataType == DataType)
        return nullptr;
    // Each accepted question is kept as "Header|Text", in order, so a test compares it with a
    // single string.
    asked << Header + u'|' + Text;
    auto q = std::make_unique<Question>();
    q->data = Data;
    q->dataType = DataType;
    q->event = std::move(Event);
    q->timeOut = TimeOut;
    open.push_back(std::move(q));
    return open.back().get();
  }

  // Answers the oldest open question (Yes when confirmed) and removes it.
  void Answer(bool confirmed) {
    // Needs at least one open question.
    std::unique_ptr<Question> q = std::move(open.front());
    // The question leaves the open list before its event runs. The handler therefore already sees
    // its data type free and may Add a new question for it.
    open.erase(open.begin());
    q->event(q.get(), q->data, q->dataType, confirmed);
  }

  QStringList asked;
  std::vector<std::unique_ptr<Question>> open;
};

class FakeButtons : public TProjectButtons {
public:
  void Clear() override { buttons.clear(); }
  TProjectButton* Add(TProjectData* Data) override {
    buttons.push_back(std::make_unique<FakeButton>(Data));
    return buttons.back().get();
  }
  int32_t Count() const override { return static_cast<int32_t>(buttons.size()); }
  // at() throws std::out_of_range for an index outside 0..Count()-1 instead of reading past the
  // end.
  TProjectButton* GetButton(int32_t idx) const override { return buttons.at(static_cast<size_t>(idx)).get(); }
  void ReAlign() override { ++reAligns; }
  void RemoveProject(TProjectData* aProject) override {
    // Walks backwards so that erasing does not shift entries not yet visited. Every button whose
    // data is aProject goes, duplicates included.
    for (size_t i = buttons.size(); i-- > 0;)
      if (buttons[i]->data == aProject)
        buttons.erase(buttons.begin() + static_cast<long>(i));
  }
  TProjectTotals* Totals() const override { return totals; }
  void SetTotals(TProjectTotals* Value) override { totals = Value; }
  TProjectQuestionList& Questions() override { return questions; }
  QPoint TimeWindowPosition() const override { return timeWindow; }
  void SetTimeWindowPosition(QPoint Value) override { timeWindow = Value; }

  // Captions in panel order, for comparing with an expected QStringList.
  QStringList Names() const {
    QStringList names;
    for (const auto& b : buttons)
      names << b->data->GetName();
    return names;
  }

  std::vector<std::unique_ptr<FakeButton>> buttons;
  int reAligns = 0;
  TProjectTotals* totals = nullptr;
  FakeQuestions questions;
  // (-1, -1) until the code stores a position, so a test can tell whether one was stored.
  QPoint timeWindow{-1, -1};
};

class FakeForm : public TJvFormDesktopAlert {
public:
  TCustomImageList* IconImageList() const override { return images; }
  void SetIconImageList(TCustomImageList* Value) override { images = Value; }
  int32_t IconImageIndex() const override { return iconIndex; }
  void SetIconImageIndex(int32_t Value) override { iconIndex = Value; }
  void RefreshHeader() override { ++headerRefreshes; }
  TProjectButtons& Projects() override { return projects; }
  int32_t Left() const override { return left; }
  int32_t Top() const override { return top; }

  int32_t left = 0;
  int32_t top = 0;
  TCustomImageList* images = nullptr;
  int32_t iconIndex = -1;
  int headerRefreshes = 0;
  FakeButtons projects;
};

class FakeDesktopAlert : public TJvDesktopAlert {
public:
  TJvDesktopAlertOptions Options() const override { return options; }
  void SetOptions(TJvDesktopAlertOptions Value) override {
    // Without daoCanMove the daoCanMoveAnywhere option is dropped. For example {daoCanClick,
    // daoCanMoveAnywhere} is stored as {daoCanClick}.
    if (!Value.Contains(TJvDesktopAlertOption::daoCanMove))
      Value.Exclude(TJvDesktopAlertOption::daoCanMoveAnywhere);
    options = Value;
  }
  TJvDesktopAlertLocation& Location() override { return location; }
  TJvDesktopAlertStyleHandler& StyleHandler() override { return style; }
  TJvFormDesktopAlert& Form() override { return form; }
  TProjectButtons& GetProjects() override { return form.projects; }
  void SetImages(TCustomImageList* Value) override { images = Value; }
  // Only marks the panel as showing and counts the call; it always reports success.
  bool Execute() override {
    ++executes;
    showing = true;
    return true;
  }
  bool Showing() const override { return showing; }
  bool UpdatePosition() override {
    ++positionUpdates;
    return true;
  }

  TJvDesktopAlertOptions options{TJvDesktopAlertOption::daoCanClick, TJvDesktopAlertOption::daoCanMove,
                                 TJvDesktopAlertOption::daoCanMoveAnywhere, TJvDesktopAlertOption::daoCanClose};
  FakeLocation location;
  FakeStyle style;
  FakeForm form;
  TCustomImageList* images = nullptr;
  int executes = 0;
  bool showing = false;
  int positionUpdates = 0;
};

class ModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Invariant format settings make numbers and times format alike on every machine.
    FormatSettings() = TFormatSettings::Invariant();
    clock = EncodeDateTime(2026, 3, 10, 9, 0, 0, 0);
    // Code asking for the current time gets clock, which moves only when a test assigns it or
    // calls AdvanceSeconds.
    SetNowFunction([this] { return clock; });
    // Local times are UTC's, whatever the machine's zone: the instants a file keeps are the same everywhere.
    SetLocalZone(QTimeZone::utc());
    SetDesktopAlertFactory([] { return std::make_unique<FakeDesktopAlert>(); });
    SetQuillonCloudFactory([this] { return std::make_unique<FakeCloud>(cloud); });
    // These are globals. Clearing them both here and in TearDown keeps one test's cloud account
    // from leaking into the next.
    CloudUserName.clear();
    CloudAccountAttributes.clear();
  }

  void TearDown() override {
    // The unit is finalized first, and only then is every hook reset to empty, so no installed
    // lambda still refers to this fixture once it is destroyed.
    FinalizeQuillonUnit();
    SetNowFunction({});
    SetLocalZone(QTimeZone());
    SetDesktopAlertFactory({});
    SetQuillonCloudFactory({});
    CloudUserName.clear();
    CloudAccountAttributes.clear();
  }

  TQuillon& Q() { return *GetQuillon(); }
  // The cast holds only because SetUp's factory creates every alert as a FakeDesktopAlert.
  FakeDesktopAlert& Panel() { return *static_cast<FakeDesktopAlert*>(Q().DA()); }
  FakeButtons& Buttons() { return Panel().form.projects; }
  // The seconds are scaled by OneSecond, so AdvanceSeconds(90) moves clock by 90 * OneSecond.
  void AdvanceSeconds(double seconds) { clock += seconds * OneSecond; }

  TQuillonProject* AddProject(const QString& name) {
    TQuillonProject* p = Q().Projects().Add();
    p->SetName(name);
    return p;
  }

  // A stopped activity of a project.
  TQuillonActivity* AddActivity(TQuillonProject* p, TDateTime start, double hours, const QString& task = {},
                                double price = 0) {
    TQuillonActivity* a = p->Activities().Add(true);
    a->SetStartTime(start);
    // The end is derived from the start. With hours = 1.5 the activity ends 1.5 * OneHour after
    // start, and having both times set makes it a stopped activity.
    a->SetEndTime(start + hours * OneHour);
    a->SetTaskName(task);
    a->SetPrice(price);
    return a;
  }

  // Makes a project shared with the given role.
  static void Share(TQuillonProject* p, int32_t dbID, int32_t role) {
    p->SetdbID(dbID);
    p->SetCloudOptions(role);
  }

  TDateTime clock = 0;
  CloudLog cloud;
};
