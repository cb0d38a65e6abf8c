// filtered + layout_list over synthetic catalogs of 2,000 and 20,000 families: what the
// window does on every keystroke in the search or glyph box. Goal: <= 4 ms at 20,000.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "rules/filtering.h"
#include "rules/list_layout.h"

namespace {

using namespace quirelle;

// Times filtering plus list layout over made-up catalogs, with index building measured on its own.
// catalog_of makes each catalog once per size and shares it read-only; run takes the size from the
// benchmark's argument, builds the index outside the timed loop, then repeats filter and layout.
// The small BM_ functions differ mainly in the choices they pass to run, so their times can be
// compared over identical data.
struct Synthetic {
    std::vector<catalog::FamilyRecord> families;
    std::map<std::string, double> ratios;  // the window keeps line_ratio as a map
    std::set<std::string> favs, noted;
    std::map<std::string, std::vector<std::string>> usage;
    std::map<std::string, std::string> last_used;
    std::vector<rules::NoteText> notes;
    std::vector<std::string> note_store;
};

// Builds a catalog on the first request for n and returns the stored one afterwards; a non-empty
// family list marks it as built. References stay valid when another size is added, since std::map
// does not move its elements. The fixed seed gives the same data on each run.
const Synthetic& catalog_of(int n) {
    static std::map<int, Synthetic> made;
    auto& s = made[n];
    if (!s.families.empty()) return s;
    std::mt19937 rng(42);
    const char* words[] = {"Noto",    "Sans", "Serif", "Mono", "Display", "Garamond",
                           "Grotesk", "Book", "Text",  "Slab", "Rounded", "Condensed",
                           "Pro",     "Neue", "Old",   "Style"};
    const char* scripts[] = {"Latin",  "Greek",      "Cyrillic", "Arabic",
                             "Hebrew", "Devanagari", "Thai"};
    const char* cats[] = {"serif", "sans", "script", "display", "mono", "symbol", "other"};
    for (int i = 0; i < n; ++i) {
        catalog::FamilyRecord f;
        // The running number makes every name unique, for example "Noto Serif 100007", so the maps
        // keyed by name never merge two families.
        f.name = std::string(words[rng() % 16]) + " " + words[rng() % 16] + " " +
                 std::to_string(100000 + i);
        f.category = cats[rng() % 7];
        const int ns = static_cast<int>(rng() % 3);
        for (int k = 0; k < ns; ++k) f.scripts.push_back(scripts[rng() % 7]);
        f.glyph_count = rng() % 4000;
        // ASCII always; Latin-1 for two thirds; a few hundred more ranges for some.
        f.cmap_ranges = {0x20, 0x7F};
        if (rng() % 3) f.cmap_ranges.insert(f.cmap_ranges.end(), {0xA0, 0x180});
        // Adds 0 to 199 further pairs in ascending order without overlap: 0x400 to 0x403, then
        // 0x407 to 0x40A, and so on. They start beyond the Latin ranges above.
        uint32_t at = 0x400;
        for (int k = 0, m = static_cast<int>(rng() % 200); k < m; ++k, at += 7)
            f.cmap_ranges.insert(f.cmap_ranges.end(), {at, at + 3});
        f.line_ratio = 1.0 + (rng() % 60) / 100.0;
        // Has to come before the move below, which leaves f.name unspecified.
        s.ratios[f.name] = f.line_ratio;
        s.families.push_back(std::move(f));
    }
    // Sorting must precede the loops below, which pick families by position.
    std::sort(s.families.begin(), s.families.end(), [](const auto& a, const auto& b) {
        return rules::lower(a.name) < rules::lower(b.name);
    });
    // Every 97th family is marked: 21 of 2,000, or 207 of 20,000. The day is 1 + i % 9, so it
    // stays a single digit after the leading zero.
    for (int i = 0; i < n; i += 97) {
        const auto& name = s.families[i].name;
        s.favs.insert(name);
        s.usage[name] = {"Client " + std::to_string(i % 7), "Menu"};
        s.last_used[name] = "2026-01-0" + std::to_string(1 + i % 9) + "T10:00:00+00:00";
        s.noted.insert(name);
    }
    // Room for all strings up front, so push_back never reallocates and anything in notes that
    // refers to an earlier string stays valid. For n = 2,000 it reserves 82 and the loop adds 80.
    s.note_store.reserve(2 * (n / 50 + 1));
    for (int i = 0; i < n; i += 50) {
        s.note_store.push_back("warm, slab");
        s.note_store.push_back("Good for headlines and menus");
        s.notes.push_back(
            {s.families[i].name, s.note_store[s.note_store.size() - 2], s.note_store.back()});
    }
    return s;
}

// c is taken by value because the loop may change its glyph text. When other_glyph is null, every
// pass repeats the same query.
void run(benchmark::State& state, rules::FilterChoices c, const char* other_glyph = nullptr) {
    const auto& s = catalog_of(static_cast<int>(state.range(0)));
    rules::Annotations a{&s.favs, &s.noted, &s.usage, &s.last_used, s.notes, {}};
    const std::function<double(const catalog::FamilyRecord&)> ratio =
        [&](const catalog::FamilyRecord& f) {
            const auto it = s.ratios.find(f.name);
            return it == s.ratios.end() ? rules::DEFAULT_LINE_RATIO : it->second;
        };
    // Built once per applied catalog, as the window does.
    const rules::FamilyRefs families(s.families);
    const rules::FamilyIndex index = rules::index_families(families, ratio);
    // Finds the position by the record's address, so it must be given the records the index was
    // built over, not copies.
    const std::function<double(const catalog::FamilyRecord&)> indexed =
        [&](const catalog::FamilyRecord& f) { return index.ratio[index.position_of(&f)]; };
    std::size_t shown = 0;
    const std::string glyph = c.glyph;
    // The first pass flips this to true and uses other_glyph, the next uses the original, and so
    // on, so two passes in a row never ask the same query.
    bool flip = false;
    for (auto _ : state) {
        // A new glyph query every time: the cost of a keystroke in the glyph box.
        if (other_glyph) c.glyph = (flip = !flip) ? other_glyph : glyph;
        auto r = rules::filtered(families, index, c, a);
        auto l = rules::layout_list(r.shown, {c.category, c.sort, 28, 96.0 / 72.0}, indexed);
        // Overwritten on each pass; with alternating queries the counter reports whichever one ran
        // last.
        shown = r.shown.size();
        benchmark::DoNotOptimize(l.rows.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_IndexBuild(benchmark::State& state) {
    const auto& s = catalog_of(static_cast<int>(state.range(0)));
    const std::function<double(const catalog::FamilyRecord&)> ratio =
        [&](const catalog::FamilyRecord& f) {
            const auto it = s.ratios.find(f.name);
            return it == s.ratios.end() ? rules::DEFAULT_LINE_RATIO : it->second;
        };
    // The temporary index is also destroyed within the timed pass, so its release is part of the
    // result.
    for (auto _ : state)
        benchmark::DoNotOptimize(rules::index_families(s.families, ratio).text.data());
}
void BM_NoFilter(benchmark::State& st) {
    run(st, {});
}
void BM_TextQuery(benchmark::State& st) {
    rules::FilterChoices c;
    c.search = "ser";
    run(st, c);
}
// None of the generated names, scripts or notes contains "zqx".
void BM_TextQueryNoHits(benchmark::State& st) {
    rules::FilterChoices c;
    c.search = "zqx";
    run(st, c);
}
// Every family covers "A", but "é" (U+00E9) lies in the 0xA0 to 0x180 range that only about two
// thirds receive.
void BM_GlyphQuery(benchmark::State& st) {
    rules::FilterChoices c;
    c.glyph = "Aé";
    run(st, c);
}
// Alternates with "Ab", which is plain ASCII and so covered by every family.
void BM_GlyphQueryChanging(benchmark::State& st) {
    rules::FilterChoices c;
    c.glyph = "Aé";
    run(st, c, "Ab");
}
// A broad search: 9 of the 16 name words contain an "o".
void BM_TextAndGlyphScriptSort(benchmark::State& st) {
    rules::FilterChoices c;
    c.search = "o";
    c.glyph = "Aé";
    c.sort = "Script";
    run(st, c);
}
// Counts stay below 4,000, so a catalog of 20,000 is bound to contain many ties.
void BM_GlyphsSort(benchmark::State& st) {
    rules::FilterChoices c;
    c.sort = "Glyphs";
    run(st, c);
}

}  // namespace

// The argument is the number of families. Whichever benchmark first asks for a size builds that
// catalog, before its timed loop starts.
BENCHMARK(BM_IndexBuild)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoFilter)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextQuery)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextQueryNoHits)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphQuery)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphQueryChanging)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAndGlyphScriptSort)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsSort)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
