#pragma once

#include <QString>

// Opens an http, https or mailto address outside the program; False for any other scheme.
bool BrowseURL(const QString& URL, const QString& UserInfo, bool NewWindow);
bool BrowseURL(const QString& URL, bool NewWindow);
