#pragma once
// The installed fonts' catalog: the start (the cached catalog, read on another core while
// the window is built), the background scan, and applying a catalog to the session together
// with the toolkit's own family list.

#include <QObject>
#include <QStringList>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/records.h"

namespace quirelle::app {

class ScanController;
class Session;

class CatalogController : public QObject {
    Q_OBJECT

public:
    // Starts reading the cached catalog and fontconfig's file families at once.
    explicit CatalogController(Session& session, QObject* parent = nullptr);
    ~CatalogController() override;

    // The cached catalog when there is one (no scan), else a scan.
    void boot();
    // Reads the installed fonts again in the background; "Reading installed fonts…" until it
    // ends.
    void rescan();
    // Makes a catalog the session's: `how` begins the status summary ("Scanned", "Cached
    // catalog", "Updated"). `file_families`: fontconfig's file family names when already
    // read (else read here). `facts`: what its files say of themselves, when known.
    void apply_catalog(catalog::CatalogDocument doc, const std::string& how,
                       std::optional<catalog::CatalogFacts> facts,
                       std::optional<std::vector<std::string>> file_families = std::nullopt);
    bool applied_once() const { return applied_count_ > 0; }
    void stop();

    ScanController& scanner() const { return *scanner_; }

signals:
    // After every applied catalog (the first one lets the library join).
    void catalogApplied();
    void scanFailed();

private:
    void show_loading();

    struct Preloaded {
        std::optional<catalog::CatalogWithFacts> cached;
        std::optional<std::vector<std::string>> file_families;
    };
    Session& session_;
    std::future<Preloaded> preload_;
    // fontconfig's file families read while the window was built, for the first scan's
    // catalog when there was no cache.
    std::optional<std::vector<std::string>> scan_file_families_;
    ScanController* scanner_ = nullptr;
    int applied_count_ = 0;
    bool stopped_ = false;
};

}  // namespace quirelle::app
