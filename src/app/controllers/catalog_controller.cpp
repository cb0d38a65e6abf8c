/*
 * Gets a font catalog from the cache or from a background scan and makes it the session's. The
 * constructor starts reading the cache on another thread, and boot waits for that result, then
 * applies it or falls back to a scan. Both routes end in apply_catalog, which joins the catalog
 * with the toolkit's family list and emits catalogApplied. After stop, boot and rescan do nothing.
 */
#include "controllers/catalog_controller.h"

#include <QFontDatabase>

#include <utility>

#include "catalog/cache.h"
#include "controllers/scan_controller.h"
#include "gdi.h"
#include "model/session.h"
#include "rules/catalog_apply.h"
#include "support/guard.h"
#include "support/widgets.h"

namespace quirelle::app {

namespace {

std::vector<std::string> toolkit_families(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const QString& n : names) out.push_back(n.toStdString());
    return rules::toolkit_family_names(out);
}

}  // namespace

// The preload starts in the initializer list, before the scanner exists; its lambda captures
// nothing, so it cannot touch a half-built object.
CatalogController::CatalogController(Session& session, QObject* parent)
    : QObject(parent), session_(session), preload_(std::async(std::launch::async, [] {
          Preloaded out;
          out.cached = catalog::load_cached_catalog_with_facts();  // never throws: "no cache"
          // Read either way: without a cache, the first scan's catalog needs them too, and
          // this core is otherwise idle while the toolkit lists its fonts.
          out.file_families = gdi::file_family_names();
          return out;
      })) {
    scanner_ = new ScanController(this);
    connect(scanner_, &ScanController::progress, this, [this](int i, int n, const QString& name) {
        session_.set_status(qs(rules::progress_text(i, n, name.toStdString())));
    });
    connect(scanner_, &ScanController::finished, this, [this](catalog::CatalogWithFacts& scan) {
        guarded("apply catalog", [&] {
            // The list read at the start serves one scan only. The exchange empties it, so later
            // scans make apply_catalog read the families afresh.
            apply_catalog(std::move(scan.doc), "Scanned", std::move(scan.facts),
                          std::exchange(scan_file_families_, std::nullopt));
        });
    });
    connect(scanner_, &ScanController::failed, this, [this](const QString& message) {
        scan_file_families_.reset();
        // No catalog is applied on this path, so the flag set by show_loading is cleared here.
        session_.family_catalog().set_loading(false);
        session_.set_status(QStringLiteral("Scan failed: ") + message);
        emit scanFailed();
    });
    connect(scanner_, &ScanController::followUpStarted, this, [this] { show_loading(); });
}

CatalogController::~CatalogController() {
    stop();
    // The preload holds no reference to this object; waiting keeps its thread from
    // outliving the window.
    if (preload_.valid()) preload_.wait();
}

void CatalogController::boot() {
    if (stopped_) return;
    Preloaded preloaded;
    try {
        // Blocks until the preload ends. If either of its reads threw, both results are lost and
        // file_families stays empty, so apply_catalog reads them itself.
        preloaded = preload_.get();
    } catch (...) {
        // A failed preload is read again below, where its failure means "no cache".
    }
    if (!preloaded.cached) preloaded.cached = catalog::load_cached_catalog_with_facts();
    if (preloaded.cached) {
        guarded("apply catalog", [&] {
            apply_catalog(std::move(preloaded.cached->doc), "Cached catalog",
                          std::move(preloaded.cached->facts), std::move(preloaded.file_families));
        });
        return;
    }
    // Must be stored before the scan starts, because the finished handler takes it from there.
    scan_file_families_ = std::move(preloaded.file_families);
    rescan();
}

void CatalogController::rescan() {
    if (stopped_) return;
    show_loading();
    scanner_->rescan();
}

void CatalogController::stop() {
    // Set first, so that no new scan can be asked for while the running one is ending. The
    // destructor calls this again.
    stopped_ = true;
    // A running scan stops before its next file; waiting for it keeps its thread from
    // outliving the window.
    scanner_->stop();
}

void CatalogController::show_loading() {
    session_.family_catalog().set_loading(true);
    session_.set_status(QStringLiteral("Reading installed fonts…"));
}

void CatalogController::apply_catalog(catalog::CatalogDocument doc, const std::string& how,
                                      std::optional<catalog::CatalogFacts> facts,
                                      std::optional<std::vector<std::string>> file_families) {
    QStringList qt_families = QFontDatabase::families();
    // The window's own bundled font is not one of the user's fonts, so it is kept out of the list.
    if (const QString own = bundled_ui_family_in_use(); !own.isEmpty()) qt_families.removeAll(own);
    // Taken before qt_families is moved away below.
    const std::vector<std::string> tk = toolkit_families(qt_families);
    session_.family_catalog().set_qt_families(std::move(qt_families));
    if (!file_families) file_families = gdi::file_family_names();
    // Reads doc.families, so it has to come before doc is moved into the session.
    const std::vector<std::string> carried =
        rules::carried_toolkit_families(tk, doc.families, file_families);
    session_.family_catalog().set_facts(std::move(facts));
    session_.apply_catalog(std::move(doc), tk, carried);
    // Built from the session rather than from doc, which is empty-handed after the move.
    session_.set_status(qs(rules::catalog_summary(how, session_.family_catalog().families(),
                                                  session_.annotations().favorites().size(),
                                                  session_.family_catalog().library_only())));
    // Raised before the signal, so applied_once() already holds in its slots; installing fonts
    // depends on it.
    ++applied_count_;
    emit catalogApplied();
}

}  // namespace quirelle::app
