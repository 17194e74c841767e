// libsecret's headers come before any of Qt's: GLib names a member "signals", which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "SecretService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <memory>
#include <sys/stat.h>

namespace {

// One static schema serves store, lookup and clear alike, so an item is found again only by this
// schema name and its "email" attribute; the entry with a null name ends the attribute list.
const SecretSchema* CloudSchema() {
  static const SecretSchema schema = {
      "example.quillon.Quillon.CloudPassword",
      SECRET_SCHEMA_NONE,
      {{"email", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Whether a session bus is there to ask, without letting GLib start one.
bool SessionBusThere(QString& Why) {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  struct stat socket = {};
  // Without the environment variable, a file named "bus" in XDG_RUNTIME_DIR counts only if it is a
  // socket; an unset runtime folder skips the look.
  if (!runtime.isEmpty() && ::stat(QFile::encodeName(QDir(runtime).filePath(QStringLiteral("bus"))).constData(),
                                   &socket) == 0 && S_ISSOCK(socket.st_mode))
    return true;
  Why = QStringLiteral("there is no session bus");
  return false;
}

struct TErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// The answer to a call that failed: the service's words, or those of the bus.
TSecretAnswer Failed(GError* error, QString& Why) {
  // Owning the error frees it on every path; a null error, a failure that gave no reason, gets the
  // fallback text instead.
  const std::unique_ptr<GError, TErrorFree> owned(error);
  Why = owned ? QString::fromUtf8(owned->message) : QStringLiteral("the Secret Service did not answer");
  return TSecretAnswer::saUnavailable;
}

}  // namespace

TSecretAnswer StoreCloudSecret(const QString& Email, const QString& Password, QString& Why) {
  if (!SessionBusThere(Why))
    return TSecretAnswer::saUnavailable;
  const QByteArray email = Email.toUtf8();
  const QByteArray password = Password.toUtf8();
  const QByteArray label = QStringLiteral("Quillon Cloud password of %1").arg(Email).toUtf8();
  GError* error = nullptr;
  // The attributes follow as name/value pairs ended by nullptr, the same pair the lookup and clear
  // calls pass.
  if (!secret_password_store_sync(CloudSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.constData(),
                                  nullptr, &error, "email", email.constData(), nullptr))
    return Failed(error, Why);
  return TSecretAnswer::saDone;
}

TSecretAnswer LookupCloudSecret(const QString& Email, QString& Password, QString& Why) {
  if (!SessionBusThere(Why))
    return TSecretAnswer::saUnavailable;
  const QByteArray email = Email.toUtf8();
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(CloudSchema(), nullptr, &error, "email", email.constData(), nullptr);
  // An error and a null result are told apart: only an error means the service failed, while null
  // without one means no item for the address.
  if (error)
    return Failed(error, Why);
  if (!found)
    return TSecretAnswer::saNotFound;
  // The password is copied into the QString before libsecret's buffer is freed.
  Password = QString::fromUtf8(found);
  secret_password_free(found);
  return TSecretAnswer::saDone;
}

TSecretAnswer ClearCloudSecret(const QString& Email, QString& Why) {
  if (!SessionBusThere(Why))
    return TSecretAnswer::saUnavailable;
  const QByteArray email = Email.toUtf8();
  GError* error = nullptr;
  secret_password_clear_sync(CloudSchema(), nullptr, &error, "email", email.constData(), nullptr);
  // The call's result, whether anything was removed, is not looked at, so an address without an
  // item still gives saDone.
  if (error)
    return Failed(error, Why);
  return TSecretAnswer::saDone;
}
