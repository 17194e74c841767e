/*
 * Builds the dialog for changing the cloud password and runs the change. Typing in any of the
 * three edits re-evaluates CanChange, which enables or disables Change. ChangePassWord shows the
 * dialog centred on the active window and, on Change, passes the old password and the trimmed new
 * one to TQuillonCloudFacade::ChangePassword.
 */
#include "QuillonChangePasswordFormUnit.h"

#include "QuillonCloud.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a masked edit with an object name and a placeholder; the parent owns it.
QLineEdit* PasswordEdit(QWidget* parent, const QString& name, const QString& cue) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setPlaceholderText(cue);
  return edit;
}

}  // namespace

TQuillonChangePassword::TQuillonChangePassword(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QuillonChangePassword"));
  setWindowTitle(QStringLiteral("Quillon"));
  // Keeps only the title hint, dropping the default window buttons from the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The white window colour shows only because the background is filled automatically.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* header = new QLabel(QStringLiteral("  Change cloud password"), this);
  QFont headerFont(QStringLiteral("Segoe UI Light"));
  headerFont.setPixelSize(21);
  header->setFont(headerFont);
  header->setStyleSheet(QStringLiteral("color: #303030"));

  edOldPassword = PasswordEdit(this, QStringLiteral("edOldPassword"), QStringLiteral("Enter old password"));
  edNewPassword = PasswordEdit(this, QStringLiteral("edNewPassword"), QStringLiteral("Enter password"));
  edRepeatPassword = PasswordEdit(this, QStringLiteral("edRepeatPassword"), QStringLiteral("repeat password"));
  auto* note = new QLabel(QStringLiteral("Password length minimal 10 characters"), this);
  note->setStyleSheet(QStringLiteral("color: grey"));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Old password"), this), 0, 0);
  grid->addWidget(edOldPassword, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("New password:"), this), 1, 0);
  grid->addWidget(edNewPassword, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Repeat password:"), this), 2, 0);
  grid->addWidget(edRepeatPassword, 2, 1);
  grid->addWidget(note, 3, 1);

  btnChange = new QPushButton(QStringLiteral("Change"), this);
  btnChange->setObjectName(QStringLiteral("btnChange"));
  // Disabled until CanChange holds.
  btnChange->setEnabled(false);
  btnChange->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnChange);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Starts 380 pixels wide, with the height the layout asks for.
  resize(380, sizeHint().height());

  // Every edit re-checks all three fields.
  for (QLineEdit* edit : {edOldPassword, edNewPassword, edRepeatPassword})
    connect(edit, &QLineEdit::textChanged, this, [this] { EditChange(); });
  connect(btnChange, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ScaleControlForDpi(this);
}

bool TQuillonChangePassword::CanChange(const QString& OldPassword, const QString& NewPassword,
                                       const QString& RepeatPassword) {
  // Only the new password is trimmed for the length test; the repetition must match it untrimmed,
  // character for character. Example: " abcdefghi " trims to 9 characters and fails.
  return !OldPassword.isEmpty() && NewPassword.trimmed().size() >= 10 && RepeatPassword == NewPassword;
}

void TQuillonChangePassword::EditChange() {
  btnChange->setEnabled(CanChange(edOldPassword->text(), edNewPassword->text(), edRepeatPassword->text()));
}

bool TQuillonChangePassword::ChangePassWord(const QString& Email, QString& NewPassWord) {
  TQuillonChangePassword dialog(QApplication::activeWindow());
  // Without an active window there is no parent, and the default placement is kept.
  if (QWidget* main = dialog.parentWidget())
    dialog.move(main->geometry().center() - dialog.rect().center());
  if (!ExecuteModal(dialog))
    return false;
  // Signing in trims the password, so the new one is set as it will be given there.
  const QString newPassword = dialog.edNewPassword->text().trimmed();
  int32_t result = -1;
  // Any std::exception from the service becomes -1, so the caller just gets false.
  try {
    result = TQuillonCloudFacade::ChangePassword(Email, dialog.edOldPassword->text(), newPassword);
  } catch (const std::exception&) {
    result = -1;
  }
  // Only result 0 counts; NewPassWord is untouched otherwise.
  if (result != 0)
    return false;
  NewPassWord = newPassword;
  return true;
}
