#include "core/selection/capacity.h"

#include "core/common/text_rules.h"

#include <cmath>
#include <cstdio>

namespace corvala::capacity {

namespace {

// printf formatting, so that halves round exactly as the stored texts of
// earlier versions did (QString::asprintf rounds on its own).
QString cFormat(const char *format, double value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0)
    return {};
  return QString::fromLatin1(buffer, qMin(n, int(sizeof buffer) - 1));
}

} // namespace

double readBackGb(const QString &text) {
  QString copy = text;
  copy.remove(QLatin1Char('G'));
  return atofValue(copy);
}

QString formatTotal(double gb) {
  return cFormat("%.2f", gb) + QLatin1Char('G');
}

QString formatCapacity(double gb) {
  return cFormat("%.0f", gb) + QLatin1Char('G');
}

double usableCapacity(double diskCount, double diskSizeGb) {
  return diskCount * diskSizeGb * kUsableFraction;
}

double gaugeSplit(double total, double capacity) {
  const double x = total / capacity * kGaugeScale;
  if (std::isnan(x))
    return kGaugeHigh; // 0/0: nothing selected and nothing to fill
  if (x > kGaugeHigh)
    return kGaugeLow;
  if (x < kGaugeLow)
    return kGaugeHigh;
  return 1.0 - x;
}

Rgb gaugeColour(double total, double capacity) {
  if (!(capacity - total >= kWarningMarginGb))
    return kGaugeRed;
  // Here total < capacity - 0.1 and capacity > 0, so the ratio is below 1
  // for non-negative totals; clamp anyway before the conversion.
  double scaled = kGreenScale * total / capacity;
  if (!std::isfinite(scaled) || scaled < 0)
    scaled = 0;
  const int g = int(scaled) & 0xFF;
  return Rgb(0, g, 0);
}

QString overflowText(double amount) {
  return QStringLiteral("已选电影容量超出硬盘容量") + formatTotal(amount);
}

QString overflowCaption() {
  return QStringLiteral("【温馨提示】请去掉适量的电影");
}

} // namespace corvala::capacity
