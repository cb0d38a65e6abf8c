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

#include "list_canvas.h"
#include "quirelle_app.h"

namespace {

using namespace quirelle;

app::QuirelleApp* window_with(int n) {
    static std::map<int, std::unique_ptr<app::QuirelleApp>> made;
    auto& w = made[n];
    if (w) return w.get();
    w = std::make_unique<app::QuirelleApp>();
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
                     [](const auto& a, const auto& b) { return view::lower(a.name) < view::lower(b.name); });
    w->families = std::move(fams);
    for (const auto& name : real) w->tk_names[view::lower(name.toStdString())] = name.toStdString();
    w->_loading = false;
    w->canvas->resize(600, 620);
    w->refresh_list();
    return w.get();
}

void paint(app::QuirelleApp& w) {
    QImage img(w.canvas->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    w._paint_list(p, img.rect());
}

void BM_PaintScreen(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    w.scroll_y = w._max_scroll() / 2;
    paint(w);  // warm the font cache
    for (auto _ : state) paint(w);
}

void BM_ScrollAndPaint(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    w.scroll_y = 0;
    for (auto _ : state) {
        w.scroll_y = (w.scroll_y + 72) % std::max(w._max_scroll(), 1);
        w._clamp_scroll();
        paint(w);
    }
}

void BM_RefreshList(benchmark::State& state) {
    auto& w = *window_with(static_cast<int>(state.range(0)));
    for (auto _ : state) w.refresh_list();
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
