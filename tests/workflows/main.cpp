// Runs the unit tables of the workflows, then the runs against corvala-shopd.
// Naming test functions on the command line runs only the objects that have
// them, as a single Qt Test object would.
#include <QCoreApplication>
#include <QTest>

#include <cstring>

int runWorkflowUnitTests(int argc, char **argv);
int runWorkflowTests(int argc, char **argv);
bool workflowUnitTestsHave(const char *function);
bool workflowTestsHave(const char *function);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool named = false, units = false, runs = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        named = true;
        units = units || workflowUnitTestsHave(argv[i]);
        runs = runs || workflowTestsHave(argv[i]);
    }
    int failed = 0;
    if (!named || units)
        failed += runWorkflowUnitTests(argc, argv);
    if (!named || runs)
        failed += runWorkflowTests(argc, argv);
    return failed;
}
