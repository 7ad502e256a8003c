#include "gui/mainwindow/window_accessible.h"

#include "gui/mainwindow/gradient_static.h"
#include "gui/mainwindow/status_bar.h"

#include <QAccessibleWidget>

namespace corvala {

namespace {

// A gauge answers with its text as the value and as read-only text, so a
// screen reader speaks "已选容量 12.3G" and a review of the screen finds the
// number. Nothing in it can be selected or moved.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit GaugeAccessible(CGradientStatic *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    // A gauge with a label shows a value; one without (the related-films
    // band) is a caption.
    QAccessible::Role role() const override
    {
        return widget()->accessibleName().isEmpty() ? QAccessible::StaticText : QAccessible::ProgressBar;
    }

    QString text(QAccessible::Text t) const override
    {
        const QString shown = gaugeText();
        switch (t) {
        case QAccessible::Name: {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? shown : name;
        }
        case QAccessible::Value:
            return shown;
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.focusable = false;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface: the gauge text, read only.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString shown = gaugeText();
        start = qBound(0, start, int(shown.size()));
        end = end < 0 ? int(shown.size()) : qBound(start, end, int(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return int(gaugeText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString gaugeText() const
    {
        const auto *gauge = static_cast<const CGradientStatic *>(widget());
        return gauge ? gauge->gauge().caption : QString();
    }
};

// The status bar draws its six parts itself; it is read as one line of the
// parts that say something.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(StatusBar *bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        QStringList said;
        if (const auto *bar = static_cast<const StatusBar *>(widget()))
            for (const QString &part : bar->parts())
                if (!part.trimmed().isEmpty())
                    said << part.trimmed();
        return said.join(QLatin1Char(' '));
    }
};

QAccessibleInterface *windowFactory(const QString &, QObject *object)
{
    if (auto *gauge = qobject_cast<CGradientStatic *>(object))
        return new GaugeAccessible(gauge);
    if (auto *bar = qobject_cast<StatusBar *>(object))
        return new StatusBarAccessible(bar);
    return nullptr;
}

} // namespace

void installWindowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace corvala
