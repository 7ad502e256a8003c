#pragma once
// The one way every test executable runs its test classes.
//
// Each test class is made known once, in the file that defines it:
//
//     CORVALA_TEST_CLASS(TestSomething)
//
// and each executable has one main, naming its classes in the order they run:
//
//     CORVALA_TEST_MAIN(TestSomething, TestOther)       // QApplication or QGuiApplication as linked
//     CORVALA_TEST_GUILESS_MAIN(TestSomething)          // QCoreApplication only
//
// A class named in a main but never made known fails to link. With no
// function names on the command line every class runs; a name
// ("someFunction" or "someFunction:row") goes only to the class that has it,
// so that "build/tests/x/test_x someFunction" runs just that function
// whichever class of the executable holds it. A name no class has is an
// error: nothing runs and the exit code is 1.
#include <QObject>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace corvala::testing {

// Made by CORVALA_TEST_CLASS for each test class, in the class's own file.
template <typename TestClass>
std::unique_ptr<QObject> makeTestObject();

// Work an executable must do before its application object exists (the
// page engine's attributes), or a helper mode its own tests start it in.
// Returning a value ends the process with it; nothing goes on to the tests.
using BeforeApplication = std::function<std::optional<int>(int argc, char **argv)>;

namespace detail {

inline BeforeApplication &beforeApplicationHook()
{
    static BeforeApplication hook;
    return hook;
}

inline bool isOptionWithValue(const QString &arg)
{
    static const QStringList optionsWithValue{"-o",          "-maxwarnings", "-eventdelay", "-keydelay",
                                              "-mousedelay", "-platform",    "-seed",       "-repeat"};
    return optionsWithValue.contains(arg);
}

inline bool hasFunction(const QObject &tests, const QString &name)
{
    const QByteArray function = name.section(u':', 0, 0).toLatin1() + "()";
    return tests.metaObject()->indexOfMethod(function.constData()) >= 0;
}

// Runs one class with the options of the command line and those of its
// named functions it has; 0 without running anything when functions are
// named and none is here.
inline int runTestObject(QObject &tests, int argc, char **argv)
{
    QStringList args{QString::fromLocal8Bit(argv[0])};
    bool functionsNamed = false;
    bool anyHere = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u'-')) {
            args << arg;
            if (isOptionWithValue(arg) && i + 1 < argc)
                args << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        functionsNamed = true;
        if (hasFunction(tests, arg)) {
            args << arg;
            anyHere = true;
        }
    }
    if (functionsNamed && !anyHere)
        return 0;
    return QTest::qExec(&tests, args);
}

// Runs the classes of one executable in order; the exit code counts the
// failures (and is 1 for a function name that no class has).
inline int runTestObjects(const std::vector<QObject *> &objects, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u'-')) {
            if (isOptionWithValue(arg))
                ++i;
            continue;
        }
        bool known = false;
        for (QObject *tests : objects)
            known = known || hasFunction(*tests, arg);
        if (!known) {
            std::fprintf(stderr, "Unknown test function: %s\n", argv[i]);
            return 1;
        }
    }
    int failures = 0;
    for (QObject *tests : objects)
        failures += runTestObject(*tests, argc, argv);
    return failures;
}

// The body of every test main: the hook, the application object, the classes
// made after it (widgets need it) and run in the order named.
template <typename App, typename... TestClasses>
int runMain(int argc, char **argv)
{
    if (const BeforeApplication &hook = beforeApplicationHook())
        if (const std::optional<int> exitCode = hook(argc, argv))
            return *exitCode;
    App app(argc, argv);
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::unique_ptr<QObject> owned[] = {makeTestObject<TestClasses>()...};
    std::vector<QObject *> objects;
    for (const std::unique_ptr<QObject> &tests : owned)
        objects.push_back(tests.get());
    return runTestObjects(objects, argc, argv);
}

} // namespace detail

// Registers the executable's BeforeApplication work; used as the initialiser
// of a namespace-scope constant in the file that needs it.
struct BeforeApplicationHook {
    explicit BeforeApplicationHook(BeforeApplication hook) { detail::beforeApplicationHook() = std::move(hook); }
};

} // namespace corvala::testing

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define CORVALA_TEST_APP QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define CORVALA_TEST_APP QGuiApplication
#else
#include <QCoreApplication>
#define CORVALA_TEST_APP QCoreApplication
#endif

// Makes a test class known to the main of its executable. At namespace scope,
// after the class.
#define CORVALA_TEST_CLASS(TestClass)                                                                                  \
    template <>                                                                                                        \
    std::unique_ptr<QObject> corvala::testing::makeTestObject<TestClass>()                                             \
    {                                                                                                                  \
        return std::make_unique<TestClass>();                                                                          \
    }

// The declarations a main needs of each class it names (which may live in
// another file of the executable).
#define CORVALA_TEST_DECLARE_(TestClass)                                                                               \
    class TestClass;                                                                                                   \
    template <>                                                                                                        \
    std::unique_ptr<QObject> corvala::testing::makeTestObject<TestClass>();

#define CORVALA_TEST_EACH_1_(m, a) m(a)
#define CORVALA_TEST_EACH_2_(m, a, ...) m(a) CORVALA_TEST_EACH_1_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_3_(m, a, ...) m(a) CORVALA_TEST_EACH_2_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_4_(m, a, ...) m(a) CORVALA_TEST_EACH_3_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_5_(m, a, ...) m(a) CORVALA_TEST_EACH_4_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_6_(m, a, ...) m(a) CORVALA_TEST_EACH_5_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_7_(m, a, ...) m(a) CORVALA_TEST_EACH_6_(m, __VA_ARGS__)
#define CORVALA_TEST_EACH_8_(m, a, ...) m(a) CORVALA_TEST_EACH_7_(m, __VA_ARGS__)
#define CORVALA_TEST_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, name, ...) name
#define CORVALA_TEST_EACH_(m, ...)                                                                                     \
    CORVALA_TEST_PICK_(__VA_ARGS__, CORVALA_TEST_EACH_8_, CORVALA_TEST_EACH_7_, CORVALA_TEST_EACH_6_,                  \
                       CORVALA_TEST_EACH_5_, CORVALA_TEST_EACH_4_, CORVALA_TEST_EACH_3_, CORVALA_TEST_EACH_2_,         \
                       CORVALA_TEST_EACH_1_)                                                                           \
    (m, __VA_ARGS__)

#define CORVALA_TEST_MAIN_WITH_(App, ...)                                                                              \
    CORVALA_TEST_EACH_(CORVALA_TEST_DECLARE_, __VA_ARGS__)                                                             \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return corvala::testing::detail::runMain<App, __VA_ARGS__>(argc, argv);                                        \
    }

// main() of an executable, with the application object the linked Qt modules
// call for (as QTEST_MAIN builds it).
#define CORVALA_TEST_MAIN(...) CORVALA_TEST_MAIN_WITH_(CORVALA_TEST_APP, __VA_ARGS__)

// The same for classes that need no GUI.
#define CORVALA_TEST_GUILESS_MAIN(...) CORVALA_TEST_MAIN_WITH_(QCoreApplication, __VA_ARGS__)
