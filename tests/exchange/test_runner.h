#pragma once
// Several test classes share one executable. Function names given on the
// command line go only to the class that has them, so that
// "test_exchange formExchange" runs just that function.
#include <QObject>
#include <QStringList>
#include <QTest>

namespace corvala::test {

inline int runTestObject(QObject &tests, int argc, char **argv)
{
    static const QStringList optionsWithValue{"-o", "-maxwarnings", "-eventdelay", "-keydelay",
                                              "-mousedelay", "-platform", "-seed", "-repeat"};
    QStringList args{QString::fromLocal8Bit(argv[0])};
    bool functionsNamed = false;
    bool anyHere = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u'-')) {
            args << arg;
            if (optionsWithValue.contains(arg) && i + 1 < argc)
                args << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        functionsNamed = true;
        const QByteArray function = arg.section(u':', 0, 0).toLatin1() + "()";
        if (tests.metaObject()->indexOfMethod(function.constData()) >= 0) {
            args << arg;
            anyHere = true;
        }
    }
    if (functionsNamed && !anyHere)
        return 0;
    return QTest::qExec(&tests, args);
}

} // namespace corvala::test
