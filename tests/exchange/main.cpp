// Runs every test class of the transport; the exit code counts the failures.
#include <QCoreApplication>

int runPageCharsetTests(int argc, char **argv);
int runHtmlDocumentTests(int argc, char **argv);
int runHtmlNestingTests(int argc, char **argv);
int runHttpClientTests(int argc, char **argv);
int runPageExchangeTests(int argc, char **argv);
int runProbeTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runPageCharsetTests(argc, argv);
    failures += runHtmlDocumentTests(argc, argv);
    failures += runHtmlNestingTests(argc, argv);
    failures += runHttpClientTests(argc, argv);
    failures += runPageExchangeTests(argc, argv);
    failures += runProbeTests(argc, argv);
    return failures;
}
