#pragma once

// The drop-down panel under the main window's cloud button: the account's e-mail address and password, connect,
// disconnect and the request for a temporary password. It changes the model's account state and tells the main
// window through its two events.

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class TMiTransparentButton;

enum class TCloudMenuFrameActionType { catRemoveCloudProjects, catSelectCloudProjects };
// Raised after every change of the connection mode made here; UserChange: the projects of another user were
// removed (the window saves then).
using TCloudMenuFrameConnectionChanged = std::function<void(QObject* Sender, bool UserChange)>;
using TCloudMenuFrameAction = std::function<void(QObject* Sender, TCloudMenuFrameActionType ActionType)>;

class TCloudMenuFrame : public QFrame {
public:
  explicit TCloudMenuFrame(QWidget* owner = nullptr);

  // Opens a new menu under Caller in the drop-down host (Fill, the events, freed when the drop-down closes);
  // nullptr when the host refuses (right after a drop-down closed).
  static TCloudMenuFrame* Execute(QWidget* Caller, TCloudMenuFrameConnectionChanged OnConnectionChanged,
                                  TCloudMenuFrameAction OnAction);

  // The edits from the model's account; the connected panel while connected.
  void Fill();

  // The commands of the buttons and the link.
  void btnConnectClick();
  void btnDisconnectClick();
  void ResetPasswordClick();

  TCloudMenuFrameConnectionChanged OnCloudConnectionChanged;
  TCloudMenuFrameAction OnCloudAction;

  QLineEdit* edCloudEmail = nullptr;
  QLineEdit* edCloudPassword = nullptr;
  QLabel* lbLostPassword = nullptr;
  TMiTransparentButton* btnConnect = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  TMiTransparentButton* btnDisconnect = nullptr;

protected:
  // The "Lost password" link's click.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowConnected(const QString& Email);
  QLabel* lbEmail = nullptr;
};

// "You are connected to Quillon Cloud as "<address>"".
QString CloudConnectedText(const QString& Email);
