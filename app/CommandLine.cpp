/*
 * Checks the command line before the program starts. Help and version are answered at once, Qt's
 * own options pass with their values, and anything else becomes an error with exit code 2. Three
 * option tables and two matchers decide how much of the list each argument consumes as the loop
 * walks it.
 */
#include "CommandLine.h"

#include "quillonMainFormRules.h"

#include <algorithm>
#include <iterator>

namespace {

// Qt's own options, as Qt takes them with one dash or two: those followed by a value, those alone, and those that
// carry their value after "=".
constexpr const char* QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style",
                                          "stylesheet", "display", "geometry", "title", "icon", "name", "visual",
                                          "qmljsdebugger"};
constexpr const char* QtFlagOptions[] = {"reverse", "widgetcount", "testability", "sync", "nograb", "dograb"};
constexpr const char* QtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger=", "dialogs=", "fontengine="};

template <size_t N>
bool Listed(const char* const (&options)[N], const QString& name) {
  // Exact match on the name, after the dashes are removed.
  return std::any_of(std::begin(options), std::end(options),
                     [&name](const char* option) { return name == QLatin1String(option); });
}

bool Joined(const QString& name) {
  // Prefix match, so "-style=fusion" passes as one argument.
  return std::any_of(std::begin(QtJoinedOptions), std::end(QtJoinedOptions),
                     [&name](const char* option) { return name.startsWith(QLatin1String(option)); });
}

QString HelpText() {
  return QStringLiteral(
      "Usage: quillon [OPTION] [QT OPTION]...\n"
      "Quillon records the time spent on projects, from a small desktop panel or its main window, and reports\n"
      "and bills it. A second start shows the running Quillon and ends.\n"
      "\n"
      "  -h, --help     show this help and end\n"
      "      --version  show the version and end\n"
      "\n"
      "Qt's own options (-platform NAME, -display DISPLAY, -style STYLE, -session ID, -reverse, ...) pass on to Qt.\n"
      "\n"
      "An installed Quillon keeps its data file in the folder Quillon of the user's documents folder and its\n"
      "settings in $XDG_CONFIG_HOME/Quillon (~/.config/Quillon). A portable copy (a build tree, a copy of its app\n"
      "folder, or any Quillon with a folder named Data beside the program) keeps both in Data beside itself.\n");
}

TCommandLineAnswer Wrong(const QString& what) {
  // Stops the start with exit code 2 and the message for standard error.
  return {false, 2, {}, QStringLiteral("quillon: %1 (quillon --help lists the options)\n").arg(what)};
}

}  // namespace

TCommandLineAnswer ReadCommandLine(const QStringList& arguments) {
  // Arguments are read in order, so an error before --help ends the reading first; e.g. "--bogus
  // --help" reports the unknown option.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
      return {false, 0, HelpText(), {}};
    if (argument == QLatin1String("--version"))
      return {false, 0, QStringLiteral("Quillon %1\n").arg(ProgramVersionText()), {}};
    // A lone "-" and any word that does not start with "-" are rejected.
    if (argument.size() < 2 || !argument.startsWith(u'-'))
      return Wrong(QStringLiteral("unexpected argument \"%1\"").arg(argument));
    // One or two leading dashes are dropped, so -style and --style match alike.
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    if (Listed(QtFlagOptions, name) || Joined(name))
      continue;
    if (!Listed(QtValueOptions, name))
      return Wrong(QStringLiteral("unknown option \"%1\"").arg(argument));
    // The next argument is taken as the value without being read; e.g. "-style --help" consumes
    // --help as the style.
    if (++i == arguments.size())
      return Wrong(QStringLiteral("the option \"%1\" needs a value").arg(argument));
  }
  // Default answer: the start goes on with exit code 0 and no text.
  return {};
}
