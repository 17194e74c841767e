// The command line: --help and --version answer at once, Qt's own options pass on with their values, anything else
// ends the start with a line on standard error and exit code 2.

#include "app/CommandLine.h"
#include "app/quillonMainFormRules.h"

#include <gtest/gtest.h>

TEST(CommandLine, AsksAreAnsweredQtsOptionsPassAndAnythingElseIsAnError) {
  struct Case {
    QStringList arguments;
    bool run;
    int exitCode;
    const char* output;  // a part of what goes to standard output
    const char* error;   // a part of what goes to standard error
  } cases[] = {
      {{}, true, 0, "", ""},
      {{"--version"}, false, 0, "Quillon ", ""},
      {{"--help"}, false, 0, "Usage: quillon", ""},
      {{"-h"}, false, 0, "--version", ""},
      {{"-platform", "offscreen", "--version"}, false, 0, "Quillon ", ""},
      {{"-platform", "xcb", "-display", ":1", "--style", "fusion", "-style=fusion", "-reverse", "-session", "1_2",
        "-qwindowtitle", "A title", "-name", "quillon", "-sync", "-stylesheet=a.qss", "-plugin", "evdevtouch"},
       true, 0, "", ""},
      {{"--bogus"}, false, 2, "", "unknown option \"--bogus\""},
      {{"-v"}, false, 2, "", "unknown option \"-v\""},
      {{"--platform=offscreen"}, false, 2, "", "unknown option"},  // Qt takes no "=" after -platform
      {{"file.xml"}, false, 2, "", "unexpected argument \"file.xml\""},
      {{"-"}, false, 2, "", "unexpected argument \"-\""},
      {{"-platform"}, false, 2, "", "\"-platform\" needs a value"},
      {{"-display", ":1", "--help"}, false, 0, "Usage: quillon", ""},
  };
  for (const Case& c : cases) {
    const TCommandLineAnswer answer = ReadCommandLine(c.arguments);
    const std::string arguments = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(answer.Run, c.run) << arguments;
    EXPECT_EQ(answer.ExitCode, c.exitCode) << arguments;
    EXPECT_TRUE(answer.Output.contains(QLatin1String(c.output))) << arguments << ": " << answer.Output.toStdString();
    EXPECT_TRUE(answer.Error.contains(QLatin1String(c.error))) << arguments << ": " << answer.Error.toStdString();
    EXPECT_EQ(answer.Output.isEmpty(), *c.output == '\0') << arguments;
    EXPECT_EQ(answer.Error.isEmpty(), *c.error == '\0') << arguments;
    if (!answer.Error.isEmpty()) {
      EXPECT_TRUE(answer.Error.endsWith(QLatin1String("(quillon --help lists the options)\n"))) << arguments;
    }
  }
  EXPECT_EQ(ReadCommandLine({"--version"}).Output, QStringLiteral("Quillon %1\n").arg(ProgramVersionText()));
}
