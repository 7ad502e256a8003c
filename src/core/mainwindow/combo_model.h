#pragma once

#include <QObject>
#include <QStringList>

namespace corvala {

// The contents and current entry of one drop-down combo of the main window.
class ComboModel : public QObject {
    Q_OBJECT
public:
    explicit ComboModel(int controlId = 0, QObject *parent = nullptr) : QObject(parent), m_controlId(controlId) {}

    int controlId() const { return m_controlId; }
    const QStringList &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    int currentIndex() const { return m_current; }
    // The current entry's text; empty when nothing is selected.
    QString currentText() const { return m_items.value(m_current); }
    QString itemText(int index) const { return m_items.value(index); }

    // Replaces the entries; nothing is selected afterwards.
    void setItems(const QStringList &items)
    {
        m_items = items;
        m_current = -1;
        emit changed();
    }
    void addItem(const QString &text)
    {
        m_items << text;
        emit changed();
    }
    void clear() { setItems({}); }
    // An index outside the entries selects nothing (-1), as a combo does.
    void setCurrentIndex(int index)
    {
        m_current = (index >= 0 && index < m_items.size()) ? index : -1;
        emit changed();
    }

signals:
    void changed();

private:
    int m_controlId;
    QStringList m_items;
    int m_current = -1;
};

} // namespace corvala
