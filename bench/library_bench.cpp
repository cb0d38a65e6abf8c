// A library folder of QUIRELLE_LIBRARY (default /tmp/lib20k, made with
// `bench/make-library 20000 /tmp/lib20k`): the first read of every file, and the start-up
// check of its cache (listing and stamping the files). Skipped when the folder is missing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/cache.h"
#include "catalog/library.h"

namespace {

std::string library() {
    const char* env = std::getenv("QUIRELLE_LIBRARY");
    return env && *env ? env : "/tmp/lib20k";
}

void BM_LibraryScan(benchmark::State& state) {
    if (!std::filesystem::is_directory(library())) {
        state.SkipWithError("no library folder");
        return;
    }
    std::size_t families = 0;
    for (auto _ : state) {
        const auto scan = quirelle::catalog::scan_library({library()});
        families = scan.doc.families.size();
    }
    state.counters["families"] = double(families);
}
BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// A rescan after a change elsewhere: every file as the previous scan recorded it.
void BM_LibraryRescanUnchanged(benchmark::State& state) {
    if (!std::filesystem::is_directory(library())) {
        state.SkipWithError("no library folder");
        return;
    }
    const auto previous = quirelle::catalog::scan_library({library()}).doc;
    for (auto _ : state) {
        const auto scan = quirelle::catalog::scan_library({library()}, previous);
        benchmark::DoNotOptimize(scan.doc.families.size());
    }
}
BENCHMARK(BM_LibraryRescanUnchanged)->Unit(benchmark::kMillisecond);

void BM_LibrarySignature(benchmark::State& state) {
    if (!std::filesystem::is_directory(library())) {
        state.SkipWithError("no library folder");
        return;
    }
    for (auto _ : state) {
        auto sig = quirelle::catalog::file_signature(quirelle::catalog::library_files({library()}));
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(BM_LibrarySignature)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
