#include <QTest>
int runProbeTests(int, char **) { return 0; }
