/*
 * Merges three sources of family records into one list sorted by name, and derives from it the
 * line ratios, the restricted and duplicated marks and the search index. The list holds pointers
 * into the installed catalog, the toolkit-only records and the library, so replacing one of these
 * has to be followed by a rebuild, or by emptying the list as the hand-over of the catalog does.
 * Both apply calls end in that rebuild, which raises the generation and drops the index; the index
 * is built again on first request. Facts are read during the rebuild, so they must be set first.
 */
#include "model/catalog_model.h"

#include <algorithm>
#include <set>

#include "catalog/scan.h"
#include "rules/catalog_apply.h"
#include "rules/list_layout.h"

namespace quirelle::app {

FamilyCatalog::FamilyCatalog(QObject* parent)
    : QObject(parent),
      catalog_(std::make_shared<catalog::CatalogDocument>()),
      library_(std::make_shared<const catalog::CatalogDocument>()) {}

void FamilyCatalog::apply(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
                          const std::vector<std::string>& carried) {
    // A new document, not an assignment into the old one, which a worker may still be reading. The
    // old one may be freed here, so nothing may read families_ until rebuild_families() has run.
    catalog_ = std::make_shared<catalog::CatalogDocument>(std::move(doc));
    toolkit_only_ = rules::toolkit_only_families(catalog_->families, carried);
    rebuild_families();
    toolkit_names_ = rules::toolkit_name_map(toolkit);
    // Cleared without loadingChanged: whoever shows the loading state must also read it on
    // catalogChanged.
    loading_ = false;
    emit catalogChanged();
}

void FamilyCatalog::apply_library(catalog::CatalogDocument doc) {
    library_ = std::make_shared<const catalog::CatalogDocument>(std::move(doc));
    // Annotations are keyed by family name: a library family reads the same copies.
    rebuild_families();
    emit catalogChanged();
}

catalog::CatalogDocument FamilyCatalog::take_catalog() {
    // A count above one means someone still reads this document, and moving from it would empty it
    // under them.
    catalog::CatalogDocument doc =
        catalog_.use_count() == 1 ? std::move(*catalog_) : catalog::CatalogDocument(*catalog_);
    catalog_ = std::make_shared<catalog::CatalogDocument>();
    // The list must not point at records the caller is about to change. Not merged and sorted
    // again here: the caller applies the changed catalog before anything reads the list.
    families_ = {};
    index_ = {};
    // Results computed from the old list are out of date from here, though no signal is sent. The
    // marks, line ratios and library names keep their old values until the next rebuild.
    ++generation_;
    return doc;
}

namespace {

// False when no two faces can share a style: every style is ASCII and no two are equal once
// lower-cased. Spares the full comparison (and its copies) for nearly every family.
bool may_repeat_a_style(const catalog::FamilyRecord& f) {
    if (f.faces.size() < 2) return false;
    std::vector<std::string> styles;
    styles.reserve(f.faces.size());
    for (const auto& face : f.faces) {
        std::string s = face.subfamily;
        for (char& c : s) {
            // Only A to Z are folded here, so a non-ASCII byte gets the cautious answer and the
            // full comparison decides. The cast matters where char is signed: such bytes would be
            // negative.
            if (static_cast<unsigned char>(c) >= 0x80) return true;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        styles.push_back(std::move(s));
    }
    std::sort(styles.begin(), styles.end());
    // Sorting has put equal styles side by side: "Bold" and "BOLD" both become "bold" and give
    // true, "Bold" and "Italic" give false.
    return std::adjacent_find(styles.begin(), styles.end()) != styles.end();
}

}  // namespace

// The order matters: the library sets are filled before the marks, because embedding() and
// with_copies() read them.
void FamilyCatalog::rebuild_families() {
    std::vector<rules::FamilyRefs::Ref> refs;
    refs.reserve(catalog_->families.size() + toolkit_only_.size() + library_->families.size());
    for (const auto& f : catalog_->families) refs.push_back(&f);
    // The toolkit knows an activated library family from its files: the library's record,
    // with those files, stands for it.
    std::set<std::string> in_library;
    for (const auto& f : library_->families) in_library.insert(rules::lower(f.name));
    for (const auto& f : toolkit_only_)
        if (!in_library.contains(rules::lower(f.name))) refs.push_back(&f);
    library_only_.clear();
    library_hidden_.clear();
    if (!library_->families.empty()) {
        // A family both installed and in the library shows once, as installed.
        std::set<std::string> present;
        for (auto f : refs) present.insert(rules::lower(f->name));
        for (const auto& f : library_->families) {
            // The insertion fails when a listed family has the name, and also when an earlier
            // library family differs from this one only in case; the record then goes to
            // library_hidden_, which keeps the first per name.
            if (present.insert(rules::lower(f.name)).second) {
                library_only_.insert(f.name);
                refs.push_back(&f);
            } else {
                library_hidden_.emplace(rules::lower(f.name), &f);
            }
        }
    }
    families_ = rules::sorted_by_name(std::move(refs));
    line_ratio_.clear();
    for (auto& [name, ratio] : rules::line_ratios(
             families_, [](const std::string& n) { return catalog::strip_style_suffix(n); }))
        line_ratio_.emplace(std::move(name), ratio);
    index_ = {};
    ++generation_;
    restricted_.clear();
    duplicated_.clear();
    for (const catalog::FamilyRecord& f : families_) {
        if (embedding(f) == catalog::Embedding::Restricted) restricted_.insert(f.name);
        const bool hidden =
            !library_hidden_.empty() && library_hidden_.contains(rules::lower(f.name));
        // The quick test sees only the listed record's own faces. One installed Regular with a
        // Regular in the hidden library record would pass as unique, so a family with a hidden
        // record is always compared in full.
        if (!hidden && !may_repeat_a_style(f)) continue;
        if (!catalog::duplicate_faces(with_copies(f)).empty()) duplicated_.insert(f.name);
    }
}

catalog::Embedding FamilyCatalog::embedding(const catalog::FamilyRecord& family) const {
    // Toolkit-only families are looked up in the installed facts too. Without facts the answer is
    // Unknown, so the family is never marked restricted.
    const auto& facts = library_only_.contains(family.name) ? library_facts_ : facts_;
    return facts ? catalog::family_embedding(*facts, family) : catalog::Embedding::Unknown;
}

catalog::FamilyRecord FamilyCatalog::with_copies(const catalog::FamilyRecord& family) const {
    catalog::FamilyRecord out;
    out.name = family.name;
    out.faces = family.faces;
    // Only the name and faces are filled in, installed faces first. A family listed from the
    // library gets no additions, even if another library record shares its lower-cased name.
    if (const auto it = library_hidden_.find(rules::lower(family.name));
        it != library_hidden_.end() && !library_only_.contains(family.name))
        out.faces.insert(out.faces.end(), it->second->faces.begin(), it->second->faces.end());
    return out;
}

std::vector<catalog::FileProblem> FamilyCatalog::problems() const {
    std::vector<catalog::FileProblem> out;
    if (facts_) out = facts_->problems;
    if (library_facts_)
        out.insert(out.end(), library_facts_->problems.begin(), library_facts_->problems.end());
    return out;
}

const catalog::FamilyRecord* FamilyCatalog::family(const std::string& name) const {
    if (index_.built_for(families_)) {
        // Asked several times per selection: no walk through every family.
        auto [lo, hi] = index_.by_name.equal_range(name);
        // The list's size stands for "not found". If a name has several positions the smallest
        // wins, as in the walk below. The pointer returned is good only until the list is next
        // rebuilt or emptied.
        std::size_t first = families_.size();
        for (auto it = lo; it != hi; ++it) first = std::min<std::size_t>(first, it->second);
        return first < families_.size() ? families_.ref(first) : nullptr;
    }
    for (const auto& f : families_)
        if (f.name == name) return &f;
    return nullptr;
}

const rules::FamilyIndex& FamilyCatalog::index() {
    // Built once per catalog: a keystroke only filters.
    if (!index_.built_for(families_)) {
        index_ = rules::index_families(families_, [this](const catalog::FamilyRecord& f) {
            const auto it = line_ratio_.find(f.name);
            return it == line_ratio_.end() ? rules::DEFAULT_LINE_RATIO : it->second;
        });
    }
    return index_;
}

void FamilyCatalog::set_loading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    emit loadingChanged();
}

QString FamilyCatalog::toolkit_name(const std::string& family) const {
    if (family.empty()) return QStringLiteral("Segoe UI");
    const std::string key = rules::lower(family);
    if (const auto it = toolkit_names_.find(key); it != toolkit_names_.end())
        return QString::fromStdString(it->second);
    // The first match in key order wins, and the space check keeps to whole words: "arial" finds
    // "arial black" before "arial narrow", but never "arialnova". The size checks come first so
    // that the character after the prefix exists.
    for (const auto& [name, form] : toolkit_names_) {
        if ((name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
             name[key.size()] == ' ') ||
            (key.size() > name.size() && key.compare(0, name.size(), name) == 0 &&
             key[name.size()] == ' '))
            return QString::fromStdString(form);
    }
    return QString::fromStdString(family);
}

}  // namespace quirelle::app
