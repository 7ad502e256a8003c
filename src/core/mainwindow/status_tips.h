#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvala {

// The six-part status bar and the rotating usage tips. Mode 0 while the
// program starts, 1 while the customer selects films, 2 while an order is
// browsed. Part 3 shows the filter name (mode 1) or the order number
// (mode 2), part 5 the current tip.
class StatusTips : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusParts = 6;
    static constexpr int kFilterPart = 3;
    static constexpr int kTipPart = 5;

    // Agent builds leave out the tips about member cards.
    explicit StatusTips(bool agentBuild, QObject *parent = nullptr);

    // "当前状态:|系统初始化|..." and its siblings; empty for an unknown mode.
    static QString statusFormat(int mode);

    const QStringList &parts() const { return m_parts; }
    QString part(int index) const { return m_parts.value(index); }
    int mode() const { return m_mode; }
    const QString &tipKey() const { return m_tipKey; }
    int tipIndex() const { return m_tipIndex; }

    // The tips of one mode and key, in the order they are shown (empty when
    // the key has none).
    QStringList tips(int mode, const QString &key) const;

    // Make the mode current and write its six parts. Mode 0 and 2 bring their
    // own tip key; mode 1 keeps the key the filter code set.
    void setStatusMode(int mode);

    // Write the filter name (mode 1) or the browsed order's number (mode 2)
    // into part 3. In mode 1 the name also becomes the tip key, starting again
    // from the first tip.
    void setFilterText(const QString &text);

    void setTipKey(const QString &key);

    // Show the next tip of the current key in part 5 and advance. A key
    // without tips leaves the previous tip on screen.
    void showNextTip();

    // A message of the program's own in the tip part (what a command just
    // did); the next tip replaces it.
    void showTipText(const QString &text);

signals:
    void changed();

private:
    QStringList m_parts;
    QHash<QString, QStringList> m_tables[3];
    int m_mode = 0;
    QString m_tipKey;
    int m_tipIndex = 0;
};

} // namespace corvala
