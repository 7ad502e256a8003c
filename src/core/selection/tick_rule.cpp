#include "core/selection/tick_rule.h"

#include "core/common/text_rules.h"
#include "core/mainwindow/main_state.h"
#include "core/mainwindow/ui_port.h"
#include "core/selection/capacity.h"

#include <cmath>

namespace corvala {

namespace {

void computeCapacity(MainState &state, int countIndex, int sizeIndex) {
  state.draft.diskCountChoice = countIndex;
  state.draft.diskSizeChoice = sizeIndex;
  const double count = atofValue(state.diskCountCombo.itemText(countIndex));
  const double size = atofValue(state.diskSizeCombo.itemText(sizeIndex));
  state.capacityText = capacity::formatCapacity(capacity::usableCapacity(count, size));
  updateGauge(state);

  GaugeState band = state.gauge(ctl::CapacityBand);
  band.caption = state.capacityText;
  state.setGauge(ctl::CapacityBand, band);
}

// The value of the last total text this rule wrote. A select-all ticks every
// row, and reading the text back at each step cost as much as the rest of the
// tick. The kept copy shares the text's buffer (a text we formatted, so it
// owns it), so while the total is still that very text (same buffer, same
// length) its value is known; any other text, whoever set it, is read back.
struct KeptTotal {
  QString text;
  double value = 0.0;
};

thread_local KeptTotal keptTotal;

double totalValue(const QString &text) {
  if (!text.isNull() && text.constData() == keptTotal.text.constData() &&
      text.size() == keptTotal.text.size())
    return keptTotal.value;
  return capacity::readBackGb(text);
}

void setTotal(MainState &state, double gb) {
  double value = 0.0;
  state.totalText = capacity::formatTotal(gb, value);
  keptTotal.text = state.totalText;
  keptTotal.value = value;
}

int tickValue(const CListCtrlData &list, int row) {
  return decimalValue(list.GetItemText(row, 0));
}

} // namespace

void updateGauge(MainState &state) {
  const double c = std::fabs(capacity::readBackGb(state.capacityText));
  const double t = std::fabs(capacity::readBackGb(state.totalText));
  GaugeState g = state.gauge(ctl::CapacityGauge);
  g.remainder = capacity::gaugeSplit(t, c);
  g.end = capacity::gaugeColour(t, c);
  g.caption = state.totalText;
  state.setGauge(ctl::CapacityGauge, g);
}

void recomputeCapacity(MainState &state) {
  computeCapacity(state, state.diskCountCombo.currentIndex(), state.diskSizeCombo.currentIndex());
}

void refreshCapacity(MainState &state) {
  computeCapacity(state, state.draft.diskCountChoice, state.draft.diskSizeChoice);
}

void onTickChanged(MainState &state, int row, int notify) {
  CListCtrlData &list = state.filmList;
  quint32 data = 0;
  if (!list.GetItemData(row, &data))
    return;
  const int id = int(data);
  FilmRecord *film = state.catalogue.find(id);
  // While a row is being added it is not bound to its film yet: filling the
  // list never changes the total.
  if (!film)
    return;

  const bool ticked = tickValue(list, row) > 0;
  film->selected = ticked ? 1 : 0;
  const double total = totalValue(state.totalText);
  const double size = atofValue(film->sizeGb);
  std::set<int> &selected = state.draft.selected;

  if (ticked) {
    if (selected.count(id)) {
      state.paintTickedRow(row, *film, true);
      return;
    }
    selected.insert(id);
    setTotal(state, total + size);
    state.paintTickedRow(row, *film, true);
    if (notify) {
      const double cap = capacity::readBackGb(state.capacityText);
      const double left = cap - total - size;
      if (left < capacity::kWarningMarginGb)
        state.ui().messageBox(capacity::overflowCaption(), capacity::overflowText(-left));
      state.onCapacityChanged();
    }
    return;
  }

  // Only a film that was counted is taken off the total: unticking a row
  // that never counted must not lower it.
  if (selected.erase(id))
    setTotal(state, total - size);
  state.paintTickedRow(row, *film, false);
  if (notify)
    state.onCapacityChanged();
}

void selectAllOrNone(MainState &state) {
  state.closeDetailPane();
  state.closeRelatedPanel();
  CListCtrlData &list = state.filmList;
  // Copy: ticking never changes the selection, but stay safe if a hook does.
  const std::set<int> rows = list.GetSelectedItems();

  if (state.checkButtonChecks) {
    for (int row : rows)
      if (tickValue(list, row) <= 0)
        list.SetItemCheck(row, 0, 1, 0);
    const double c = std::fabs(capacity::readBackGb(state.capacityText));
    const double t = std::fabs(capacity::readBackGb(state.totalText));
    GaugeState g = state.gauge(ctl::CapacityGauge);
    g.remainder = capacity::gaugeSplit(t, c);
    g.end = capacity::gaugeColour(t, c);
    state.setGauge(ctl::CapacityGauge, g);
    if (c - t < capacity::kWarningMarginGb)
      state.ui().messageBox(capacity::overflowCaption(), capacity::overflowText(t - c));
  } else {
    for (int row : rows)
      if (tickValue(list, row) > 0)
        list.SetItemCheck(row, 0, 0, 0);
  }
  list.Invalidate();
  emit state.invalidated();
  state.onCapacityChanged();
}

} // namespace corvala
