// Runs the unit tables of the workflows, then the runs against corvala-shopd.
#include "support/test_runner.h"

CORVALA_TEST_GUILESS_MAIN(TestWorkflowUnits, TestWorkflows)
