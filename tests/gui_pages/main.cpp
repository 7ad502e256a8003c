// The page views need the browser engine, which must be set up before the
// application object exists; they get an executable of their own.
#include "support/test_runner.h"

#include <QtGlobal>

#include <unistd.h>

// The browser engine frees some of its own objects through a base class of
// a different size, which AddressSanitizer reports as a type mismatch on the
// first page torn down. That is in the engine, not in this program; every
// other check stays on. (Options from ASAN_OPTIONS still apply on top.)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

const corvala::testing::BeforeApplicationHook engineSetUp([](int, char **) -> std::optional<int> {
    // The engine's sandbox refuses to run as root, which the build machines
    // do; an ordinary user keeps it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return std::nullopt;
});

} // namespace

CORVALA_TEST_MAIN(TestPageView)
