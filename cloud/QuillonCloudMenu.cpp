/*
 * Builds the cloud drop-down frame and runs its three commands against the model from GetQuillon
 * and the cloud facade. Execute creates the frame and Fill copies the stored account into the
 * edits, covering them with the connected panel when the model allows a connection, before the
 * drop-down host shows it. Connecting validates the typed address and password, may first send the
 * previous account's pending changes and ask for a password change, then stores the account, joins
 * tasks and raises OnCloudConnectionChanged and OnCloudAction. Dialogs and handlers may destroy
 * the frame, so each command holds a QPointer and checks it before touching members again.
 */
#include "QuillonCloudMenu.h"

#include "QuillonChangePasswordFormUnit.h"
#include "QuillonCloud.h"
#include "base/Format.h"
#include "controls/Dialogs.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "model/QuillonUnit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Shared look of the frame's two command buttons: a fixed 32-pixel height, hot tracking and no
// glyph character, so only the caption shows.
TMiTransparentButton* MenuButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* button = new TMiTransparentButton(parent);
  button->setObjectName(name);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(17);
  button->setFont(font);
  button->SetCaption(caption);
  button->SetGlyphFontChar(QChar());
  button->SetColor(0xFFD5D5);
  button->SetTransparent(false);
  button->SetHotTrack(true);
  button->setFixedHeight(32);
  return button;
}

// The previous account's unsent changes go to the service before another account signs in. A synchronisation
// whose reply confirms them: what the service does not carry back stays pending.
void SendPendingChanges() {
  // With nothing pending no facade is created and no request goes out.
  if (!GetQuillon()->HasPendingCloudModifications())
    return;
  try {
    TQuillonCloudFacade cloud;
    // An empty project list with the changes mode; a failure is swallowed so the account switch
    // still goes ahead.
    cloud.SynchronizeProjects({}, TQuillonSyncMode::smChanges);
  } catch (const std::exception&) {
    // What was not sent stays pending.
  }
}

// The shared projects leave the list; those holding changes the service has not confirmed stay as offline
// copies.
void RemoveCloudProjects() {
  TQuillon& q = *GetQuillon();
  // MakeOffline runs for each project with pending changes before the model's RemoveCloudProjects,
  // so those projects are handled before the shared ones leave the list.
  for (qsizetype i = 0; i < q.Projects().Count(); ++i)
    if (TQuillonProject* project = q.Projects().GetProject(i); project->HasPendingCloudModifications())
      project->MakeOffline();
  q.RemoveCloudProjects();
}

// The data file's global tasks meet the account's: an account without tasks is given them, an account with its
// own tasks that knows none of the file's replaces them.
void JoinTasks() {
  try {
    TQuillonCloudFacade cloud;
    // Any exception from the facade is swallowed, and the code it returns is ignored as well.
    cloud.JoinAccountTasks();
  } catch (const std::exception&) {
    // The tasks stay here all the same: the next full synchronisation gives the account those it never had.
  }
}

}  // namespace

// The address goes in verbatim between the quotes; an empty address leaves an empty pair of
// quotes.
QString CloudConnectedText(const QString& Email) {
  return QStringLiteral("You are connected to Quillon Cloud as \"%1\"").arg(Email);
}

// Every child widget gets this frame or its panel as parent, so Qt frees them with it; the width
// is fixed at 320 before DPI scaling.
TCloudMenuFrame::TCloudMenuFrame(QWidget* owner) : QFrame(owner) {
  setObjectName(QStringLiteral("CloudMenuFrame"));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* header = new QLabel(QStringLiteral("  Quillon Cloud"), this);
  QFont headerFont(QStringLiteral("Segoe UI Light"));
  headerFont.setPixelSize(21);
  header->setFont(headerFont);
  header->setStyleSheet(QStringLiteral("color: #303030"));

  lbEmail = new QLabel(QStringLiteral("Email:"), this);
  edCloudEmail = new QLineEdit(this);
  edCloudEmail->setObjectName(QStringLiteral("edCloudEmail"));
  edCloudEmail->setPlaceholderText(QStringLiteral("Enter email"));
  edCloudPassword = new QLineEdit(this);
  edCloudPassword->setObjectName(QStringLiteral("edCloudPassword"));
  edCloudPassword->setEchoMode(QLineEdit::Password);
  edCloudPassword->setPlaceholderText(QStringLiteral("Enter password"));
  lbLostPassword = new QLabel(QStringLiteral("Lost password"), this);
  lbLostPassword->setObjectName(QStringLiteral("lbLostPassword"));
  lbLostPassword->setCursor(Qt::PointingHandCursor);
  QFont linkFont(QStringLiteral("Segoe UI Light"));
  linkFont.setPixelSize(12);
  lbLostPassword->setFont(linkFont);
  lbLostPassword->setStyleSheet(QStringLiteral("color: #0000A0"));
  btnConnect = MenuButton(this, QStringLiteral("btnConnect"), QStringLiteral("Connect"));

  auto* inputs = new QGridLayout;
  inputs->addWidget(lbEmail, 0, 0);
  inputs->addWidget(edCloudEmail, 0, 1);
  inputs->addWidget(new QLabel(QStringLiteral("Password:"), this), 1, 0);
  inputs->addWidget(edCloudPassword, 1, 1);
  // Row 2 holds only the link, right-aligned under the password edit.
  inputs->addWidget(lbLostPassword, 2, 1, Qt::AlignRight);
  inputs->addWidget(btnConnect, 3, 1);

  // The connected panel lies over the input area, from the left of the "Email:" caption.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAutoFillBackground(true);
  Label1 = new QLabel(QStringLiteral("You are connected to Quillon Cloud as"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setTextFormat(Qt::PlainText);
  btnDisconnect = MenuButton(Panel1, QStringLiteral("btnDisconnect"), QStringLiteral("Disconnect now"));
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(Label1);
  panelLayout->addStretch();
  panelLayout->addWidget(btnDisconnect);
  // Spanning rows 0 to 3 and both columns, the panel covers the captions, edits, link and Connect
  // button; it starts hidden and only ShowConnected shows and raises it.
  inputs->addWidget(Panel1, 0, 0, 4, 2);
  Panel1->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(header);
  layout->addLayout(inputs);
  setFixedWidth(320);

  // The buttons report clicks through their OnClick member; the lambdas capture this, and the
  // buttons are children that go away with the frame.
  btnConnect->OnClick = [this](TMiTransparentButton*) { btnConnectClick(); };
  btnDisconnect->OnClick = [this](TMiTransparentButton*) { btnDisconnectClick(); };
  // The label has no click signal, so eventFilter turns its mouse release into ResetPasswordClick.
  lbLostPassword->installEventFilter(this);
  ScaleControlForDpi(this);
}

bool TCloudMenuFrame::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the release; every other event goes to the base filter.
  if (watched == lbLostPassword && event->type() == QEvent::MouseButtonRelease) {
    ResetPasswordClick();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

TCloudMenuFrame* TCloudMenuFrame::Execute(QWidget* Caller, TCloudMenuFrameConnectionChanged OnConnectionChanged,
                                          TCloudMenuFrameAction OnAction) {
  // Parented to the caller's top-level window, or to nothing without a caller, and kept hidden
  // until the drop-down host shows it.
  auto* frame = new TCloudMenuFrame(Caller ? Caller->window() : nullptr);
  frame->hide();
  frame->Fill();
  frame->OnCloudConnectionChanged = std::move(OnConnectionChanged);
  frame->OnCloudAction = std::move(OnAction);
  // If the drop-down closes while Execute runs and the frame is freed, guard.data() gives nullptr
  // instead of a dangling pointer.
  QPointer<TCloudMenuFrame> guard(frame);
  if (!TDropDownFrame::Execute(Caller, {}, frame, true, true, true))
    return nullptr;
  return guard.data();
}

void TCloudMenuFrame::Fill() {
  const TQuillon& q = *GetQuillon();
  edCloudEmail->setText(q.CloudEmail());
  edCloudPassword->setText(q.CloudPassword());
  // While a connection is allowed the panel hides the inputs; otherwise the stored address and
  // password stay editable.
  if (q.CloudConnectionAllowed())
    ShowConnected(q.CloudEmail());
  else
    Panel1->hide();
}

void TCloudMenuFrame::ShowConnected(const QString& Email) {
  Label1->setText(CloudConnectedText(Email));
  Panel1->show();
  Panel1->raise();
}

void TCloudMenuFrame::btnConnectClick() {
  // Dialogs, the password form and the handlers may destroy the frame; self lets the loop, the
  // later steps and the scope guard notice.
  QPointer<TCloudMenuFrame> self(this);
  StartDropDownFrameUpdate(this);
  // Runs on every return, the early ones after a refused question or failed validation included,
  // so the update started above is stopped whenever the frame still exists.
  const auto stop = qScopeGuard([self] {
    if (self)
      StopDropDownFrameUpdate(self);
  });
  TQuillon& q = *GetQuillon();
  bool asked = false, userSwitch = false;
  // The loop repeats only after a password change; each pass rereads the edits, so the new
  // password is validated next.
  while (self) {
    const QString email = edCloudEmail->text().trimmed();
    const QString password = edCloudPassword->text().trimmed();
    // A switch is an existing stored address that differs from the typed one, e.g. stored "a@x"
    // and typed "b@x"; with no stored address nothing is asked. asked stays true on later passes,
    // so the question is not repeated after a password change.
    if (!asked && !q.CloudEmail().isEmpty() && q.CloudEmail() != email) {
      const QString question = Format(QStringLiteral("You are changing from user \"%s\" to user \"%s\". The cloud "
                                                     "projects of the current user will be removed from your local "
                                                     "project list. Continue?"),
                                      {q.CloudEmail(), email});
      // No ends the click with nothing changed; pending changes are sent only after Yes.
      if (MessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) !=
          TModalResult::mrYes)
        return;
      userSwitch = true;
      // What the previous user changed is sent first; their projects holding what the service did not confirm
      // are kept offline.
      SendPendingChanges();
    }
    asked = true;
    // Read before the stored user id is overwritten below, so a switch can be told from signing in
    // again to the same server account.
    const int32_t previousUserID = q.CloudUserID();
    int32_t result = -1;
    try {
      result = TQuillonCloudFacade::Validate(email, password);
    } catch (const std::exception&) {
      result = -1;
    }
    // Any nonzero code, -1 from an exception included, marks the connection as broken by error,
    // raises the event and shows the facade's text for that code.
    if (result != 0) {
      q.SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnectedByError);
      if (OnCloudConnectionChanged)
        OnCloudConnectionChanged(this, false);
      ShowMessage(TQuillonCloudFacade::CodeStr(result), self);
      return;
    }
    // With the status bit of value 2 set, the password-change form runs first: cancelling it or
    // losing the frame ends the click, success puts the new password in the edit and validates
    // again.
    if ((CloudUserStatus & 2) != 0) {
      QString newPassword;
      if (!TQuillonChangePassword::ChangePassWord(email, newPassword) || !self)
        return;
      edCloudPassword->setText(newPassword);
      continue;
    }
    bool userChange = false;
    // Only a different server account counts: another address that yields the same user id keeps
    // the projects.
    if (userSwitch && CloudServerUserID != previousUserID) {
      // The first removal and its action happen while the old account is still stored; the removal
      // runs again after the connection event below.
      RemoveCloudProjects();
      if (OnCloudAction)
        OnCloudAction(this, TCloudMenuFrameActionType::catRemoveCloudProjects);
      userChange = true;
    }
    q.SetCloudEmail(email);
    q.SetCloudPassword(password);
    q.SetCloudUserID(CloudServerUserID);
    // Before the first synchronisation, and before the connection lets the periodic one start.
    JoinTasks();
    q.SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
    // The handlers may close the drop-down: nothing of the frame is touched once it is gone.
    const TCloudMenuFrameAction onAction = OnCloudAction;
    if (OnCloudConnectionChanged)
      OnCloudConnectionChanged(this, userChange);
    // After a user change the handlers see the removal again and then the request to select cloud
    // projects, both after the new connection mode is set.
    if (userChange) {
      RemoveCloudProjects();
      if (onAction) {
        onAction(self, TCloudMenuFrameActionType::catRemoveCloudProjects);
        onAction(self, TCloudMenuFrameActionType::catSelectCloudProjects);
      }
    }
    // Only a surviving frame shows the panel with the new address.
    if (self)
      ShowConnected(email);
    return;
  }
}

void TCloudMenuFrame::btnDisconnectClick() {
  // The mode changes before the event so handlers read the disconnected state; address and
  // password stay stored, so Fill shows them again in the edits.
  GetQuillon()->SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnected);
  QPointer<TCloudMenuFrame> self(this);
  if (OnCloudConnectionChanged)
    OnCloudConnectionChanged(this, false);
  // The handler may have closed the drop-down; the panel is hidden only on a surviving frame.
  if (self)
    Panel1->hide();
}

void TCloudMenuFrame::ResetPasswordClick() {
  QPointer<TCloudMenuFrame> self(this);
  StartDropDownFrameUpdate(this);
  const auto stop = qScopeGuard([self] {
    if (self)
      StopDropDownFrameUpdate(self);
  });
  // The address is taken as typed, without trimming.
  const QString email = edCloudEmail->text();
  if (MessageDlg(QStringLiteral("Would you like to reset the password for cloud account with email-address \"%1\"?")
                     .arg(email),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  int32_t result = -1;
  try {
    result = TQuillonCloudFacade::ResetPassword(email);
  } catch (const std::exception&) {
    result = -1;
  }
  // Any nonzero code, -1 on an exception, shows the facade's message for it; only 0 leads to the
  // notice below.
  if (result != 0) {
    ShowMessage(TQuillonCloudFacade::CodeStr(result), self);
    return;
  }
  ShowMessage(QStringLiteral("An email with a temporary password is send to \"%1\". This temporary password is only "
                             "valid for 1 hour. \nIf you cannot find the password reset email, please check your "
                             "spam-filter.")
                  .arg(email),
              self);
}
