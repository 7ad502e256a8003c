#pragma once
// The six-part status bar along the bottom of the main window, with a size
// grip at its right end. Part widths come from the widths of a few sample
// texts in the message font, so the bar fits whatever font the desktop uses.
#include <QStringList>
#include <QWidget>

class QSizeGrip;

namespace corvala {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    void setParts(const QStringList &parts);
    const QStringList &parts() const { return m_parts; }
    // Right edges of parts 0 to 4 in pixels; part 5 runs to the end.
    const QList<int> &edges() const { return m_edges; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measure();

    QStringList m_parts;
    QList<int> m_edges;
    QSizeGrip *m_grip = nullptr;
};

} // namespace corvala
