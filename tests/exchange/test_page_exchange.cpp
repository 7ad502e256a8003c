#include <QTest>
int runPageExchangeTests(int, char **) { return 0; }
