#pragma once

// The desktop's Secret Service (the freedesktop.org Secret Service API on the session bus, through libsecret),
// which keeps the cloud password of an account by the account's e-mail address under the program's own schema.
// Nothing here starts a session bus: without one (neither DBUS_SESSION_BUS_ADDRESS nor the bus socket in
// XDG_RUNTIME_DIR), or without a Secret Service on it, the answer is saUnavailable, with the reason. The calls
// wait for the service; a locked store may first ask the user to unlock it.

#include <QString>

enum class TSecretAnswer { saDone, saNotFound, saUnavailable };

TSecretAnswer StoreCloudSecret(const QString& Email, const QString& Password, QString& Why);
// saNotFound: the service answers and holds no password for the address.
TSecretAnswer LookupCloudSecret(const QString& Email, QString& Password, QString& Why);
// saDone also when there was none to clear.
TSecretAnswer ClearCloudSecret(const QString& Email, QString& Why);
