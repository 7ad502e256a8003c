// Ticks every row of a film-like list of 100 000 rows, as select-all and
// select-none do, three ways: the list model alone; with the list widget
// attached and no screen reader listening (the program's everyday case);
// and with something listening to the accessibility events (a recorder in
// place of the platform's bridge, which an offscreen run does not have).
// The first two must cost the same: the widget follows its model for
// assistive technology only while one is there.

#include "gui/listctrl/list_accessibility_watch.h"
#include "gui/listctrl/list_impl.h"
#include "support/film_fixture.h"

#include <QAccessible>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace corvala;

namespace {

enum Setting {
    ModelAlone = 0,
    WidgetNobodyListening = 1,
    WidgetListening = 2
};

void tickEveryRow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const auto setting = Setting(state.range(1));
    CListCtrlData model(1000);
    testing::addFilmColumns(model);
    testing::fillFilms(model, rows);
    std::unique_ptr<CListImpl> list;
    long heard = 0;
    if (setting == WidgetListening)
        ListAccessibilityWatch::setSink([&heard](QAccessibleEvent *) { ++heard; });
    if (setting != ModelAlone) {
        list = std::make_unique<CListImpl>();
        list->Attach(&model);
    }
    int value = 1;
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r)
            model.SetItemCheck(r, 0, value, TickNotify::Quiet);
        value = 1 - value;
    }
    state.counters["events"] = benchmark::Counter(double(heard), benchmark::Counter::kAvgIterations);
    ListAccessibilityWatch::setSink({});
}

} // namespace

BENCHMARK(tickEveryRow)
    ->ArgsProduct({{100000}, {ModelAlone, WidgetNobodyListening, WidgetListening}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
