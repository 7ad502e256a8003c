// Bringing a list: 1 000 lines of a customer's list matched against the
// synthetic catalogue (20 000 and 100 000 films), the index built anew as
// every import builds it, and for scale the plain keyword search of one line
// through MainState, in the same run.
//
//   bench_list_import --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The lines mix what lists hold: titles as the shop writes them, with list
// numbers and years, English titles in other case and width, traditional
// characters, pinyin, typing errors, a Chinese and an English title on one
// line, and titles the shop does not have (which go through every step).

#include "catalogue_gen.h"

#include "core/catalogue/filter_definitions.h"
#include "core/common/chinese_variants.h"
#include "core/common/pinyin_table.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/film_filter.h"
#include "core/selection/list_import.h"
#include "core/selection/title_key.h"
#include "support/fake_ui_port.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace corvala;

namespace {

// Traditional forms of characters the generator's titles use.
QString traditional(QString text)
{
    static const std::map<QChar, QChar> forms{
        {u'风', u'風'}, {u'云', u'雲'}, {u'战', u'戰'}, {u'争', u'爭'}, {u'爱', u'愛'}, {u'传', u'傳'},
        {u'说', u'說'}, {u'无', u'無'}, {u'间', u'間'}, {u'时', u'時'}, {u'钢', u'鋼'}, {u'师', u'師'},
        {u'际', u'際'}, {u'梦', u'夢'}, {u'号', u'號'}, {u'环', u'環'}, {u'归', u'歸'}, {u'来', u'來'},
        {u'后', u'後'}, {u'秘', u'祕'}, {u'乐', u'樂'}, {u'尔', u'爾'}, {u'赎', u'贖'}, {u'阿', u'阿'}};
    for (QChar &c : text) {
        const auto it = forms.find(c);
        if (it != forms.end())
            c = it->second;
    }
    return text;
}

QString pinyinOf(const QString &title)
{
    QString out;
    for (QChar ch : title) {
        const PinyinTable::Readings r = PinyinTable::readingsOf(ch.unicode());
        if (r.isEmpty()) {
            if (ch.isLetterOrNumber())
                out += ch;
            continue;
        }
        const std::string_view syllable = PinyinTable::syllable(*r.begin());
        out += QLatin1String(syllable.data(), qsizetype(syllable.size()));
    }
    return out;
}

QList<ListLine> listOf(const FilmCatalogue &catalogue)
{
    std::vector<const FilmRecord *> films;
    for (const auto &[id, f] : catalogue)
        films.push_back(&f);
    QList<ListLine> lines;
    quint64 state = 24;
    auto pick = [&]() -> const FilmRecord & {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return *films[std::size_t(state >> 33) % films.size()];
    };
    auto add = [&](const QString &text) {
        ListLine l;
        l.title = text;
        lines << l;
    };
    auto chinese = [](const FilmRecord &f) {
        return withoutRecommendedMark(f.text(FilmField::ChineseName)).toString();
    };
    for (int i = 0; i < 300; ++i)
        add(chinese(pick()));
    for (int i = 0; i < 100; ++i) {
        const FilmRecord &f = pick();
        add(QStringLiteral("%1. 《%2》（%3）")
                .arg(i + 1)
                .arg(chinese(f))
                .arg(releaseYear(f.text(FilmField::ReleaseDate))));
    }
    for (int i = 0; i < 100; ++i) {
        const FilmRecord &f = pick();
        add(i % 2 ? f.englishName().toUpper() : f.englishName().toLower());
    }
    for (int i = 0; i < 100; ++i)
        add(traditional(chinese(pick())));
    for (int i = 0; i < 100; ++i)
        add(pinyinOf(chinese(pick())));
    for (int i = 0; i < 100; ++i) {
        QString t = chinese(pick());
        if (t.size() >= 5)
            t.remove(t.size() / 2, 1);
        else
            t[t.size() - 1] = u'爸';
        add(t);
    }
    for (int i = 0; i < 100; ++i) {
        const FilmRecord &f = pick();
        add(QStringLiteral("%1 %2 (%3)")
                .arg(chinese(f), f.text(FilmField::EnglishName))
                .arg(releaseYear(f.text(FilmField::ReleaseDate))));
    }
    // Titles the shop does not have: characters and words the generator
    // never uses, so they pass through every step.
    const QString absent = QStringLiteral("龙虎豹狼鹰蛇鱼鸟马牛羊猪狗猫鼠兔");
    const char *const words[] = {"Quantum", "Zebra", "Parade", "Velvet", "Harbor", "Copper", "Meadow", "Lantern"};
    for (int i = 0; i < 100; ++i) {
        if (i % 2) {
            QString t;
            for (int c = 0; c < 3 + i % 6; ++c)
                t += absent[(i * 7 + c * 3) % absent.size()];
            add(t);
        } else {
            add(QStringLiteral("%1 %2 %3").arg(words[i % 8], words[(i / 2) % 8], words[(i / 3) % 8]));
        }
    }
    return lines;
}

struct Bench {
    QTemporaryDir docs;
    FakeUiPort ui;
    std::unique_ptr<MainState> state;
    QList<ListLine> lines;

    explicit Bench(int films)
    {
        MainConfig config;
        config.documentsFolder = docs.path();
        config.baseUrl = QStringLiteral("https://shop.example");
        state = std::make_unique<MainState>(config, ui);
        state->initialise();
        state->showSidePages();
        bench::CatalogueGenOptions options;
        options.films = films;
        state->editCatalogue() = bench::generateCatalogue(options);
        state->filterCombo().setItems(fixedFilterEntries());
        state->filterCombo().setCurrentIndex(kFilterAllFilms);
        applyFilter(*state);
        lines = listOf(state->catalogue());
        ChineseVariants::shared(); // loaded once per run, as in the program
    }
};

Bench &benchFor(int films)
{
    static std::map<int, std::unique_ptr<Bench>> benches;
    auto &b = benches[films];
    if (!b)
        b = std::make_unique<Bench>(films);
    return *b;
}

void countResults(benchmark::State &st, const QList<LineMatch> &matches)
{
    int sure = 0, likely = 0, none = 0;
    for (const LineMatch &m : matches) {
        sure += m.certainty == MatchCertainty::Sure;
        likely += m.certainty == MatchCertainty::Likely;
        none += m.certainty == MatchCertainty::NotFound;
    }
    st.counters["sure"] = sure;
    st.counters["likely"] = likely;
    st.counters["not_found"] = none;
}

// What the customer waits for: the index over the catalogue and 1 000 lines.
void BM_Import1000Lines(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    QList<LineMatch> matches;
    for (auto _ : st) {
        const ListMatcher matcher(b.state->catalogue());
        matches = matcher.matchAll(b.lines);
        benchmark::DoNotOptimize(matches.data());
    }
    countResults(st, matches);
}

void BM_ImportIndexOnly(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    for (auto _ : st) {
        const ListMatcher matcher(b.state->catalogue());
        benchmark::DoNotOptimize(&matcher);
    }
}

void BM_ImportMatchOnly(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    const ListMatcher matcher(b.state->catalogue());
    QList<LineMatch> matches;
    for (auto _ : st) {
        matches = matcher.matchAll(b.lines);
        benchmark::DoNotOptimize(matches.data());
    }
    countResults(st, matches);
}

// For scale: one line typed into the keyword edit and searched, the film
// list rebuilt, as the search button does it.
void BM_KeywordSearchOneLine(benchmark::State &st)
{
    Bench &b = benchFor(int(st.range(0)));
    MainState &s = *b.state;
    const QString keyword = b.lines.front().title;
    b.ui.onSaveDialogData = [&](DialogData &d) { d.keyword = keyword; };
    for (auto _ : st)
        searchKeyword(s);
    b.ui.onSaveDialogData = nullptr;
    st.counters["rows"] = s.filmList().GetItemCount();
}

// The conversion's first use in a run: OpenCC's dictionaries and the set of
// characters it changes.
void BM_ConversionFirstUse(benchmark::State &st)
{
    for (auto _ : st) {
        const ChineseVariants variants;
        benchmark::DoNotOptimize(variants.isAvailable());
    }
}

} // namespace

BENCHMARK(BM_Import1000Lines)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportIndexOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMatchOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordSearchOneLine)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversionFirstUse)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
