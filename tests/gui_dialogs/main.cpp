// Runs every test class of the secondary windows and widgets; the exit code
// counts the failures. Screenshots go to <build>/screenshots.
#include <QApplication>

int runDialogUnitsTests(int argc, char **argv);
int runMessageBoxTests(int argc, char **argv);
int runStaticsTests(int argc, char **argv);
int runPasswordDialogTests(int argc, char **argv);
int runCompletionPopupTests(int argc, char **argv);
int runSearchOptionsWindowTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runDialogUnitsTests(argc, argv);
    failures += runMessageBoxTests(argc, argv);
    failures += runStaticsTests(argc, argv);
    failures += runPasswordDialogTests(argc, argv);
    failures += runCompletionPopupTests(argc, argv);
    failures += runSearchOptionsWindowTests(argc, argv);
    return failures;
}
