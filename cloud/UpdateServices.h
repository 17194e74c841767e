#pragma once

// What the main window needs of the update check: a checker that looks for a newer version in the background,
// tells what it found, downloads and starts the new setup. The update module implements TUpdateChecker and
// installs its factory at start-up; without a factory the program checks nothing.

#include "base/Flags.h"

#include <QString>
#include <functional>
#include <memory>

enum class TUpdateResult {
  urError,
  urErrorNoInternet,
  urNone,
  urExeIsNewer,
  urNewVersionAvailable,
  urNewVersionInstall
};
// The release channels consulted: the main one, also beta, also alpha.
enum class TUpdateUserType { utFull, utMinor, utAlpha };
enum class TUpdateOption { uoShowAlways, uoDownload, uoShowDetails, uoInstallSilent };
using TUpdateOptions = TSet<TUpdateOption>;
static_assert(TUpdateOptions{TUpdateOption::uoInstallSilent}.ToBits() == 8);

class TUpdateChecker {
public:
  virtual ~TUpdateChecker() = default;

  virtual void SetConfigFile(const QString& Value) = 0;
  virtual void SetUserType(TUpdateUserType Value) = 0;
  virtual void SetUsePHPDownload(bool Value) = 0;
  virtual void SetSoftwareKey(const QString& Value) = 0;
  // Starts a check (or, with uoDownload, the download and start of the setup); a check still running is stopped
  // and reports nothing.
  virtual void Execute(TUpdateOptions Options) = 0;
  virtual TUpdateResult UpdateResult() const = 0;

  // A background check found something to tell; OpenDialog false keeps the update window closed.
  std::function<void(const QString& Info, const QString& HintText, bool& OpenDialog)> OnUpdateAvailable;
  // The setup was started.
  std::function<void()> OnComplete;
  // Download progress in per mille.
  std::function<void(int Progress)> OnProgress;
};

using TUpdateCheckerFactory = std::function<std::unique_ptr<TUpdateChecker>()>;
// Installed by the update module; an empty function removes it.
void SetUpdateCheckerFactory(TUpdateCheckerFactory Factory);
bool UpdateCheckerInstalled();
// A new checker, or nullptr when none is installed.
std::unique_ptr<TUpdateChecker> CreateUpdateChecker();
