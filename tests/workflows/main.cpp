// Runs the unit tables of the workflows, then the runs against corvala-shopd.
#include <QCoreApplication>

int runWorkflowUnitTests(int argc, char **argv);
int runWorkflowTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runWorkflowUnitTests(argc, argv);
    failed += runWorkflowTests(argc, argv);
    return failed;
}
