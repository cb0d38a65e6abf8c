// One face of a few of Debian's fonts: its records as the scan reads them from the open file,
// against the outline measures alone, which every face whose tables leave its style open also
// gets (a synthetic library's, all of them). Skipped when the fonts are not installed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "catalog/face.h"
#include "catalog/scan.h"
#include "catalog/shape.h"

namespace {

using namespace quirelle::catalog;

// A small CFF face without PANOSE (measured in a scan), a TrueType face whose PANOSE decides
// (not measured), a large CFF face (measured).
const char* const FONTS[] = {
    "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
};

void BM_InspectFace(benchmark::State& state) {
    const std::string path = FONTS[state.range(0)];
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("font not installed");
        return;
    }
    const FontFile file(path);
    for (auto _ : state) benchmark::DoNotOptimize(iter_faces(file, path, {}));
    state.SetLabel(std::filesystem::path(path).filename().string());
}
BENCHMARK(BM_InspectFace)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_MeasureFace(benchmark::State& state) {
    const std::string path = FONTS[state.range(0)];
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("font not installed");
        return;
    }
    const FontFile file(path);
    for (auto _ : state) benchmark::DoNotOptimize(shape::measure_face(file, 0));
    state.SetLabel(std::filesystem::path(path).filename().string());
}
BENCHMARK(BM_MeasureFace)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
