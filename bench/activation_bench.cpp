// Activating and deactivating the 1,000 files of a synthetic library (QUIRELLE_ACTIVATION_LIBRARY,
// default /tmp/lib1k, made with `bench/make-library 1000 /tmp/lib1k`), as single files and as
// one folder, under a private fontconfig setup: the configuration check, the links, the
// cache update (fontconfig reads every new file once) and this process's reinitialisation
// included. Skipped when the folder is missing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "activation.h"

namespace fs = std::filesystem;
namespace act = quirelle::activation;

namespace {

std::string library() {
    const char* env = std::getenv("QUIRELLE_ACTIVATION_LIBRARY");
    return env && *env ? env : "/tmp/lib1k";
}

// A fresh fontconfig setup, data and configuration folder for one benchmark.
struct Setup {
    fs::path root = fs::temp_directory_path() / ("quirelle-act-bench-" + std::to_string(::getpid()));
    std::vector<std::string> files;

    Setup() {
        fs::remove_all(root);
        fs::create_directories(root / "sys");
        std::ofstream(root / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << (root / "sys").string()
            << "</dir>\n  <include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/conf.d</include>\n"
            << "  <cachedir>" << (root / "cache").string() << "</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        for (const auto& entry : fs::recursive_directory_iterator(library()))
            if (entry.path().extension() == ".otf" || entry.path().extension() == ".ttf")
                files.push_back(entry.path().string());
    }
    ~Setup() { fs::remove_all(root); }
    // Caches gone, as before the library's first activation.
    void forget_caches() const { fs::remove_all(root / "cache"); }
};

act::ActivationChange change(std::vector<std::string> on_files, std::vector<std::string> off_files,
                             std::vector<std::string> on_folders,
                             std::vector<std::string> off_folders) {
    return {.activate_files = std::move(on_files),
            .deactivate_files = std::move(off_files),
            .activate_folders = std::move(on_folders),
            .deactivate_folders = std::move(off_folders),
            .persist = true};
}

void BM_ActivateFiles(benchmark::State& state) {
    if (!fs::is_directory(library())) return state.SkipWithError("no library folder");
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.forget_caches();
        state.ResumeTiming();
        act::apply_activation(change(setup.files, {}, {}, {}));
        state.PauseTiming();
        act::apply_activation(change({}, setup.files, {}, {}));
        state.ResumeTiming();
    }
    state.counters["files"] = double(setup.files.size());
}
BENCHMARK(BM_ActivateFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeactivateFiles(benchmark::State& state) {
    if (!fs::is_directory(library())) return state.SkipWithError("no library folder");
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        act::apply_activation(change(setup.files, {}, {}, {}));
        state.ResumeTiming();
        act::apply_activation(change({}, setup.files, {}, {}));
    }
    state.counters["files"] = double(setup.files.size());
}
BENCHMARK(BM_DeactivateFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ActivateFolder(benchmark::State& state) {
    if (!fs::is_directory(library())) return state.SkipWithError("no library folder");
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.forget_caches();
        state.ResumeTiming();
        act::apply_activation(change({}, {}, {library()}, {}));
        state.PauseTiming();
        act::apply_activation(change({}, {}, {}, {library()}));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActivateFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Hiding every file of an activated folder (1,000 <rejectfont> entries) and showing them again.
void BM_HideAndShowFolderFiles(benchmark::State& state) {
    if (!fs::is_directory(library())) return state.SkipWithError("no library folder");
    Setup setup;
    act::apply_activation(change({}, {}, {library()}, {}));
    for (auto _ : state) {
        act::apply_activation(change({}, setup.files, {}, {}));
        act::apply_activation(change(setup.files, {}, {}, {}));
    }
}
BENCHMARK(BM_HideAndShowFolderFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
