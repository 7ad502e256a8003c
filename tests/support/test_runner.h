#pragma once
// The one way every test executable runs its test classes. With no function
// names on the command line every class runs; a name ("someFunction" or
// "someFunction:row") goes only to the class that has it, so that
// "build/tests/x/test_x someFunction" runs just that function whichever
// class of the executable holds it. A name no class has is an error.
#include <QObject>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <initializer_list>
#include <type_traits>

namespace corvala::testing {

namespace detail {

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

} // namespace detail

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
            if (detail::isOptionWithValue(arg) && i + 1 < argc)
                args << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        functionsNamed = true;
        if (detail::hasFunction(tests, arg)) {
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
inline int runTestObjects(std::initializer_list<QObject *> objects, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u'-')) {
            if (detail::isOptionWithValue(arg))
                ++i;
            continue;
        }
        bool known = false;
        for (QObject *tests : objects)
            known = known || detail::hasFunction(*tests, arg);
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

} // namespace corvala::testing

// main() of an executable with one test class, as QTEST_MAIN builds it (the
// application object the linked Qt modules call for), run through the
// runner above.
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

#define CORVALA_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        CORVALA_TEST_APP app(argc, argv);                                                                              \
        if constexpr (!std::is_same_v<CORVALA_TEST_APP, QCoreApplication>)                                             \
            QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);                                                     \
        TestClass tests;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return corvala::testing::runTestObjects({&tests}, argc, argv);                                                 \
    }

// The same for a class that needs no GUI.
#define CORVALA_TEST_GUILESS_MAIN(TestClass)                                                                           \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        TestClass tests;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return corvala::testing::runTestObjects({&tests}, argc, argv);                                                 \
    }
