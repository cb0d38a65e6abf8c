#include "catalog/scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "catalog/cache.h"
#include "catalog/coverage.h"
#include "catalog/facts.h"
#include "catalog/license.h"
#include "catalog/merge.h"
#include "catalog/ranges.h"
#include "catalog/shape.h"
#include "classify.h"
#include "gdi.h"
#include "registry.h"
#include "text.h"

namespace quirelle::catalog {
namespace {

constexpr int COLLECTION_LAST_INDEX = 32;
constexpr size_t LICENSE_DESC_MAX = 400;

bool is_collection(const std::string& path) {
    std::string ext = lowered(text::path_text(text::to_path(path).extension()));
    return ext == ".otc" || ext == ".ttc";
}

std::string file_name(const std::string& path) {
    return text::path_text(text::to_path(path).filename());
}

// The first `limit` code points of UTF-8 text.
std::string cut_codepoints(const std::string& text, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit)
            return text.substr(0, i);
    }
    return text;
}

std::string first_non_empty(std::initializer_list<std::string> texts) {
    for (const auto& t : texts)
        if (!t.empty()) return t;
    return {};
}

std::string utc_now() {
    using namespace std::chrono;
    auto now = floor<microseconds>(system_clock::now());
    auto day = floor<days>(now);
    year_month_day date{day};
    hh_mm_ss time{now - day};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()),
                          unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                          int(time.minutes().count()), int(time.seconds().count()));
    std::string out(buf, size_t(n));
    if (auto micros = time.subseconds().count(); micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out + "+00:00";
}

}  // namespace

std::string lowered(std::string_view s) {
    return text::lower(s);
}

std::string strip_style_suffix(std::string_view name) {
    std::string rest = strip_text(name);
    bool removed = true;
    while (!rest.empty() && removed) {
        removed = false;
        // ASCII only: the offsets of the lowered text must be those of `rest`.
        std::string lower = text::lower_ascii(rest);
        for (std::string_view word : STYLE_SUFFIXES) {
            for (char sep : {' ', '-'}) {
                size_t n = word.size() + 1;
                if (lower.size() < n) continue;
                if (lower[lower.size() - n] != sep ||
                    lower.compare(lower.size() - word.size(), word.size(), word) != 0)
                    continue;
                rest.resize(rest.size() - n);
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '-')) rest.pop_back();
                removed = true;
                break;
            }
            if (removed) break;
        }
    }
    return rest.empty() ? std::string(name) : rest;
}

std::vector<std::string> unique_keep_order(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        if (!item.empty() && std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    return out;
}

FaceRecord inspect_face(const Face& face, const std::string& path, int index,
                         const CategoryHints& hints) {
    FaceRecord r;
    r.path = path;
    r.index = index;

    std::string desc = name_text(face, 13);
    r.license_url = name_text(face, 14);
    auto license = classify_license(desc, r.license_url);
    r.license_key = license.key;
    r.license_label = license.label;
    r.license_desc = cut_codepoints(desc, LICENSE_DESC_MAX);

    std::string raw_family = first_non_empty({name_text(face, 16), name_text(face, 21), name_text(face, 1)});
    if (raw_family.empty()) raw_family = text::path_text(text::to_path(path).stem());
    r.family = strip_style_suffix(raw_family);
    r.subfamily = first_non_empty({name_text(face, 17), name_text(face, 2), "Regular"});
    r.full_name = name_text(face, 4);
    if (r.full_name.empty()) r.full_name = r.family + " " + r.subfamily;

    r.line_ratio = line_ratio(face);
    Os2Class os2 = os2_class(face);
    bool fixed_pitch = is_fixed_pitch(face);
    r.glyph_count = glyph_count(face);

    CodepointRanges cmap = face_cmap(face);
    r.scripts = coverage_of(cmap, SCRIPT_BLOCKS, SCRIPT_MIN_HITS);
    r.extra_sets = coverage_of(cmap, EXTRA_BLOCKS, EXTRA_MIN_HITS);
    r.ot_features = feature_tags(face);
    r.expert_features = expert_features(r.ot_features);
    for (const auto& tag : r.expert_features) r.ot_labels.push_back(feature_label(tag));
    r.is_variable = is_variable(face);
    r.fs_type = fs_type(face);  // OS/2 is read already, for the classification below

    // A present hint ends the search, even "other".
    std::optional<std::string_view> hint;
    for (const std::string* key : {&r.family, &raw_family, &r.full_name}) {
        auto it = hints.find(lowered(*key));
        if (it != hints.end()) {
            hint = it->second;
            break;
        }
    }
    classify::FaceTraits traits{.family_name = r.family,
                                .panose_family = os2.panose_family,
                                .panose_serif = os2.panose_serif,
                                .panose_proportion = os2.panose_proportion,
                                .ibm_class = os2.ibm_class,
                                .is_fixed_pitch = fixed_pitch};
    // Where the system's list gives no family bits (Linux's has none but spacing), derive them
    // from this face's tables as GDI does, so that a file is classified alike on both systems.
    std::string own_bits;
    if (!hint || *hint == "other") {
        own_bits = classify::family_bits_category(classify::windows_family_bits(traits));
        hint = own_bits;
    }
    traits.gdi_hint = hint;
    r.category = classify::classify_face(traits);
    // The outlines are read only where the tables leave the style open or barely claim it.
    if (classify::shape_may_decide(traits, r.category))
        r.category = classify::refine_with_shape(r.category,
                                                 shape::measure_face(face.file(), unsigned(index)));
    r.has_multi_script =
        std::any_of(r.scripts.begin(), r.scripts.end(), [](auto& s) { return s != "Latin"; });
    r.has_extras = !r.extra_sets.empty() || !r.expert_features.empty();
    r.cmap_ranges = std::move(cmap);
    return r;
}

FileFaces read_faces(const FontFile& file, const std::string& path, const CategoryHints& hints) {
    FileFaces out;
    if (file.face_count() == 0) {
        // Told apart only here, off the path every sound font takes.
        const std::string head = file.read(0, 4);
        if (file.size() == 0)
            out.problem = Problem::Empty;
        else if (head.empty())
            out.problem = Problem::Unreadable;
        else if (head == "ttcf")
            out.problem = Problem::Damaged;  // a collection that lists no face it holds
        else
            out.problem = Problem::Unsupported;
        return out;
    }
    const int last = is_collection(path) ? COLLECTION_LAST_INDEX : 0;
    for (int index = 0; index <= last; ++index) {
        if (unsigned(index) >= file.face_count()) break;  // the normal end of a collection
        try {
            Face face(file, unsigned(index));
            out.faces.push_back(inspect_face(face, path, index, hints));
        } catch (const std::exception&) {
            // A face the header declares without a font header, a damaged name table, or
            // any other failure to inspect it: the faces read so far stay.
            out.problem = Problem::Damaged;
            break;
        }
    }
    return out;
}

FileFaces read_faces(const std::string& path, const CategoryHints& hints) {
    std::optional<FontFile> file;
    try {
        file.emplace(path);
    } catch (const FaceOpenError&) {
        return {{}, Problem::Unreadable};
    }
    return read_faces(*file, path, hints);
}

std::vector<FaceRecord> iter_faces(const FontFile& file, const std::string& path,
                                    const CategoryHints& hints) {
    return read_faces(file, path, hints).faces;
}

std::vector<FaceRecord> iter_faces(const std::string& path, const CategoryHints& hints) {
    return read_faces(path, hints).faces;
}

std::vector<FaceRights> rights_of(const std::vector<FaceRecord>& faces) {
    CatalogFacts facts;
    facts.faces.reserve(faces.size());
    for (const FaceRecord& face : faces) facts.faces.push_back({face.path, face.index, face.fs_type});
    facts.sort();
    return std::move(facts.faces);
}

std::vector<FaceRecord> read_files(const std::vector<std::string>& paths,
                                    const CategoryHints& hints,
                                    const std::function<bool(size_t)>& before, unsigned threads,
                                    std::vector<FileProblem>* problems) {
    const size_t n = paths.size();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<size_t>(threads, std::max<size_t>(n, 1)));

    struct Slot {
        bool ready = false;
        FileFaces read;
        std::exception_ptr error;
    };
    std::vector<Slot> slots(n);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};

    auto work = [&] {
        for (size_t i; !stop && (i = next++) < n;) {
            Slot result;
            try {
                result.read = read_faces(paths[i], hints);
            } catch (...) {
                result.error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            slots[i].read = std::move(result.read);
            slots[i].error = result.error;
            slots[i].ready = true;
            ready.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    if (threads > 1) {
        try {
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads, or none: the loop below reads the files itself then.
        }
    }
    // Leaving early (cancel, a failure, a throwing callback) stops the workers after the
    // file each is reading; the pool then joins them.
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stop_on_exit{stop};

    std::vector<FaceRecord> faces;
    // Nearly every file holds one face: no doubling of tens of thousands of records on the way.
    faces.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (before && !before(i)) throw ScanCancelled();
        Slot slot;
        if (pool.empty()) {
            slot.read = read_faces(paths[i], hints);
        } else {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return slots[i].ready; });
            slot = std::move(slots[i]);
        }
        if (slot.error) std::rethrow_exception(slot.error);
        std::move(slot.read.faces.begin(), slot.read.faces.end(), std::back_inserter(faces));
        if (problems && slot.read.problem) problems->push_back({paths[i], *slot.read.problem});
    }
    return faces;
}

std::vector<FamilyRecord> group_families(const std::vector<FaceRecord>& faces) {
    // Groups in first-seen order, by views of the faces' family names: a first start groups
    // tens of thousands of faces while holding all of them.
    std::unordered_map<std::string_view, size_t> group_of;
    std::vector<std::vector<const FaceRecord*>> groups;
    for (const auto& face : faces) {
        auto [it, added] = group_of.try_emplace(face.family, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(&face);
    }
    group_of = {};
    // The families' order, settled before they are made: each name lowered once, and no
    // second list of families to sort into.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) order.emplace_back(lowered(groups[g][0]->family), g);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<FamilyRecord> families;
    families.reserve(order.size());
    TextPool texts;  // each licence text stored once, however many families carry it
    for (const auto& [key, g] : order) {
        const std::vector<const FaceRecord*>& members = groups[g];
        const std::string& name = members[0]->family;
        std::vector<std::pair<std::string, const FaceRecord*>> keyed;
        for (auto f : members) keyed.emplace_back(lowered(f->subfamily), f);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return a.second->path < b.second->path;
        });

        FamilyRecord fam;
        fam.name = name;
        std::vector<std::string> votes, scripts, extras, experts, labels;
        std::vector<const CodepointRanges*> ranges;
        const FaceRecord* license = nullptr;
        for (auto& [key, f] : keyed) {
            votes.push_back(f->category);
            scripts.insert(scripts.end(), f->scripts.begin(), f->scripts.end());
            extras.insert(extras.end(), f->extra_sets.begin(), f->extra_sets.end());
            experts.insert(experts.end(), f->expert_features.begin(), f->expert_features.end());
            labels.insert(labels.end(), f->ot_labels.begin(), f->ot_labels.end());
            fam.glyph_count = std::max(fam.glyph_count, f->glyph_count);
            ranges.push_back(&f->cmap_ranges);
            fam.line_ratio = std::max(fam.line_ratio, f->line_ratio);
            if (!license && !f->license_key.empty() && f->license_key != "none") license = f;
            fam.has_extras |= f->has_extras;
            fam.has_multi_script |= f->has_multi_script;
            fam.is_variable |= f->is_variable;
            fam.faces.push_back({f->subfamily, f->path, f->index, f->full_name});
        }
        fam.category = classify::majority_category(votes);
        fam.scripts = unique_keep_order(scripts);
        fam.extra_sets = unique_keep_order(extras);
        fam.expert_features = unique_keep_order(experts);
        fam.ot_labels = unique_keep_order(labels);
        fam.cmap_ranges = merge_ranges(std::span<const CodepointRanges* const>(ranges));
        if (license) {
            fam.license_key = license->license_key;
            fam.license_label = texts.intern(license->license_label);
            fam.license_url = texts.intern(license->license_url);
            fam.license_desc = texts.intern(license->license_desc);
        } else {
            fam.license_key = "none";
        }
        families.push_back(std::move(fam));
    }
    return families;
}

InstalledUpdate read_installed(const CatalogDocument& doc, const std::vector<std::string>& paths,
                               const gdi::SystemFamilyMap& system) {
    const CategoryHints hints = gdi_hints(system);
    InstalledUpdate update;
    const std::set<std::string> installed(paths.begin(), paths.end());
    std::vector<FaceRecord> added;
    for (const std::string& path : installed) {
        FileFaces read = read_faces(path, hints);
        if (read.problem) update.problems.push_back({path, *read.problem});
        for (FaceRecord& face : read.faces) added.push_back(std::move(face));
    }
    update.rights = rights_of(added);

    // Families that lose faces of the installed paths, or gain faces, are grouped again.
    auto kept = [&](const FaceRef& f) { return !installed.contains(f.path); };
    std::set<std::string>& touched = update.touched;
    for (const FaceRecord& face : added) touched.insert(lowered(face.family));
    for (const FamilyRecord& family : doc.families)
        if (!std::all_of(family.faces.begin(), family.faces.end(), kept))
            touched.insert(lowered(family.name));

    std::set<std::string> present;
    std::map<std::string, const FamilyRecord*> before;  // touched families as they are
    for (const FamilyRecord& family : doc.families) {
        if (touched.contains(lowered(family.name)))
            before.emplace(lowered(family.name), &family);
        else
            present.insert(lowered(family.name));
    }

    std::vector<FaceRecord> fresh;  // faces of families the document did not have
    for (const std::string& key : touched) {
        const auto old = before.find(key);
        if (old == before.end()) {
            for (const FaceRecord& face : added)
                if (lowered(face.family) == key) fresh.push_back(face);
            continue;
        }
        std::vector<FaceRecord> faces;
        // The family's own faces, read again from the files it keeps.
        std::set<std::pair<std::string, int>> refs;
        for (const FaceRef& ref : old->second->faces)
            if (kept(ref)) refs.emplace(ref.path, ref.index);
        std::set<std::string> read;
        for (const FaceRef& ref : old->second->faces) {
            if (!kept(ref) || !read.insert(ref.path).second) continue;
            for (FaceRecord& face : iter_faces(ref.path, hints))
                if (refs.contains({face.path, face.index})) faces.push_back(std::move(face));
        }
        for (const FaceRecord& face : added)
            if (lowered(face.family) == key) faces.push_back(face);
        // A family whose every file was replaced by other fonts leaves, as removal prunes it.
        if (faces.empty()) continue;
        // One family under the name the merge gave it.
        for (FaceRecord& face : faces) face.family = old->second->name;
        FamilyRecord family = std::move(group_families(faces).front());
        if (family.category == "other") family.category = old->second->category;
        present.insert(lowered(family.name));
        update.families.push_back(std::move(family));
    }

    // New families meet the system families the document lacks (the installed fonts' own
    // names, mostly) as in a scan: merged, and the rest rescued through the registry.
    gdi::SystemFamilyMap missing;
    for (const auto& entry : system)
        if (!present.contains(entry.first)) missing.push_back(entry);
    std::vector<FamilyRecord> merged = merge_with_gdi(group_families(fresh), missing);
    fill_from_registry(merged, added);
    registry::invalidate();  // its last use here, as in a scan
    for (FamilyRecord& family : merged)
        if (present.insert(lowered(family.name)).second)
            update.families.push_back(std::move(family));

    for (const std::string& path : installed) update.files.emplace_back(path, file_mtime(path));
    return update;
}

void apply_installed(CatalogDocument& doc, InstalledUpdate update) {
    std::vector<FamilyRecord> families;
    families.reserve(doc.families.size() + update.families.size());
    for (FamilyRecord& family : doc.families)
        if (!update.touched.contains(lowered(family.name))) families.push_back(std::move(family));
    for (FamilyRecord& family : update.families) families.push_back(std::move(family));
    std::stable_sort(families.begin(), families.end(), [](const auto& a, const auto& b) {
        return lowered(a.name) < lowered(b.name);
    });
    doc.families = std::move(families);

    for (const auto& file : update.files) {
        // Named, not bound: the lambda below captures it.
        const std::string& path = file.first;
        const double mtime = file.second;
        const auto same = std::find_if(doc.files.begin(), doc.files.end(),
                                       [&](const auto& entry) { return entry.first == path; });
        if (same != doc.files.end()) {
            same->second = mtime;
            continue;
        }
        const std::string name = lowered(file_name(path));
        const auto at = std::upper_bound(doc.files.begin(), doc.files.end(), name,
                                         [](const std::string& n, const auto& entry) {
                                             return n < lowered(file_name(entry.first));
                                         });
        doc.files.emplace(at, path, mtime);
    }
}

void apply_installed(CatalogDocument& doc, CatalogFacts& facts, InstalledUpdate update) {
    std::set<std::string> installed;
    for (const auto& file : update.files) installed.insert(file.first);
    std::erase_if(facts.faces, [&](const FaceRights& f) { return installed.contains(f.path); });
    std::erase_if(facts.problems,
                  [&](const FileProblem& p) { return installed.contains(p.path); });
    std::move(update.rights.begin(), update.rights.end(), std::back_inserter(facts.faces));
    facts.sort();
    // In the signature's order, which the installed files have just joined.
    std::map<std::string, FileProblem> fresh;
    for (FileProblem& problem : update.problems) fresh.emplace(problem.path, std::move(problem));
    apply_installed(doc, std::move(update));
    if (fresh.empty()) return;
    std::map<std::string, FileProblem> all;
    for (FileProblem& problem : facts.problems) all.emplace(problem.path, std::move(problem));
    all.merge(fresh);
    facts.problems.clear();
    for (const auto& file : doc.files) {
        const auto it = all.find(file.first);
        if (it != all.end()) facts.problems.push_back(std::move(it->second));
    }
}

void add_installed(CatalogDocument& doc, const std::vector<std::string>& paths,
                   const gdi::SystemFamilyMap& system) {
    apply_installed(doc, read_installed(doc, paths, system));
}

CatalogDocument scan_catalog(const ScanProgress& progress) {
    return scan_catalog_with_facts(progress).doc;
}

CatalogWithFacts scan_catalog_with_facts(const ScanProgress& progress) {
    std::vector<std::string> files = iter_font_files();
    gdi::SystemFamilyMap system = gdi::family_categories();
    CategoryHints hints = gdi_hints(system);

    CatalogFacts facts;
    std::vector<FaceRecord> faces = read_files(
        files, hints,
        [&](size_t i) { return !progress || progress(i + 1, files.size(), file_name(files[i])); },
        0, &facts.problems);
    facts.faces = rights_of(faces);

    std::vector<FamilyRecord> families = merge_with_gdi(group_families(faces), system);
    fill_from_registry(families, faces);
    // The rescue was the registry's last use here: its cache (every name and path of every
    // font, twice indexed) would otherwise stay for the life of the window; a later lookup
    // reads fontconfig again.
    registry::invalidate();
    // Every face's record is in its family now: let them go before the cache text is made,
    // the other large thing a scan holds (a first start's peak memory among 20,000 fonts).
    std::vector<FaceRecord>().swap(faces);
    gdi::SystemFamilyMap().swap(system);
    hints.clear();

    CatalogDocument doc;
    doc.version = CACHE_VERSION;
    doc.scanned_at = utc_now();
    doc.files = file_signature(files);
    doc.families = std::move(families);
    save_catalog(doc, facts);
    return {std::move(doc), std::move(facts)};
}

}  // namespace quirelle::catalog
