// List lines drawn from font files of a synthetic library of 20,000 one-face families (made
// by bench/make-library; QUIRELLE_BENCH_LIBRARY names a folder made before, otherwise one is
// made under the temporary folder on first run). fontconfig sees that library alone, as on
// a designer's machine where these fonts are installed.
//
//   ScreenCold: one screen (20 rows) with an empty face cache: every face read and loaded.
//   ScreenWarm: the same screen again, faces cached.
//   Scroll1000: a fresh cache, then screen after screen through 1,000 rows; counters give
//               the cache's bytes and the process's peak resident memory.
//   CjkScreen:  one screen of rows drawn from every face of the machine's Noto CJK
//               collections (Arg 0: the Regular files, as a list of those families shows
//               them; Arg 1: every weight), the default budget, the same cache screen after
//               screen; counters give the cache's bytes at the end of a screen and at most
//               while it was drawn, and the faces loaded again per screen.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <hb.h>

#include <cstdio>
#include <string>
#include <vector>

#include "face_cache.h"
#include "text_render.h"

namespace {

using namespace quirelle::render;

constexpr int FAMILIES = 20000;
constexpr int ROWS = 20;
constexpr int ROW_HEIGHT = 36;
const QString SAMPLE = QStringLiteral("Sphinx of black quartz, judge my vow");

QString library_dir() {
    QString dir = qEnvironmentVariable("QUIRELLE_BENCH_LIBRARY");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/quirelle-bench-library-20000");
    if (!QFile::exists(dir + "/fonts.conf")) {
        std::fprintf(stderr, "bench_render: writing %d families to %s\n", FAMILIES,
                     qPrintable(dir));
        QProcess::execute(QStringLiteral(QUIRELLE_MAKE_LIBRARY), {QString::number(FAMILIES), dir});
    }
    return dir;
}

std::vector<FaceKey>& library() {
    static std::vector<FaceKey> keys;
    return keys;
}

void load_library(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, {"*.otf", "*.ttf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    for (const QString& f : files) library().push_back({f.toStdString(), 0});
}

long proc_status_kb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLong();
    return 0;
}

TextStyle list_style() {
    TextStyle style;
    style.pixel_size = 24;
    return style;
}

void paint_screen(QImage& image, FaceCache& cache, std::size_t first) {
    const auto& keys = library();
    image.fill(Qt::white);
    QPainter p(&image);
    const FaceCache::Paint painting(cache);  // as the list paints
    const TextStyle style = list_style();
    for (int r = 0; r < ROWS; ++r) {
        const FaceKey& key = keys[(first + r) % keys.size()];
        draw_line(p, cache, key, QPointF(12, r * ROW_HEIGHT + 27), image.width() - 24, SAMPLE,
                  style);
    }
}

void BM_ScreenCold(benchmark::State& state) {
    QImage image(640, ROWS * ROW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    std::size_t first = 0;
    for (auto _ : state) {
        FaceCache cache;
        // A screen not drawn before in this run: the faces are not in Qt's caches either.
        paint_screen(image, cache, first);
        first += ROWS;
    }
    state.counters["faces/screen"] = ROWS;
}

void BM_ScreenWarm(benchmark::State& state) {
    QImage image(640, ROWS * ROW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    FaceCache cache;
    paint_screen(image, cache, 10000);
    for (auto _ : state) paint_screen(image, cache, 10000);
}

void BM_Scroll1000(benchmark::State& state) {
    QImage image(640, ROWS * ROW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    std::size_t peak_cache = 0, faces = 0;
    std::size_t first = 5000;
    for (auto _ : state) {
        FaceCache cache(static_cast<std::size_t>(state.range(0)) << 20);
        for (int row = 0; row < 1000; row += ROWS) {
            paint_screen(image, cache, first + row);
            peak_cache = std::max(peak_cache, cache.bytes_in_use());
        }
        faces = cache.face_count();
        first += 1000;
    }
    state.counters["cache_peak_MB"] = double(peak_cache) / (1 << 20);
    state.counters["faces_kept"] = double(faces);
    state.counters["rss_MB"] = proc_status_kb("VmRSS:") / 1024.0;
    state.counters["rss_peak_MB"] = proc_status_kb("VmHWM:") / 1024.0;
}

// Every face of the installed Noto CJK collections, Regular files only or all of them.
std::vector<FaceKey> cjk_faces(bool all_weights) {
    std::vector<FaceKey> keys;
    QStringList files = QDir(QStringLiteral("/usr/share/fonts/opentype/noto"))
                            .entryList({QStringLiteral("*CJK*.ttc")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (!all_weights && !name.contains(QLatin1String("Regular"))) continue;
        const std::string path = "/usr/share/fonts/opentype/noto/" + name.toStdString();
        hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
        const unsigned count = hb_face_count(blob);
        hb_blob_destroy(blob);
        for (unsigned i = 0; i < count; ++i) keys.push_back({path, static_cast<int>(i)});
    }
    return keys;
}

void BM_CjkScreen(benchmark::State& state) {
    const std::vector<FaceKey> keys = cjk_faces(state.range(0) != 0);
    if (keys.empty()) {
        state.SkipWithError("no Noto CJK collections installed");
        return;
    }
    QImage image(640, static_cast<int>(keys.size()) * ROW_HEIGHT,
                 QImage::Format_ARGB32_Premultiplied);
    const QString sample = QString::fromUtf8("永和九年 한국어 ひらがな Quartz");
    FaceCache cache;
    std::size_t peak = 0, reloads = 0, screens = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        const FaceCache::Paint painting(cache);
        const TextStyle style = list_style();
        for (std::size_t r = 0; r < keys.size(); ++r) {
            if (screens > 0 && !cache.contains(keys[r])) ++reloads;
            draw_line(p, cache, keys[r], QPointF(12, double(r) * ROW_HEIGHT + 27),
                      image.width() - 24, sample, style);
            peak = std::max(peak, cache.bytes_in_use());
        }
        ++screens;
    }
    state.counters["faces/screen"] = double(keys.size());
    state.counters["cache_MB"] = double(cache.bytes_in_use()) / (1 << 20);
    state.counters["cache_peak_MB"] = double(peak) / (1 << 20);
    state.counters["reloads/screen"] = screens > 1 ? double(reloads) / double(screens - 1) : 0;
    state.counters["rss_MB"] = proc_status_kb("VmRSS:") / 1024.0;
}

}  // namespace

BENCHMARK(BM_ScreenCold)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScreenWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll1000)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CjkScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    const QString dir = library_dir();
    // fontconfig's view of the machine is the library (set before Qt reads it); set
    // QUIRELLE_BENCH_SYSTEM_FONTCONFIG=1 to keep the machine's own configuration instead.
    if (qEnvironmentVariableIsEmpty("QUIRELLE_BENCH_SYSTEM_FONTCONFIG"))
        qputenv("FONTCONFIG_FILE", (dir + "/fonts.conf").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    load_library(dir);
    if (library().size() < std::size_t(FAMILIES) / 2) {
        std::fprintf(stderr, "bench_render: only %zu fonts in %s\n", library().size(),
                     qPrintable(dir));
        return 1;
    }
    {
        // fontconfig reads (or on the first run builds) its cache of the library on the first
        // face Qt sets up: not part of any figure below.
        FaceCache warm;
        warm.face(library().back());
    }
    std::fprintf(stderr, "bench_render: %zu faces, resident %ld MB before drawing\n",
                 library().size(), proc_status_kb("VmRSS:") / 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
