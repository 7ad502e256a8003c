// Paints one viewport of a film-like list of N rows through the widget's own
// painting routine (the same one its paint event uses), at the size of a
// maximised window on a 1920x1080 screen, scrolled to the middle of the list.

#include "gui/listctrl/list_impl.h"
#include "gui/listctrl/list_resources.h"
#include "support/film_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace corvala;

namespace {

void paintViewport(benchmark::State &state)
{
    const int rows = int(state.range(0));
    CListCtrlData model(1000);
    CListImpl list;
    list.Attach(&model);
    list.SetImageList(filmIconImages(1.0));
    testing::addFilmColumns(model);
    testing::fillFilms(model, rows);
    list.resize(1900, 960);
    list.show();
    QCoreApplication::processEvents();
    for (int r = rows / 2; r < rows / 2 + 6 && r < rows; ++r)
        model.AddToSelection(r);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);

    QImage image(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        list.PaintTo(p, image.rect());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["visible_rows"] = list.WholeRows();
}

} // namespace

BENCHMARK(paintViewport)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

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
