#include "model/catalog_model.h"

#include <algorithm>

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
    catalog_ = std::make_shared<catalog::CatalogDocument>(std::move(doc));
    toolkit_only_ = rules::toolkit_only_families(catalog_->families, carried);
    rebuild_families();
    toolkit_names_ = rules::toolkit_name_map(toolkit);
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
    catalog::CatalogDocument doc =
        catalog_.use_count() == 1 ? std::move(*catalog_) : catalog::CatalogDocument(*catalog_);
    catalog_ = std::make_shared<catalog::CatalogDocument>();
    // The list must not point at records the caller is about to change. Not merged and sorted
    // again here: the caller applies the changed catalog before anything reads the list.
    families_ = {};
    index_ = {};
    ++generation_;
    return doc;
}

void FamilyCatalog::rebuild_families() {
    std::vector<rules::FamilyRefs::Ref> refs;
    refs.reserve(catalog_->families.size() + toolkit_only_.size() + library_->families.size());
    for (const auto& f : catalog_->families) refs.push_back(&f);
    for (const auto& f : toolkit_only_) refs.push_back(&f);
    library_only_.clear();
    if (!library_->families.empty()) {
        // A family both installed and in the library shows once, as installed.
        std::set<std::string> present;
        for (auto f : refs) present.insert(rules::lower(f->name));
        for (const auto& f : library_->families)
            if (present.insert(rules::lower(f.name)).second) {
                library_only_.insert(f.name);
                refs.push_back(&f);
            }
    }
    families_ = rules::sorted_by_name(std::move(refs));
    line_ratio_.clear();
    for (auto& [name, ratio] : rules::line_ratios(
             families_, [](const std::string& n) { return catalog::strip_style_suffix(n); }))
        line_ratio_.emplace(std::move(name), ratio);
    index_ = {};
    ++generation_;
}

const catalog::FamilyRecord* FamilyCatalog::family(const std::string& name) const {
    if (index_.built_for(families_)) {
        // Asked several times per selection: no walk through every family.
        auto [lo, hi] = index_.by_name.equal_range(name);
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
