#pragma once
// The applied catalog as the window lists it: the installed fonts' catalog, the families only
// the toolkit knows, the library's families not installed, merged into one list with its
// index, and the toolkit's own names for them. Each family record is held once; the catalogs
// are shared with the workers that read them, never copied for them.

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/records.h"
#include "rules/family_refs.h"
#include "rules/filtering.h"

namespace quirelle::app {

class FamilyCatalog : public QObject {
    Q_OBJECT

public:
    explicit FamilyCatalog(QObject* parent = nullptr);

    // Replaces the catalog and ends the loading state. `toolkit` are the families the
    // toolkit lists, `carried` those of them the catalog lacks.
    void apply(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
               const std::vector<std::string>& carried);
    const catalog::CatalogDocument& catalog() const { return *catalog_; }
    // The same catalog for a worker to read while the window goes on; it stays as it is.
    std::shared_ptr<const catalog::CatalogDocument> shared_catalog() const { return catalog_; }
    // Hands the catalog over to be changed and applied again: moved out when nobody else
    // holds it (else copied). Until the next apply() the list is empty.
    catalog::CatalogDocument take_catalog();
    // Catalog families plus those only the toolkit knows and the library's, ascending by
    // lower-cased name.
    const rules::FamilyRefs& families() const { return families_; }
    const catalog::FamilyRecord* family(const std::string& name) const;
    // Line ratio of each row, by position in families().
    const rules::FamilyIndex& index();
    // The toolkit's own family list as it was when the catalog was applied (asking the
    // toolkit again walks every family, so parts read this copy).
    const QStringList& qt_families() const { return qt_families_; }
    void set_qt_families(QStringList families) { qt_families_ = std::move(families); }
    // Lower-cased toolkit family name -> the toolkit's own spelling.
    const std::map<std::string, std::string>& toolkit_names() const { return toolkit_names_; }
    // The toolkit's spelling of a family name: exact (lower-cased) match, else a name that
    // extends it or that it extends by whole words, else the name itself.
    QString toolkit_name(const std::string& family) const;

    // The library's catalog: its families join families() unless installed ones have the
    // name. Counts as a new catalog (generation).
    void apply_library(catalog::CatalogDocument doc);
    const catalog::CatalogDocument& library() const { return *library_; }
    std::shared_ptr<const catalog::CatalogDocument> shared_library() const { return library_; }
    // A family listed from the library only: not installed.
    bool is_library_only(const std::string& name) const { return library_only_.contains(name); }
    const std::set<std::string>& library_only() const { return library_only_; }

    // What the files of each catalog say of themselves: each face's embedding rights and the
    // files that could not be read. Absent for a catalog from a cache without them. Set before
    // the catalog they belong to is applied; apply() and apply_library() compute the marks.
    void set_facts(std::optional<catalog::CatalogFacts> facts) { facts_ = std::move(facts); }
    void set_library_facts(std::optional<catalog::CatalogFacts> facts) {
        library_facts_ = std::move(facts);
    }
    const std::optional<catalog::CatalogFacts>& facts() const { return facts_; }
    const std::optional<catalog::CatalogFacts>& library_facts() const { return library_facts_; }
    // The families a face of which forbids embedding, and those with a style in several files.
    const std::set<std::string>& restricted() const { return restricted_; }
    const std::set<std::string>& duplicated() const { return duplicated_; }
    catalog::Embedding embedding(const catalog::FamilyRecord& family) const;
    // Every face of the family, installed and in the library: a library family of an installed
    // one's name is not listed, but its files are copies all the same.
    catalog::FamilyRecord with_copies(const catalog::FamilyRecord& family) const;
    // The files the installed fonts' and the library's scans could not read.
    std::vector<catalog::FileProblem> problems() const;

    // Counts applied catalogs: what was computed from families() holds while it is unchanged.
    int generation() const { return generation_; }
    bool loading() const { return loading_; }
    void set_loading(bool on);

signals:
    void catalogChanged();
    void loadingChanged();

private:
    // families_ from the catalog, the toolkit-only families and the library's.
    void rebuild_families();

    // Never null. Held by shared_ptr so that a worker can read the catalog it was given
    // while the window applies a newer one.
    std::shared_ptr<catalog::CatalogDocument> catalog_;
    std::shared_ptr<const catalog::CatalogDocument> library_;
    std::vector<catalog::FamilyRecord> toolkit_only_;
    rules::FamilyRefs families_;
    std::set<std::string> library_only_;
    // Lower-cased name -> the library's record an installed family of that name hides.
    std::map<std::string, const catalog::FamilyRecord*> library_hidden_;
    std::optional<catalog::CatalogFacts> facts_, library_facts_;
    std::set<std::string> restricted_, duplicated_;
    std::map<std::string, double> line_ratio_;
    std::map<std::string, std::string> toolkit_names_;
    QStringList qt_families_;
    rules::FamilyIndex index_;
    int generation_ = 0;
    bool loading_ = true;
};

}  // namespace quirelle::app
