#pragma once

// The dialog in which the user sets a new cloud password when the service demands one at sign-in.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TQuillonChangePassword : public QDialog {
public:
  explicit TQuillonChangePassword(QWidget* parent = nullptr);

  // Shows the dialog; on "Change" the service changes the password (the new one trimmed, as sign-in trims it):
  // true with the new password in NewPassWord when it did; false without a message otherwise and on "Cancel".
  static bool ChangePassWord(const QString& Email, QString& NewPassWord);

  // "Change" is enabled exactly when the old password is given, the new one has at least 10 characters without
  // blanks at its ends and the repetition equals it.
  static bool CanChange(const QString& OldPassword, const QString& NewPassword, const QString& RepeatPassword);

  QLineEdit* edOldPassword = nullptr;
  QLineEdit* edNewPassword = nullptr;
  QLineEdit* edRepeatPassword = nullptr;
  QPushButton* btnChange = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void EditChange();
};
