#pragma once

// A static text that works as a link: link-coloured and underlined, a hand
// pointer over it, reachable with Tab and activated with a click, Space or
// Enter. It only tells that it was activated; the window decides what opening
// the link means (normally the user's own web browser).

#include <QUrl>
#include <QWidget>

namespace corvala {

class CHyperLink : public QWidget {
    Q_OBJECT

public:
    explicit CHyperLink(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The page behind the link, shown as the tooltip and sent with clicked().
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    // After the first activation the link takes the visited colour.
    bool visited() const { return m_visited; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static const QColor &linkColour();
    static const QColor &visitedColour();

signals:
    void clicked(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void activate();
    QFont linkFont() const;
    static constexpr int textFlags();

    QString m_text;
    QString m_url;
    bool m_visited = false;
    bool m_pressed = false;
};

} // namespace corvala
