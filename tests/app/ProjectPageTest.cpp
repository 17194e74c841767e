#include "MainFormFixture.h"

#include "controls/Dialogs.h"
#include "grid/FloatGrid.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>

TEST_F(MainFormTest, StartShowsTheFirstProject) {
  TQuillonMainForm& f = Start();
  ASSERT_NE(f.GetSelectedProject(), nullptr);
  EXPECT_EQ(f.Edit1->text(), f.GetSelectedProject()->Name());
}
