#pragma once

#include "controls/QuickHelpBalloon.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// The first-run help tour: balloons that point at controls or at header cells of tables, registered by the
// windows in named groups ("Popup", "Project", "ProjectGrid", "Report"). A window asks the tour to show its group
// after a delay; the tour shows the group's first item not seen yet, with "<< Prev", "Next >>", the item's own
// links and a close button. Seen items and the tour's switch live in the data file's node "IntroHints" (items by
// title). One tour per process (QuickHelpIntro()). GUI thread only.

class TFloatGrid;
class TQuickHelpIntro;
class TTreeFilerNode;

enum class TQuickHelpIntroItemStatus { qsNone, qsActivated };

// The balloon the tour shows; the tour's handlers are called by it.
class TQuickHelpIntroBalloon {
public:
  virtual ~TQuickHelpIntroBalloon() = default;
  // Form: the anchor's top-level window; Point in its coordinates.
  virtual void Show(QWidget* Form, QPoint Point, const QString& Title, const QString& Text, const QStringList& Links,
                    TJvBalloonPosition Stem) = 0;
  // Hides it, raising the tour's BalloonClosed.
  virtual void Cancel() = 0;
  // Hides it without raising anything.
  virtual void Detach() = 0;
};

class TQuickHelpIntroItem {
public:
  TQuickHelpIntroItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                      TJvBalloonPosition aStemLocation);
  virtual ~TQuickHelpIntroItem() = default;

  const QString& Title() const { return fTitle; }
  const QString& Text() const { return fText; }
  TQuickHelpIntroItemStatus Status() const { return fStatus; }
  void SetStatus(TQuickHelpIntroItemStatus Value) { fStatus = Value; }
  const QString& Group() const { return fGroup; }
  TJvBalloonPosition StemLocation() const { return fStemLocation; }
  const QStringList& Links() const { return fLinks; }
  void SetLinks(const QStringList& Value) { fLinks = Value; }
  // A click on one of the item's own links (LinkIndex from 0; the navigation links are -2 and -1).
  std::function<void(TQuickHelpIntroItem* Sender, int LinkIndex, bool& CloseHint)> OnHintQuery;

  // Shows the balloon at a point of the screen, on the anchor's top-level window.
  virtual void ShowAt(QWidget* AnchorForm, QPoint ScreenPoint);
  // Shows the item when its anchor shows; otherwise it stays unseen.
  virtual void Activate() = 0;
  // The anchor can be seen: its window and control are visible, and the point the balloon's stem touches lies
  // within the control's part that its parents leave uncovered and on a screen's work area.
  virtual bool AnchorShowing() const = 0;

protected:
  friend class TQuickHelpIntro;
  TQuickHelpIntro* fIntro = nullptr;

private:
  QString fTitle;
  QString fText;
  TQuickHelpIntroItemStatus fStatus = TQuickHelpIntroItemStatus::qsNone;
  QString fGroup;
  TJvBalloonPosition fStemLocation;
  QStringList fLinks;
};

// An item pointing at a control: an offset above 0 counts from the left or top, below 0 from the right or
// bottom, 0 means the centre.
class TQuickHelpIntroControlItem : public TQuickHelpIntroItem {
public:
  TQuickHelpIntroControlItem(const QString& aGroup, const QString& aTitle, const QString& aText, QWidget* aControl,
                             TJvBalloonPosition aStemLocation, int aOffsetX, int aOffsetY);
  QWidget* Control() const { return fControl; }
  int OffsetX() const { return fOffsetX; }
  int OffsetY() const { return fOffsetY; }
  // The anchor in control coordinates.
  QPoint AnchorPoint() const;
  void Activate() override;
  bool AnchorShowing() const override;

private:
  QPointer<QWidget> fControl;
  int fOffsetX, fOffsetY;
};

// An item pointing at the header cell of a table's column (or row) by value name; an unknown name skips it.
class TQuickHelpIntroFloatGridItem : public TQuickHelpIntroItem {
public:
  TQuickHelpIntroFloatGridItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                               TFloatGrid* aFloatGrid, const QString& aValueName, TJvBalloonPosition aStemLocation);
  TFloatGrid* FloatGrid() const { return fGridAlive ? fFloatGrid : nullptr; }
  const QString& ValueName() const { return fValueName; }
  void Activate() override;
  // The grid shows (an unknown value name has no header cell, and still counts as showing).
  bool AnchorShowing() const override;

private:
  TFloatGrid* fFloatGrid;
  QPointer<QWidget> fGridAlive;  // the grid, while it exists
  QString fValueName;
};

class TQuickHelpIntro {
public:
  using TBalloonFactory = std::function<std::unique_ptr<TQuickHelpIntroBalloon>(TQuickHelpIntro& Intro)>;

  TQuickHelpIntro();
  ~TQuickHelpIntro();

  // The tour owns the items.
  TQuickHelpIntroItem* Add(std::unique_ptr<TQuickHelpIntroItem> Item);
  const std::vector<std::unique_ptr<TQuickHelpIntroItem>>& Items() const { return fItems; }
  TQuickHelpIntroItem* Find(const QString& Title) const;
  // Removes the items anchored at the widgets of a window that goes away.
  void RemoveItemsOf(const QWidget* Window);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool Value) { fEnabled = Value; }
  const TCustomImageList* Images() const { return fImages; }
  void SetImages(const TCustomImageList* Value) { fImages = Value; }
  int DefaultImageIndex() const { return fDefaultImageIndex; }
  void SetDefaultImageIndex(int Value) { fDefaultImageIndex = Value; }
  // The balloons the tour makes (the program's balloon hint unless replaced).
  void SetBalloonFactory(TBalloonFactory Factory);

  // Schedules the group's next item after Delay ms. A balloon of another group whose anchor still shows stays on
  // screen, and the caller's group waits for its next Execute; any other balloon closes.
  void Execute(const QString& Group, int Delay);
  void CancelHints();
  void Reset();
  void ReadFromFiler(TTreeFilerNode& Filer);
  void WriteToFiler(TTreeFilerNode& Filer) const;

  // The delay timer's tick: the scheduled item is activated.
  void TimerFired();
  QTimer& Timer() { return fTimer; }
  TQuickHelpIntroItem* ScheduledItem() const { return fActivateItem; }
  bool GroupHandled(const QString& Group) const;
  TQuickHelpIntroBalloon* Balloon() const { return fBalloon.get(); }
  TQuickHelpIntroItem* BalloonItem() const { return fBalloonItem; }

  // The balloon's events for the item it shows.
  void BalloonCloseBtnClick();
  void BalloonClick();
  void BalloonTimeOut();
  void BalloonLinkClick(int LinkIndex, bool& CloseHint);
  void BalloonClosed();

private:
  friend class TQuickHelpIntroItem;
  void Show(TQuickHelpIntroItem* Item, QWidget* Form, QPoint Point);
  void Schedule(TQuickHelpIntroItem* Item, int Delay);
  void ReleaseBalloon();
  void MarkSeen(TQuickHelpIntroItem* Item);

  std::vector<std::unique_ptr<TQuickHelpIntroItem>> fItems;
  QStringList fHandledGroups;  // compared without regard to case
  QTimer fTimer;
  TQuickHelpIntroItem* fActivateItem = nullptr;
  QString fActiveGroup;
  bool fActivatePrevious = false;
  bool fEnabled = true;
  const TCustomImageList* fImages = nullptr;
  int fDefaultImageIndex = -1;
  std::unique_ptr<TQuickHelpIntroBalloon> fBalloon;
  TQuickHelpIntroItem* fBalloonItem = nullptr;
  TBalloonFactory fBalloonFactory;
};

// The process-wide tour, made at first use; FinalizeQuickHelpIntro frees it, at the latest when the application
// object starts to end.
TQuickHelpIntro& QuickHelpIntro();
void FinalizeQuickHelpIntro();
