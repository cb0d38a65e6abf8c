/*
 * Narrows the family list to what the user's choices let through, sorts it, and writes the texts
 * that go with it: row descriptions and glyph hints. index_families prepares one searchable text
 * and the lookup tables for a list; filtered then turns search and annotations into per-family
 * marks, tests each family against them in a single pass, and sorts the survivors. Positions in
 * the index and in the marks are positions in the family list, so an index serves only the list it
 * was built from. The results point at the caller's records and copy none of them.
 */
#include "rules/filtering.h"

#include <QChar>
#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "catalog/ranges.h"
#include "classify.h"
#include "rules/glyph_names.h"

namespace quirelle::rules {

namespace {

using NameSet = std::unordered_set<std::string_view>;

// An empty needle is found in any text, so callers must rule out an empty query themselves if it
// should not match.
bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

}  // namespace

// The position in classify::CATEGORIES is the sort order; a key that is not in the table gets 99.
int category_rank(std::string_view key) {
    for (std::size_t i = 0; i < classify::CATEGORIES.size(); ++i)
        if (classify::CATEGORIES[i] == key) return static_cast<int>(i);
    return 99;
}

// A status the user recorded wins and counts as confirmed. Otherwise the licence key is looked up
// in AUTO_LICENSE, where the first match decides, and a key not found there gives "check"; both of
// these are unconfirmed.
LicenseStatus license_status(std::string_view recorded_status, std::string_view license_key) {
    if (!recorded_status.empty()) return {recorded_status, true};
    for (const auto& [key, status] : AUTO_LICENSE)
        if (key == license_key) return {status, false};
    return {"check", false};
}

// Joins everything lower-cased with single spaces, so one search covers it all: projects "Web" and
// "Print", tags "Serif" and body "Nice" give "web print serif nice". projects may be null, for a
// family that is noted but used in no project.
std::string annotation_text(const std::vector<std::string>* projects, std::string_view tags,
                            std::string_view body) {
    std::string out;
    if (projects) {
        for (std::size_t i = 0; i < projects->size(); ++i) {
            if (i) out.push_back(' ');
            append_lower((*projects)[i], out);
        }
    }
    out.push_back(' ');
    append_lower(tags, out);
    out.push_back(' ');
    append_lower(body, out);
    return out;
}

// Expects q lower-cased already, and annotation too, such as annotation_text returns it: only the
// name and the scripts are lowered here. The category is compared as it stands.
bool matches(const FamilyRecord& family, std::string_view q, std::string_view annotation) {
    std::string buf;
    append_lower(family.name, buf);
    if (contains(buf, q) || contains(family.category, q)) return true;
    for (const auto& s : family.scripts) {
        buf.clear();
        append_lower(s, buf);
        if (contains(buf, q)) return true;
    }
    return contains(annotation, q);
}

namespace {

// The search's view of the annotations, computed once per filtering: the names whose
// project/tags/body text contains the query. Only annotated families can be in it, so
// the per-family test is a hash lookup, and only when the set is not empty.
NameSet annotation_matches(std::string_view q, const Annotations& a) {
    // The set holds views of the names in the annotations, so it must not outlive them.
    NameSet out;
    std::unordered_map<std::string_view, const NoteText*> notes;
    notes.reserve(a.notes.size());
    // emplace does not overwrite, so when a name has two notes the first one is used.
    for (const auto& n : a.notes) notes.emplace(n.name, &n);
    auto check = [&](std::string_view name, const std::vector<std::string>* projects) {
        const auto it = notes.find(name);
        const NoteText* note = it == notes.end() ? nullptr : it->second;
        const std::string text = annotation_text(projects, note ? note->tags : std::string_view{},
                                                 note ? note->body : std::string_view{});
        if (contains(text, q)) out.insert(name);
    };
    if (a.usage)
        for (const auto& [name, projects] : *a.usage) check(name, &projects);
    // Takes only the noted families without a usage entry; the others were already checked above
    // together with their projects.
    for (const auto& n : a.notes)
        if (!a.usage || !a.usage->contains(std::string(n.name))) check(n.name, nullptr);
    return out;
}

// The sort keys of one family that passed the filters, gathered once so that the comparisons need
// not go back to the record or look anything up.
struct Survivor {
    const FamilyRecord* family;
    std::string_view lname;
    std::string_view last_used;  // empty when never used
    bool fav;
    int rank;  // category position, for the category sort only
    uint32_t script;
    int64_t glyphs;
};

// Marks every family whose name, category or scripts contain q: one scan of the index.
// q never holds the separator (callers check), so a hit never spans two fields.
std::vector<char> text_hits(const FamilyIndex& index, std::string_view q) {
    // q must not be empty: an empty string is also found at the very end of the text, and the walk
    // over start would then run past its last entry.
    std::vector<char> hit(index.count, 0);
    const std::string_view text(index.text);
    std::size_t i = 0;
    for (std::size_t p = text.find(q); p != std::string_view::npos;) {
        while (index.start[i + 1] <= p) ++i;
        hit[i] = 1;
        // One hit is enough for a family, so the search goes on at the start of the next one.
        p = text.find(q, index.start[i + 1]);
    }
    return hit;
}

}  // namespace

// Collects the parts that apply, in a fixed order, and joins them with dots. The category always
// comes first: an empty one counts as "other", and a key without a label is shown as it is.
std::string row_description(const FamilyRecord& family, const RowMarks& marks) {
    std::vector<std::string> parts;
    const std::string_view key =
        family.category.empty() ? std::string_view("other") : std::string_view(family.category);
    const std::string_view label = category_label(key);
    parts.emplace_back(label.empty() ? key : label);
    if (marks.favorite) parts.emplace_back("favourite");
    if (family.has_extras) parts.emplace_back("extra glyphs");
    if (!family.scripts.empty()) {
        std::string scripts = "scripts: ";
        for (std::size_t i = 0; i < family.scripts.size(); ++i)
            scripts += (i ? ", " : "") + family.scripts[i];
        parts.push_back(std::move(scripts));
    }
    if (marks.noted) parts.emplace_back("notes");
    if (marks.library_only) parts.emplace_back("not installed");
    // The suffix tells a status the user recorded from one derived from the font's licence key. A
    // status that has no entry in LICENSE_CHIPS adds nothing.
    for (const auto& [status, text] : LICENSE_CHIPS)
        if (status == marks.license.status)
            parts.push_back(std::string(text) +
                            (marks.license.confirmed ? ", recorded" : ", declared by the font"));
    if (marks.restricted) parts.emplace_back("no embedding");
    if (marks.duplicated) parts.emplace_back("duplicate faces");
    if (!marks.face.empty()) parts.push_back("face " + std::string(marks.face));
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

// Lays all families out in one text, each as name, category and scripts, with a newline after
// every field. A family "Abel" in category "sans" with the script "Latin" becomes
// "abel\nsans\nlatin\n": 16 bytes, name_len 4, and the next family starts 16 further on. Names and
// scripts are lower-cased to suit a lower-cased query, while the category goes in unchanged.
FamilyIndex index_families(const FamilyRefs& families,
                           const std::function<double(const FamilyRecord&)>& ratio_of) {
    FamilyIndex index;
    index.base = families.identity();
    index.count = families.size();
    index.start.reserve(families.size() + 1);
    index.name_len.reserve(families.size());
    index.ratio.reserve(families.size());
    std::size_t bytes = 0;
    for (const auto& f : families)
        bytes += f.name.size() + f.category.size() + 2 + f.scripts.size() * 10;
    // Only an estimate that saves reallocations; 10 bytes stand for a script and its newline, and
    // longer ones still fit because the text grows.
    index.text.reserve(bytes);
    for (const auto& f : families) {
        index.start.push_back(static_cast<uint32_t>(index.text.size()));
        append_lower(f.name, index.text);
        index.name_len.push_back(static_cast<uint32_t>(index.text.size() - index.start.back()));
        index.text.push_back('\n');
        index.text += f.category;
        index.text.push_back('\n');
        for (const auto& sc : f.scripts) {
            append_lower(sc, index.text);
            index.text.push_back('\n');
        }
        // Without a ratio_of, as when filtered builds an index itself, each family gets 1.35.
        index.ratio.push_back(ratio_of ? ratio_of(f) : 1.35);
    }
    // The extra last entry closes the last family, so start[i + 1] is valid for every family and
    // text_hits needs no special case.
    index.start.push_back(static_cast<uint32_t>(index.text.size()));

    index.by_record.reserve(families.size());
    for (std::size_t i = 0; i < families.size(); ++i)
        index.by_record.emplace_back(families.ref(i), static_cast<uint32_t>(i));
    // std::less orders pointers to unrelated objects consistently, which a plain < does not
    // promise; the records may live in different catalogs.
    std::sort(index.by_record.begin(), index.by_record.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });

    index.by_name.reserve(families.size());
    // Names go in as written, not lower-cased, so the annotations must spell a name exactly as its
    // record does.
    for (std::size_t i = 0; i < families.size(); ++i)
        index.by_name.emplace(families[i].name, static_cast<uint32_t>(i));

    // Ranks families by their first script, so that sorting compares integers. First scripts
    // Latin, Arabic, Latin and none give the sorted list Arabic, Latin, Other and the ranks 1, 0,
    // 1, 2.
    std::vector<std::string_view> firsts;
    firsts.reserve(families.size());
    for (const auto& f : families)
        firsts.push_back(f.scripts.empty() ? std::string_view("Other")
                                           : std::string_view(f.scripts.front()));
    std::vector<std::string_view> distinct = firsts;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    index.script_rank.reserve(families.size());
    for (auto s : firsts)
        index.script_rank.push_back(static_cast<uint32_t>(
            std::lower_bound(distinct.begin(), distinct.end(), s) - distinct.begin()));
    return index;
}

// Builds an index for this one call. It goes away on return together with the glyph hits cached in
// it, so repeated filtering of the same list is cheaper with an index the caller keeps.
FilterResult filtered(const FamilyRefs& families, const FilterChoices& c, const Annotations& a) {
    return filtered(families, index_families(families), c, a);
}

// Works in stages: normalise the query, turn annotations into marks, test every family, gather
// sort keys, sort. All filters must agree for a family to stay, and the value "all" switches off
// the category, script, project and licence filters.
FilterResult filtered(const FamilyRefs& families, const FamilyIndex& index, const FilterChoices& c,
                      const Annotations& a) {
    FilterResult result;
    const FamilyIndex* idx = &index;
    FamilyIndex fresh;
    if (!index.built_for(families)) {  // a stale index would point at the wrong families
        // The rebuilt index is local, so each call repeats this work until the caller passes one
        // built for this list.
        fresh = index_families(families);
        idx = &fresh;
    }

    std::string q = lower(trim(c.search));
    // The hint text of the search field counts as no search.
    if (q == lower(SEARCH_HINT)) q.clear();
    result.glyph = resolve_glyph_query(c.glyph);
    result.glyph_cps = result.glyph.cps;

    const bool by_category = c.category != "all";
    const bool by_script = c.script != "all";
    const bool by_project = c.project_filter != "all";
    // "restricted" shares the licence filter's setting but is answered from the a.restricted
    // names, not from a licence status.
    const bool by_restricted = c.license_filter == "restricted";
    const bool by_license = c.license_filter != "all" && !by_restricted;
    const bool by_source = c.source == "installed" || c.source == "library";

    // Annotations become per-family marks through the name index: a few hundred lookups
    // instead of one per family.
    const std::size_t n = families.size();
    // Sets the mark of each family found under this name; a name that is not in the list marks
    // nothing. An empty vector is sized first, so a mark can always be written.
    auto mark = [&](std::vector<char>& bits, std::string_view name) {
        if (bits.empty()) bits.assign(n, 0);
        auto [lo, hi] = idx->by_name.equal_range(name);
        for (auto it = lo; it != hi; ++it) bits[it->second] = 1;
    };
    // A null set gives all zeros: "favourites only" then shows nothing, while the "installed"
    // source keeps every family.
    auto marks_of = [&](const std::set<std::string>* names) {
        std::vector<char> bits(n, 0);
        if (names)
            for (const auto& name : *names) mark(bits, name);
        return bits;
    };
    // Computed even when fav_only is off, because the script and category sorts put favourites
    // first. The vectors below stay empty when their filter is off and may be read only behind the
    // same flag.
    const std::vector<char> favs = marks_of(a.favs);
    const std::vector<char> library = by_source ? marks_of(a.library_only) : std::vector<char>{};
    const std::vector<char> noted = c.notes_only ? marks_of(a.noted) : std::vector<char>{};
    const std::vector<char> restricted =
        by_restricted ? marks_of(a.restricted) : std::vector<char>{};
    const std::vector<char> duplicated = c.dups_only ? marks_of(a.duplicated) : std::vector<char>{};
    const std::vector<char> active = c.active_only ? marks_of(a.active) : std::vector<char>{};
    std::vector<char> in_project;
    if (by_project) {
        in_project.assign(n, 0);
        if (a.usage)
            for (const auto& [name, projects] : *a.usage)
                if (std::find(projects.begin(), projects.end(), c.project_filter) != projects.end())
                    mark(in_project, name);
    }
    std::vector<std::string_view> recorded;
    if (by_license) {
        recorded.assign(n, {});
        for (const auto& r : a.statuses) {
            // Skipped so that the family falls back to the status derived from its licence key. If
            // a name is listed more than once, the last non-empty status stays.
            if (r.status.empty()) continue;
            auto [lo, hi] = idx->by_name.equal_range(r.name);
            for (auto it = lo; it != hi; ++it) recorded[it->second] = r.status;
        }
    }

    std::vector<char> hits;
    const bool by_text = !q.empty();
    // A newline separates the fields of the index text, so a query containing one could match
    // across two fields or two families. Such a query is tested family by family with matches
    // instead.
    const bool slow_text = by_text && q.find('\n') != std::string::npos;
    if (by_text) {
        hits = slow_text ? std::vector<char>(n, 0) : text_hits(*idx, q);
        // Adds to the text hits: a family stays if either its own text or its annotations contain
        // the query.
        for (const auto name : annotation_matches(q, a)) mark(hits, name);
    }

    // The hits are kept in the index and computed again only when the code points change, so
    // typing in the search field does not repeat the coverage tests. This writes to an index
    // passed as const, so one index must not be used by two threads at the same time.
    if (!result.glyph_cps.empty() && idx->glyph_query != result.glyph_cps) {
        idx->glyph_hits.assign(families.size(), 0);
        for (std::size_t i = 0; i < families.size(); ++i)
            idx->glyph_hits[i] = catalog::family_has_glyphs(families[i], result.glyph_cps) ? 1 : 0;
        idx->glyph_query = result.glyph_cps;
    }
    const std::vector<char>& glyph_hits = idx->glyph_hits;

    std::vector<uint32_t> kept;
    kept.reserve(families.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        const FamilyRecord& f = families[i];
        // Keeps a family when its library mark agrees with the chosen source: marked ones for
        // "library", unmarked ones for "installed".
        if (by_source && (library[i] != 0) != (c.source == "library")) continue;
        if (by_category && f.category != c.category) continue;
        if (by_script && std::find(f.scripts.begin(), f.scripts.end(), c.script) == f.scripts.end())
            continue;
        if (c.fav_only && !favs[i]) continue;
        if (c.extras_only && !f.has_extras && !f.has_multi_script) continue;
        if (c.notes_only && !noted[i]) continue;
        if (c.dups_only && !duplicated[i]) continue;
        if (c.active_only && !active[i]) continue;
        if (by_restricted && !restricted[i]) continue;
        if (by_project && !in_project[i]) continue;
        if (by_license) {
            const LicenseStatus st = license_status(recorded[i], f.license_key);
            // "unset" keeps the families without a recorded status, whatever their licence key
            // suggests. Other values compare the status, recorded or derived, so "check" also
            // keeps unrecorded families whose key is not in AUTO_LICENSE.
            if (c.license_filter == "unset" ? st.confirmed : st.status != c.license_filter)
                continue;
        }
        if (!result.glyph_cps.empty() && !glyph_hits[i]) continue;
        // The annotations are already in hits, so matches gets an empty annotation and looks at
        // the family's own text only.
        if (by_text && !hits[i] && !(slow_text && matches(f, q, ""))) continue;
        kept.push_back(static_cast<uint32_t>(i));
    }

    std::vector<std::string_view> last_used;
    if (c.sort == "Recent" && a.last_used) {
        last_used.assign(n, {});
        for (const auto& [name, when] : *a.last_used) {
            auto [lo, hi] = idx->by_name.equal_range(name);
            for (auto it = lo; it != hi; ++it) last_used[it->second] = when;
        }
    }
    // Must name the same cases as the last branch of the sort below, the only one that reads rank;
    // a case missing here would sort with every rank at 0.
    const bool needs_rank = c.sort != "Recent" && c.sort != "Name" && c.sort != "Glyphs" &&
                            c.sort != "Script" && !(c.sort == "Category" && c.category == "all");
    std::vector<Survivor> keys;
    keys.reserve(kept.size());
    for (const uint32_t i : kept) {
        const FamilyRecord* f = &families[i];
        keys.push_back({f, idx->lname(i), last_used.empty() ? std::string_view{} : last_used[i],
                        favs[i] != 0, needs_rank ? category_rank(f->category) : 0,
                        idx->script_rank[i], f->glyph_count});
    }

    auto by_name = [](const Survivor& x, const Survivor& y) { return x.lname < y.lname; };
    if (c.sort == "Recent") {
        // Used families first, latest first; equal times keep their order.
        auto unused = std::stable_partition(keys.begin(), keys.end(),
                                            [](const Survivor& s) { return !s.last_used.empty(); });
        // Times are compared as text, so latest first holds for a form whose text order is time
        // order, as with "2026-12-18" and "2026-12-02".
        std::stable_sort(keys.begin(), unused, [](const Survivor& x, const Survivor& y) {
            return x.last_used > y.last_used;
        });
        if (!std::is_sorted(unused, keys.end(), by_name))
            std::stable_sort(unused, keys.end(), by_name);
    } else if ((c.sort == "Category" && c.category == "all") || c.sort == "Name") {
        // families arrive in name order, so this is usually only the check.
        if (!std::is_sorted(keys.begin(), keys.end(), by_name))
            std::stable_sort(keys.begin(), keys.end(), by_name);
    } else {
        // One integer key, then the lower-cased name. When the survivors are in name order
        // already (the window keeps families so), a stable sort on the key alone gives the
        // same order and compares integers only.
        std::function<int64_t(const Survivor&)> primary;
        if (c.sort == "Glyphs") {
            // Negated so that the family with the most glyphs comes first.
            primary = [](const Survivor& s) { return -s.glyphs; };
        } else if (c.sort == "Script") {
            // Doubling leaves room for the favourite bit within one script: rank 3 gives 6 for a
            // favourite and 7 for the others, and rank 4 starts at 8.
            primary = [](const Survivor& s) { return int64_t{s.script} * 2 + (s.fav ? 0 : 1); };
        } else {
            primary = [](const Survivor& s) { return int64_t{s.rank} * 2 + (s.fav ? 0 : 1); };
        }
        if (std::is_sorted(keys.begin(), keys.end(), by_name)) {
            std::vector<std::pair<int64_t, uint32_t>> order;
            order.reserve(keys.size());
            // Sorts pairs of key and position and leaves keys where it is, so each position still
            // finds its family afterwards.
            for (std::size_t i = 0; i < keys.size(); ++i)
                order.emplace_back(primary(keys[i]), static_cast<uint32_t>(i));
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            result.shown.reserve(keys.size());
            for (const auto& [key, i] : order) result.shown.push_back(keys[i].family);
            return result;
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const Survivor& x, const Survivor& y) {
            const int64_t px = primary(x), py = primary(y);
            if (px != py) return px < py;
            return x.lname < y.lname;
        });
    }
    result.shown.reserve(keys.size());
    for (const auto& k : keys) result.shown.push_back(k.family);
    return result;
}

// Gives the character and its code: 0x41 becomes "41", is padded to "0041" and returns "A U+0041".
// Codes longer than four digits are not cut.
std::string cp_display(uint32_t cp) {
    char hex[16];
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, cp, 16);
    std::string digits(hex, end);
    for (auto& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    const std::string code = "U+" + digits;
    // Code points above U+FFFF are shown by their code alone, so 0x1F600 gives "U+1F600".
    if (cp > 0xFFFF) return code;
    // These categories have no visible shape of their own, could break the line, or, as
    // surrogates, have no valid UTF-8 form, so the code stands alone.
    switch (QChar::category(static_cast<char32_t>(cp))) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            return code;
        default:
            break;
    }
    std::string out;
    text::append_utf8(out, static_cast<char32_t>(cp));
    out += ' ';
    out += code;
    return out;
}

// The first line names at most four code points and counts the rest, so six end in "+2 more"; the
// second line tells how many fonts have them. Without code points the idle hint is returned,
// whatever `shown` is.
std::string glyph_hint_text(const std::vector<uint32_t>& cps, std::size_t shown) {
    if (cps.empty()) return std::string(GLYPH_IDLE);
    std::string out;
    for (std::size_t i = 0; i < cps.size() && i < 4; ++i) {
        if (i) out += "   ";
        out += cp_display(cps[i]);
    }
    if (cps.size() > 4) out += "  +" + std::to_string(cps.size() - 4) + " more";
    out += '\n';
    if (shown == 0) {
        out += "No font on this PC has this.";
    } else {
        out += "in " + std::to_string(shown) + (shown == 1 ? " font" : " fonts");
    }
    return out;
}

}  // namespace quirelle::rules
