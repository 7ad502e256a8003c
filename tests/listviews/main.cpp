// One executable for the list views: runs every test class in turn and fails
// when any of them failed.
#include <QCoreApplication>

int runCompletionTests(int argc, char **argv);
int runFilmListTests(int argc, char **argv);
int runRelatedFilmsTests(int argc, char **argv);
int runHistoryListTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (auto run : {runCompletionTests, runFilmListTests, runRelatedFilmsTests, runHistoryListTests})
        failed += run(argc, argv) != 0 ? 1 : 0;
    return failed;
}
