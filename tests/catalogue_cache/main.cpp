// One executable runs the test classes of the cache files.
#include "support/test_runner.h"

CORVALA_TEST_GUILESS_MAIN(TestCatalogueCache, TestStarCache, TestFilterDefinitions, TestFilmCatalogue)
