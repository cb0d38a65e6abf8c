// Glyph box filtering over 20,000 families, the catalog cache of 3,000 families (written,
// parsed, and loaded with its file-signature check against real files), and the comparison
// keys of 20,000 names, and the search of characters by name.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "appdir.h"
#include "catalog/cache.h"
#include "catalog/ranges.h"
#include "charnames.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace quirelle::catalog;

namespace {

// Coverage shaped like real fonts: most map Latin plus a few blocks in 20-150 runs; one in
// ten is a CJK or pan-Unicode face with thousands of runs.
CodepointRanges realistic_ranges(std::mt19937& rng) {
    std::vector<uint32_t> cps;
    for (uint32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
    for (uint32_t c = 0xA0; c < 0x180; ++c) cps.push_back(c);
    const bool big = rng() % 10 == 0;
    const int runs = big ? 1500 + int(rng() % 1500) : 20 + int(rng() % 130);
    const uint32_t span = big ? 0x30000 : 0x3000;
    for (int r = 0; r < runs; ++r) {
        const uint32_t start = 0x180 + rng() % span;
        const uint32_t len = 1 + rng() % (big ? 40 : 12);
        for (uint32_t c = start; c < start + len; ++c) cps.push_back(c);
    }
    return encode_ranges(std::move(cps));
}

std::vector<FamilyRecord> make_families(size_t n, bool with_faces, const std::string& dir) {
    std::mt19937 rng(42);
    std::vector<FamilyRecord> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        FamilyRecord f;
        f.name = "Vesta Family " + std::to_string(i) + (i % 7 == 0 ? " \u00C9t\u00E9" : "");
        f.category = "sans";
        f.scripts = {"Latin", "Greek", "Cyrillic"};
        f.extra_sets = {"Arrows", "Math"};
        f.glyph_count = 400 + int64_t(rng() % 4000);
        f.cmap_ranges = realistic_ranges(rng);
        f.line_ratio = 1.1172 + double(rng() % 1000) / 10000.0;
        f.license_key = "ofl";
        f.license_label = "SIL Open Font License";
        f.license_url = "https://scripts.sil.org/OFL";
        f.license_desc =
            "This Font Software is licensed under the SIL Open Font License, Version 1.1. "
            "This license is available with a FAQ at: https://scripts.sil.org/OFL";
        f.expert_features = {"smcp", "ss01", "ss02"};
        f.ot_labels = {"Small caps", "Stylistic set 1", "Stylistic set 2"};
        f.has_extras = true;
        if (with_faces) {
            const char* styles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
            const int faces = 1 + int(rng() % 4);
            for (int k = 0; k < faces; ++k) {
                f.faces.push_back(
                    {styles[k],
                     dir + "/vesta-" + std::to_string(i) + "-" + std::to_string(k) + ".ttf", 0,
                     f.name + " " + styles[k]});
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

void BM_GlyphQuery20000(benchmark::State& state) {
    const auto families = make_families(20000, false, "");
    const std::u16string box = u"\u00C4 \u20AC U+2764 0x41";
    size_t hits = 0;
    for (auto _ : state) {
        const auto query = parse_glyph_query(std::u16string_view(box));
        hits = 0;
        for (const FamilyRecord& f : families) hits += family_has_glyphs(f, query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["matches"] = double(hits);
    state.counters["families"] = double(families.size());
}
BENCHMARK(BM_GlyphQuery20000)->Unit(benchmark::kMicrosecond);

// A temporary data folder and font folder holding the catalog's files (empty files are
// enough: validation only lists and stats them).
struct CacheFixture {
    fs::path root;
    CatalogDocument doc;

    CacheFixture() {
        root = fs::temp_directory_path() / ("quirelle-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path fonts = root / "sys" / "fonts";
        fs::create_directories(fonts);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "sys").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        doc.scanned_at = "2026-12-15T03:00:00.123456+00:00";
        doc.families = make_families(3000, true, fonts.string());
        for (const auto& f : doc.families) {
            for (const auto& face : f.faces) std::ofstream(face.path) << "";
        }
        doc.files = file_signature(iter_font_files());
        save_catalog(doc);
    }
    ~CacheFixture() { fs::remove_all(root); }
};

CacheFixture& fixture() {
    static CacheFixture f;
    return f;
}

void BM_CacheToJson3000(benchmark::State& state) {
    const auto& doc = fixture().doc;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = to_json(doc);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CacheToJson3000)->Unit(benchmark::kMillisecond);

void BM_CacheSave3000(benchmark::State& state) {
    const auto& doc = fixture().doc;
    for (auto _ : state) save_catalog(doc);
}
BENCHMARK(BM_CacheSave3000)->Unit(benchmark::kMillisecond);

void BM_CacheParse3000(benchmark::State& state) {
    const std::string text = to_json(fixture().doc);
    for (auto _ : state) {
        auto doc = catalog_from_json(text);
        if (!doc || doc->families.size() != 3000) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_CacheParse3000)->Unit(benchmark::kMillisecond);

// For comparison: a DOM parse alone with nlohmann::json, before any record is filled.
void BM_CacheParseNlohmannDom3000(benchmark::State& state) {
    const std::string text = to_json(fixture().doc);
    for (auto _ : state) {
        auto j = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_CacheParseNlohmannDom3000)->Unit(benchmark::kMillisecond);

void BM_CacheLoad3000(benchmark::State& state) {
    auto& fx = fixture();
    for (auto _ : state) {
        auto doc = load_cached_catalog();
        if (!doc || *doc != fx.doc) state.SkipWithError("cache not valid");
        benchmark::DoNotOptimize(doc);
    }
    state.counters["files"] = double(fx.doc.files.size());
}
BENCHMARK(BM_CacheLoad3000)->Unit(benchmark::kMillisecond);

}  // namespace

// The keys of 20,000 family names: ASCII only (range 0), or one in four with accented or
// Greek letters (range 1), which go through the platform's case folding.
void BM_LowerNames20000(benchmark::State& state) {
    const char* plain[] = {"Noto Sans", "DejaVu Serif Condensed", "Liberation Mono", "URW Bookman"};
    const char* other[] = {"\u00c9mile Grotesk", "Fran\u00e7ais Text",
                           "\u0394\u03ad\u03bb\u03c4\u03b1 Sans", "Stra\u00dfe Display"};
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        const bool accented = state.range(0) == 1 && i % 4 == 0;
        names.push_back(std::string(accented ? other[i % 16 / 4] : plain[i % 4]) + " " +
                        std::to_string(100000 + i));
    }
    for (auto _ : state) {
        std::string out;
        for (const auto& n : names) quirelle::text::append_lower(n, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LowerNames20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Characters by name: reading the platform's names into the index (once per run of the
// program), and one search per keystroke over it: a rare word, a common one, several words.
void BM_CharNamesLoad(benchmark::State& state) {
    for (auto _ : state) {
        quirelle::charnames::NameIndex index(quirelle::charnames::load_system_names());
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_CharNamesLoad)->Unit(benchmark::kMillisecond);

void BM_CharNamesFind(benchmark::State& state) {
    const char* queries[] = {"snowman", "arrow", "greek small letter alpha", "ideograph"};
    const char* query = queries[state.range(0)];
    const auto& index = quirelle::charnames::system_names();
    for (auto _ : state) benchmark::DoNotOptimize(index.find(query).codepoints.data());
    state.SetLabel(query);
}
BENCHMARK(BM_CharNamesFind)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
