// One executable runs the test classes of the cache files.
#include <QCoreApplication>
#include <QTest>

int runCatalogueCacheTests(int argc, char **argv);
int runStarCacheTests(int argc, char **argv);
int runFilterDefinitionTests(int argc, char **argv);
int runFilmCatalogueTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runCatalogueCacheTests(argc, argv);
    failures += runStarCacheTests(argc, argv);
    failures += runFilterDefinitionTests(argc, argv);
    failures += runFilmCatalogueTests(argc, argv);
    return failures;
}
