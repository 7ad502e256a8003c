// Runs every test class of the transport; the exit code counts the failures.
#include "support/test_runner.h"

CORVALA_TEST_GUILESS_MAIN(TestPageCharset, TestHtmlDocument, TestHtmlNesting, TestHttpClient, TestPageExchange,
                          TestProbe)
