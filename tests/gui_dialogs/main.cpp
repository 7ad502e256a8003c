// Runs every test class of the secondary windows and widgets; the exit code
// counts the failures. Screenshots go to <build>/screenshots.
#include "support/test_runner.h"

CORVALA_TEST_MAIN(TestDialogUnits, TestMessageBox, TestStatics, TestPasswordDialog, TestCompletionPopup,
                  TestSearchOptionsWindow, TestListImportDialog)
