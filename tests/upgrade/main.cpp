// Runs every test class of the self-upgrade; the exit code counts the failures.
#include <QApplication>

int runUpgradeDownloadTests(int argc, char **argv);
int runUpgradeWindowTests(int argc, char **argv);
int runUpgradeHandOverTests(int argc, char **argv);
int runUpgradeRealProgramTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runUpgradeDownloadTests(argc, argv);
    failures += runUpgradeWindowTests(argc, argv);
    failures += runUpgradeHandOverTests(argc, argv);
    failures += runUpgradeRealProgramTests(argc, argv);
    return failures;
}
