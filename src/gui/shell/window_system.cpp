/*
 * Creates the QApplication in two stages: a check of the environment, which can refuse before Qt
 * tries anything, then the construction under a temporary message handler. Meanwhile holdMessage()
 * collects the toolkit's output in g_heldMessages. A fatal message turns into one line and ends
 * the process; otherwise createApplication() puts the previous handler back and replays the list
 * on stderr. The state is global because a Qt message handler is a plain function.
 */
#include "gui/shell/window_system.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvala {

namespace {

// Messages the toolkit gives while the application object is being made: kept
// until it is known whether the start worked.
QStringList g_heldMessages;
QtMessageHandler g_previousHandler = nullptr;

QString displayName()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : display;
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_heldMessages << qFormatLogMessage(type, context, message);
        return;
    }
    // The toolkit found no window system it could use and is about to abort.
    const QString reason =
        g_heldMessages.join(u'\n').contains(QLatin1String("could not connect to display"))
            ? QStringLiteral("the display \"%1\" does not answer").arg(displayName())
            : QStringLiteral("the window system could not be started (%1)").arg(message.section(u'\n', 0, 0).trimmed());
    std::fprintf(stderr, "%s\n", qPrintable(noDisplayMessage(reason)));
    // _Exit() runs no destructors or exit handlers, which suits a half-built QApplication, but it
    // need not flush stdio either, hence this call.
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
}

} // namespace

QString missingDisplayReason(const QProcessEnvironment &env)
{
    // Only the plugin name counts: "xcb:key=value" is judged as "xcb".
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM")).section(u':', 0, 0).trimmed();
    const bool display = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platform.isEmpty() && !display && !wayland)
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // WAYLAND_DISPLAY does not help here, since the xcb plugin speaks only X11.
    if (platform == u"xcb" && !display)
        return QStringLiteral("DISPLAY is not set");
    return {};
}

QString noDisplayMessage(const QString &reason)
{
    return QStringLiteral("corvala: no display to open the window on (%1): set DISPLAY to a running X display, "
                          "or start corvala under xvfb-run")
        .arg(reason);
}

// argc stays a reference because QApplication keeps it and argv: both must outlive the returned
// object.
std::unique_ptr<QApplication> createApplication(int &argc, char **argv)
{
    const QString reason = missingDisplayReason(QProcessEnvironment::systemEnvironment());
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplayMessage(reason)));
        return nullptr;
    }
    g_heldMessages.clear();
    g_previousHandler = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    const QStringList held = std::exchange(g_heldMessages, {});
    for (const QString &line : held)
        std::fprintf(stderr, "%s\n", qPrintable(line));
    return app;
}

} // namespace corvala
