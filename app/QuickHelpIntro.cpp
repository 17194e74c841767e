/*
 * Runs a guided tour of balloon hints over the program's windows. Items are grouped; Execute picks
 * a group's next unseen item, or the previous seen one after "Prev", and arms a single-shot timer.
 * When it fires, the item checks that its anchor can be seen and calls Show, which creates a
 * balloon through the factory. The balloon's events return to the Balloon* methods, which mark
 * items seen, step with the Prev/Next links or end the group. Seen items persist through the
 * filer, and the single tour is created on first use and destroyed by an application post routine.
 */
#include "QuickHelpIntro.h"

#include "base/ApplicationEnd.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/PlainText.h"
#include "grid/FloatGrid.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>

namespace {

const QString PrevLink = QStringLiteral("<< Prev");
const QString NextLink = QStringLiteral("Next >>");

// A control shows when it and every parent up to its window are visible.
bool Showing(const QWidget* control) {
  return control && control->isVisible() && control->window()->isVisible();
}

// A point of a showing control can be seen: no parent cuts it off (a scrolled area, a window smaller than its
// content) and it lies on a screen's work area.
bool PointShowing(const QWidget* control, QPoint point) {
  // Walks from the control up to its window. At each level the point must lie in that widget's own
  // rectangle before it is mapped to the parent, so a point scrolled out of a viewport fails. The
  // global point must then lie in a screen's available area.
  if (!Showing(control))
    return false;
  const QPoint global = control->mapToGlobal(point);
  for (const QWidget* w = control;; w = w->parentWidget()) {
    if (!w->rect().contains(point))
      return false;
    if (w->isWindow())
      break;
    point = w->mapToParent(point);
  }
  const QScreen* screen = QGuiApplication::screenAt(global);
  return screen && screen->availableGeometry().contains(global);
}

// A positive offset counts from the left or top, 0 means the centre, and a negative offset counts
// back from the right or bottom. With size 80: 10 gives 10, 0 gives 40, −10 gives 70.
int AnchorOffset(int offset, int size) {
  if (offset > 0)
    return offset;
  if (offset == 0)
    return size / 2;
  return size + offset;
}

// The program's balloon hint as the tour's balloon. Its events reach the tour while it is attached; a balloon
// let go of (also from inside one of its own events) only hides and goes later, at the latest with the
// application.
class THintBalloon : public TQuickHelpIntroBalloon {
public:
  // The lambdas share fAttached with the balloon, so a hint that outlives this object, or fires
  // after Detach, no longer calls the tour. The hint is also registered to go with the
  // application.
  explicit THintBalloon(TQuickHelpIntro& intro) : fIntro(intro) {
    fHint = new TQuickHelpBalloonHint;
    DeleteWithApplication(fHint);
    TQuickHelpIntro* tour = &intro;
    const std::shared_ptr<bool> attached = fAttached;
    fHint->OnCloseBtnClick = [tour, attached](TQuickHelpBalloonHint*, bool&) {
      if (*attached)
        tour->BalloonCloseBtnClick();
    };
    fHint->OnBalloonClick = [tour, attached](TQuickHelpBalloonHint*) {
      if (*attached)
        tour->BalloonClick();
    };
    fHint->OnHintTimeOut = [tour, attached](TQuickHelpBalloonHint*) {
      if (*attached)
        tour->BalloonTimeOut();
    };
    fHint->OnHintBtnClick = [tour, attached](TQuickHelpBalloonHint*, int index, bool& close) {
      if (*attached)
        tour->BalloonLinkClick(index, close);
    };
    fHint->OnClose = [tour, attached](TQuickHelpBalloonHint*) {
      if (*attached)
        tour->BalloonClosed();
    };
    fHint->SetImages(intro.Images());
    fHint->SetDefaultImageIndex(intro.DefaultImageIndex());
  }
  // Detaching first keeps events raised while the hint is cancelled or deleted away from the tour.
  ~THintBalloon() override {
    Detach();
    if (fHint)
      fHint->deleteLater();
  }
  void Show(QWidget* Form, QPoint Point, const QString& Title, const QString& Text, const QStringList& Links,
            TJvBalloonPosition Stem) override {
    fHint->SetLinks(Links);
    fHint->SetOptions({TJvBalloonOption::boShowCloseBtn, TJvBalloonOption::boCustomAnimation});
    fHint->SetCustomAnimationStyle(TJvAnimationStyle::atBlend);
    fHint->SetCustomAnimationTime(250);
    fHint->SetDefaultBalloonPosition(Stem);
    // Point is in Form's coordinates; the tour's default image is used as the custom icon.
    fHint->ActivateHintPos(Form, Point, Title, Text, -1, TJvIconKind::ikCustom, fIntro.DefaultImageIndex());
  }
  void Cancel() override {
    if (fHint)
      fHint->CancelHint();
  }
  // This clears the shared flag before cancelling, so the close event the cancel raises is
  // ignored.
  void Detach() override {
    *fAttached = false;
    if (fHint && fHint->Active())
      fHint->CancelHint();
  }

private:
  TQuickHelpIntro& fIntro;
  // Becomes null if the hint is deleted elsewhere, for instance with the application, so later
  // calls skip it.
  QPointer<TQuickHelpBalloonHint> fHint;
  std::shared_ptr<bool> fAttached = std::make_shared<bool>(true);
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Items

TQuickHelpIntroItem::TQuickHelpIntroItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                                         TJvBalloonPosition aStemLocation)
    : fTitle(aTitle), fText(aText), fGroup(aGroup), fStemLocation(aStemLocation) {}

// Converts the screen point into the anchor form's coordinates. An item not yet added to a tour
// shows nothing.
void TQuickHelpIntroItem::ShowAt(QWidget* AnchorForm, QPoint ScreenPoint) {
  if (fIntro)
    fIntro->Show(this, AnchorForm, AnchorForm->mapFromGlobal(ScreenPoint));
}

TQuickHelpIntroControlItem::TQuickHelpIntroControlItem(const QString& aGroup, const QString& aTitle,
                                                       const QString& aText, QWidget* aControl,
                                                       TJvBalloonPosition aStemLocation, int aOffsetX, int aOffsetY)
    : TQuickHelpIntroItem(aGroup, aTitle, aText, aStemLocation),
      fControl(aControl),
      fOffsetX(aOffsetX),
      fOffsetY(aOffsetY) {
  // An existing tooltip is kept; otherwise the item's text and title become the control's hint.
  if (aControl && aControl->toolTip().isEmpty())
    aControl->setToolTip(PlainHint(aText + u'~' + aTitle));
}

QPoint TQuickHelpIntroControlItem::AnchorPoint() const {
  if (!fControl)
    return {};
  return {AnchorOffset(fOffsetX, fControl->width()), AnchorOffset(fOffsetY, fControl->height())};
}

bool TQuickHelpIntroControlItem::AnchorShowing() const {
  return PointShowing(fControl, AnchorPoint());
}

// When the anchor cannot be seen, the item stays unseen and no balloon appears.
void TQuickHelpIntroControlItem::Activate() {
  if (!AnchorShowing())
    return;
  SetStatus(TQuickHelpIntroItemStatus::qsActivated);
  ShowAt(fControl->window(), fControl->mapToGlobal(AnchorPoint()));
}

TQuickHelpIntroFloatGridItem::TQuickHelpIntroFloatGridItem(const QString& aGroup, const QString& aTitle,
                                                           const QString& aText, TFloatGrid* aFloatGrid,
                                                           const QString& aValueName,
                                                           TJvBalloonPosition aStemLocation)
    : TQuickHelpIntroItem(aGroup, aTitle, aText, aStemLocation),
      fFloatGrid(aFloatGrid),
      fGridAlive(static_cast<QWidget*>(static_cast<TStringGridEx*>(aFloatGrid))),
      fValueName(aValueName) {}

// The centre of the value's header cell in the grid's viewport; none for a value name the grid does not know.
std::optional<QPoint> HeaderCellCentre(TFloatGrid& grid, const QString& valueName) {
  // In column format the value's header is in row 0 at column index; otherwise it is in column 0
  // at row index.
  const int index = grid.GetSafeValueIndex(valueName);
  if (index < 0)
    return std::nullopt;
  const TRect cell = grid.FormatType() == TFormatType::ftColumn ? grid.CellRect(index, 0) : grid.CellRect(0, index);
  return cell.ToQRect().center();
}

// If the value name is unknown, a visible grid still counts as showing, so Activate marks the item
// seen without showing a balloon.
bool TQuickHelpIntroFloatGridItem::AnchorShowing() const {
  TFloatGrid* grid = FloatGrid();
  if (!grid || !Showing(grid))
    return false;
  const std::optional<QPoint> centre = HeaderCellCentre(*grid, fValueName);
  return !centre || PointShowing(grid->viewport(), *centre);
}

void TQuickHelpIntroFloatGridItem::Activate() {
  if (!AnchorShowing())
    return;
  TFloatGrid* grid = FloatGrid();
  SetStatus(TQuickHelpIntroItemStatus::qsActivated);
  if (const std::optional<QPoint> centre = HeaderCellCentre(*grid, fValueName))
    ShowAt(grid->window(), grid->viewport()->mapToGlobal(*centre));
}

// ---------------------------------------------------------------------------------------------------------------
// The tour

TQuickHelpIntro::TQuickHelpIntro() {
  fTimer.setSingleShot(true);
  QObject::connect(&fTimer, &QTimer::timeout, [this] { TimerFired(); });
  // The default factory makes the program's hint balloon; tests or callers can replace it with
  // SetBalloonFactory.
  fBalloonFactory = [](TQuickHelpIntro& intro) { return std::make_unique<THintBalloon>(intro); };
}

// Detaching the live balloon stops its events from reaching a destroyed tour.
TQuickHelpIntro::~TQuickHelpIntro() {
  if (fBalloon)
    fBalloon->Detach();
}

// The tour takes ownership and sets the back pointer ShowAt needs. The returned pointer stays
// valid until RemoveItemsOf erases the item.
TQuickHelpIntroItem* TQuickHelpIntro::Add(std::unique_ptr<TQuickHelpIntroItem> Item) {
  Item->fIntro = this;
  fItems.push_back(std::move(Item));
  return fItems.back().get();
}

TQuickHelpIntroItem* TQuickHelpIntro::Find(const QString& Title) const {
  for (const auto& item : fItems)
    if (item->Title() == Title)
      return item.get();
  return nullptr;
}

// The pending and shown item pointers are cleared before the items are erased, so the timer and
// balloon never reach a freed item.
void TQuickHelpIntro::RemoveItemsOf(const QWidget* Window) {
  const auto anchoredThere = [Window](const std::unique_ptr<TQuickHelpIntroItem>& item) {
    const QWidget* anchor = nullptr;
    if (auto* c = dynamic_cast<TQuickHelpIntroControlItem*>(item.get()))
      anchor = c->Control();
    else if (auto* g = dynamic_cast<TQuickHelpIntroFloatGridItem*>(item.get()))
      anchor = g->FloatGrid() ? static_cast<TStringGridEx*>(g->FloatGrid()) : nullptr;
    return anchor && (anchor == Window || Window->isAncestorOf(anchor));
  };
  for (const auto& item : fItems)
    if (anchoredThere(item)) {
      if (fActivateItem == item.get())
        fActivateItem = nullptr;
      if (fBalloonItem == item.get())
        CancelHints();
    }
  std::erase_if(fItems, anchoredThere);
}

void TQuickHelpIntro::SetBalloonFactory(TBalloonFactory Factory) {
  fBalloonFactory = std::move(Factory);
}

bool TQuickHelpIntro::GroupHandled(const QString& Group) const {
  return fHandledGroups.contains(Group, Qt::CaseInsensitive);
}

// Restarting the timer replaces any item still waiting.
void TQuickHelpIntro::Schedule(TQuickHelpIntroItem* Item, int Delay) {
  fActivateItem = Item;
  fTimer.setInterval(Delay);
  fTimer.start();
}

// Nothing happens while the tour is disabled or the group is handled. A visible balloon is only
// cancelled, and that call schedules nothing.
void TQuickHelpIntro::Execute(const QString& Group, int Delay) {
  if (!fEnabled || GroupHandled(Group))
    return;
  // Windows shown together (the main window and the panel at start) ask at once: the first balloon stays.
  if (fBalloon && fBalloonItem && fBalloonItem->Group() != Group && fBalloonItem->AnchorShowing())
    return;
  fActiveGroup = Group;
  if (fBalloon) {
    fBalloon->Cancel();
    return;
  }
  // After "Prev", the current item has been reset to unseen, so the backward search finds the last
  // seen item before it. Example: with A seen and B current, A is shown again.
  if (fActivatePrevious) {
    fActivatePrevious = false;
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
      if ((*it)->Group() == Group && (*it)->Status() == TQuickHelpIntroItemStatus::qsActivated) {
        Schedule(it->get(), Delay);
        return;
      }
    // No earlier seen item: the search forward finds the first unseen one.
  }
  for (const auto& item : fItems)
    if (item->Group() == Group && item->Status() == TQuickHelpIntroItemStatus::qsNone) {
      Schedule(item.get(), Delay);
      return;
    }
  // With no unseen item left, the group counts as handled and Execute ignores it from then on.
  fHandledGroups << Group;
}

// The pending item is cleared before activation, so Activate can lead to a new Schedule without it
// being overwritten.
void TQuickHelpIntro::TimerFired() {
  fTimer.stop();
  TQuickHelpIntroItem* item = fActivateItem;
  fActivateItem = nullptr;
  if (item)
    item->Activate();
}

void TQuickHelpIntro::Show(TQuickHelpIntroItem* Item, QWidget* Form, QPoint Point) {
  if (fBalloon)
    ReleaseBalloon();
  fBalloon = fBalloonFactory(*this);
  fBalloonItem = Item;
  // Links 0 and 1 are Prev and Next, and the item's own links follow from 2, matching the
  // LinkIndex − 2 in BalloonLinkClick.
  QStringList links{PrevLink, NextLink};
  links << Item->Links();
  fBalloon->Show(Form, Point, Item->Title(), Item->Text(), links, Item->StemLocation());
}

// The balloon is moved out before Detach, so anything called during the detach sees no balloon;
// the moved copy is destroyed on return.
void TQuickHelpIntro::ReleaseBalloon() {
  std::unique_ptr<TQuickHelpIntroBalloon> balloon = std::move(fBalloon);
  fBalloonItem = nullptr;
  if (balloon)
    balloon->Detach();
}

void TQuickHelpIntro::CancelHints() {
  ReleaseBalloon();
}

void TQuickHelpIntro::MarkSeen(TQuickHelpIntroItem* Item) {
  if (Item && Item->Status() == TQuickHelpIntroItemStatus::qsNone)
    Item->SetStatus(TQuickHelpIntroItemStatus::qsActivated);
}

// The close button ends the whole group: the shown item is marked seen, the group is handled and
// no group stays active.
void TQuickHelpIntro::BalloonCloseBtnClick() {
  TQuickHelpIntroItem* item = fBalloonItem;
  if (!item)
    return;
  MarkSeen(item);
  if (!GroupHandled(item->Group()))
    fHandledGroups << item->Group();
  fActiveGroup.clear();
}

void TQuickHelpIntro::BalloonClick() {
  MarkSeen(fBalloonItem);
  if (fBalloon)
    fBalloon->Cancel();
}

void TQuickHelpIntro::BalloonTimeOut() {
  MarkSeen(fBalloonItem);
}

// CloseHint starts true; Next marks the item seen and Prev resets it. The group then re-runs after
// 100 ms. The item's handler receives −2 or −1 for Prev/Next and 0 upwards for its own links.
void TQuickHelpIntro::BalloonLinkClick(int LinkIndex, bool& CloseHint) {
  TQuickHelpIntroItem* item = fBalloonItem;
  if (!item)
    return;
  CloseHint = true;
  if (LinkIndex == 0 || LinkIndex == 1) {
    item->SetStatus(LinkIndex == 0 ? TQuickHelpIntroItemStatus::qsNone : TQuickHelpIntroItemStatus::qsActivated);
    fActivatePrevious = LinkIndex == 0;
    // The balloon closes when the click returns; it is let go now.
    std::unique_ptr<TQuickHelpIntroBalloon> balloon = std::move(fBalloon);
    fBalloonItem = nullptr;
    if (balloon)
      balloon->Detach();
    Execute(fActiveGroup, 100);
  }
  if (item->OnHintQuery)
    item->OnHintQuery(item, LinkIndex - 2, CloseHint);
}

void TQuickHelpIntro::BalloonClosed() {
  ReleaseBalloon();
}

// Re-enables the tour and forgets every seen item and handled group, so each group runs from its
// first item again.
void TQuickHelpIntro::Reset() {
  for (const auto& item : fItems)
    item->SetStatus(TQuickHelpIntroItemStatus::qsNone);
  fHandledGroups.clear();
  fEnabled = true;
}

// Only item titles are read, so items must be added first. Handled groups are rebuilt later, by
// Execute finding no unseen item.
void TQuickHelpIntro::ReadFromFiler(TTreeFilerNode& Filer) {
  fEnabled = Filer.ReadBool(QStringLiteral("Enabled"), fEnabled);
  fHandledGroups.clear();
  if (!Filer.GetNodeExists(QStringLiteral("Handled")))
    return;
  TTreeFilerNode* handled = Filer.GetNodeByName(QStringLiteral("Handled"));
  for (const auto& item : fItems)
    if (handled->ReadBool(item->Title(), false))
      item->SetStatus(TQuickHelpIntroItemStatus::qsActivated);
}

// Only seen items are written, each as a true value under its title.
void TQuickHelpIntro::WriteToFiler(TTreeFilerNode& Filer) const {
  Filer.WriteBool(QStringLiteral("Enabled"), fEnabled);
  TTreeFilerNode* handled = Filer.GetNodeByName(QStringLiteral("Handled"));
  for (const auto& item : fItems)
    if (item->Status() == TQuickHelpIntroItemStatus::qsActivated)
      handled->WriteBool(item->Title(), true);
}

namespace {
// No static destructor: the tour's balloons and timer end with the application, never after it.
TQuickHelpIntro* TheIntro = nullptr;
}

// The tour is created on first call, and its post routine is registered once, then.
TQuickHelpIntro& QuickHelpIntro() {
  if (!TheIntro) {
    TheIntro = new TQuickHelpIntro;
    qAddPostRoutine(FinalizeQuickHelpIntro);
  }
  return *TheIntro;
}

// The post routine is removed first, so a direct call leaves nothing to run later. The pointer is
// cleared before the delete happens at the end of the scope.
void FinalizeQuickHelpIntro() {
  if (!TheIntro)
    return;
  qRemovePostRoutine(FinalizeQuickHelpIntro);
  std::unique_ptr<TQuickHelpIntro> intro(TheIntro);
  TheIntro = nullptr;
}
