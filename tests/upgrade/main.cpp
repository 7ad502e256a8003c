// Runs every test class of the self-upgrade; the exit code counts the failures.
#include "support/test_runner.h"

CORVALA_TEST_MAIN(TestUpgradeDownload, TestUpgradeWindow, TestUpgradeHandOver, TestUpgradeRealProgram)
