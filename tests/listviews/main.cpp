// One executable for the list views: runs every test class in turn and fails
// when any of them failed.
#include "support/test_runner.h"

CORVALA_TEST_GUILESS_MAIN(TestCompletion, TestFilmList, TestRelated, TestHistory)
