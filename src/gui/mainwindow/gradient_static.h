#pragma once

// A static control that shows a capacity as a bar filled with a colour
// gradient, its text written over it: the capacity band, the capacity gauge,
// the card gauge and the related-films band. What it shows comes whole from
// the core's GaugeState; the widget only draws.

#include "core/mainwindow/window_parts.h"

#include <QWidget>

namespace corvala {

class CGradientStatic : public QWidget {
    Q_OBJECT

public:
    explicit CGradientStatic(QWidget *parent = nullptr);

    void setGauge(const GaugeState &gauge);
    const GaugeState &gauge() const { return m_gauge; }

    // Right edge (exclusive) of the filled part for a client width: the
    // width less the whole percent of the remainder of it.
    static int filledWidth(double remainder, int clientWidth);
    // The colour of gradient band 0..254 between start and end.
    static QColor bandColour(const Rgb &start, const Rgb &end, int band);

    // The filled part starts this far left of the control, so the first
    // bands of the gradient fall outside it.
    static constexpr int kLeftOverhang = 3;
    static constexpr int kBands = 255;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GaugeState m_gauge;
};

} // namespace corvala
