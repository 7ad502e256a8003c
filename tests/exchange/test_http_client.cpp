#include <QTest>
int runHttpClientTests(int, char **) { return 0; }
