#pragma once

// A drop-down list of check boxes. The closed box shows the checked entries' texts joined by ", "; a click on
// an entry of the open list checks or unchecks it and leaves the list open (Space does the same for the current
// entry). The context menu of the box and of the open list checks all entries, unchecks all or inverts them.

#include <QComboBox>
#include <QVariant>
#include <functional>

class QStandardItemModel;

class TCheckedComboBox : public QComboBox {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TCheckedComboBox* Sender)>;

  explicit TCheckedComboBox(QWidget* parent = nullptr);

  // Entries, unchecked when added; Data is what the entry carries.
  void Clear();
  int Count() const;
  void AddItem(const QString& Text, const QVariant& Data = {});
  QString Text(int Index) const;
  QVariant Data(int Index) const;
  bool Checked(int Index) const;
  // Changes the check without OnChange.
  void SetChecked(int Index, bool Value);
  // The user's commands: each raises OnChange once when a check changed.
  void CheckAll();
  void UncheckAll();
  void InvertAll();
  // The checked entries' texts joined by ", ".
  QString CheckedText() const;
  QStandardItemModel* CheckModel() const { return fModel; }
  void showPopup() override;

  // After the user changed checks (a click, Space, or a command).
  TNotifyEvent OnChange;

  static const QString SelectAllText;    // "&Select all"
  static const QString DeselectAllText;  // "&Deselect all"
  static const QString InvertAllText;    // "&Invert all"

protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Toggle(int Index);
  void ShowMenu(const QPoint& globalPos);
  void Changed();

  QStandardItemModel* fModel;
  bool fPressInList = false;  // the left button went down on the open list
};
