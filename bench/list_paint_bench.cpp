// Painting one screen of the font list (the list card at the window's default size) with a
// warm font cache, over catalogs of 2,000 and 20,000 families named after the machine's
// own font families, so every sample is drawn in a real font. Also: a scroll step (wheel
// notch + paint), which must not lay the list out again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "window/font_list.h"
#include "window/main_window.h"
#include "model/session.h"

namespace {

using namespace quirelle;

app::MainWindow* window_with(int n) {
    static std::map<int, std::unique_ptr<app::MainWindow>> made;
    auto& w = made[n];
    if (w) return w.get();
    w = std::make_unique<app::MainWindow>();
    w->resize(1360, 880);
    const QStringList real = QFontDatabase::families();
    std::vector<catalog::FamilyRecord> fams;
    for (int i = 0; i < n; ++i) {
        catalog::FamilyRecord f;
        // Real family names first, then numbered copies drawn in those fonts' look-alikes.
        f.name = real[i % real.size()].toStdString() + (i < real.size() ? "" : " " + std::to_string(i));
        f.category = i % 3 ? "sans" : "serif";
        f.has_extras = i % 5 == 0;
        fams.push_back(std::move(f));
    }
    std::stable_sort(fams.begin(), fams.end(),
                     [](const auto& a, const auto& b) { return rules::lower(a.name) < rules::lower(b.name); });
    catalog::CatalogDocument doc;
    doc.families = std::move(fams);
    std::vector<std::string> toolkit;
    for (const auto& name : real) toolkit.push_back(name.toStdString());
    w->list().canvas()->resize(600, 620);
    w->session().apply_catalog(std::move(doc), toolkit, {});
    return w.get();
}

void paint(app::MainWindow& w) {
    QImage img(w.list().canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    w.list().paint(p);
}

void BM_PaintScreen(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    w.list().scroll_to(w.list().max_scroll() / 2);
    paint(w);  // warm the font cache
    for (auto _ : state) paint(w);
}

void BM_ScrollAndPaint(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    w.list().scroll_to(0);
    for (auto _ : state) {
        w.list().scroll_to((w.list().scroll_y() + 72) % std::max(w.list().max_scroll(), 1));
        paint(w);
    }
}

void BM_RefreshList(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    for (auto _ : state) w.list().refresh_list();
}

}  // namespace

BENCHMARK(BM_PaintScreen)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAndPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
