#pragma once

// The small window that shows a list cell's clipped text in full while the
// pointer rests on it.

#include "core/listctrl/list_types.h"

#include <QFont>
#include <QWidget>

namespace corvala {

class CTitleTip : public QWidget {
    Q_OBJECT

public:
    explicit CTitleTip(QWidget *owner);

    // Shows text in a window at globalRect (the text area's left minus 4, the
    // cell's top; the caller computes the size). customLook picks the
    // two-line rounded frame over the gradient; otherwise the tooltip colours.
    void ShowTip(const QRect &globalRect, const QString &text, const QFont &font, bool customLook,
                 const ListColourTable &colours, const QString &rowTip = QString());
    void HideTip();
    QString Text() const { return m_text; }
    QString RowTip() const { return m_rowTip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_rowTip;
    bool m_customLook = true;
    ListColourTable m_colours;
};

} // namespace corvala
