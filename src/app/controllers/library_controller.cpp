#include "controllers/library_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "catalog/library.h"
#include "controllers/scan_controller.h"
#include "model/session.h"
#include "support/guard.h"
#include "support/widgets.h"

namespace quirelle::app {

namespace {

// More folders than this are not watched one by one: the periodic look covers them.
constexpr std::size_t MAX_WATCHED = 50'000;

}  // namespace

// What a reading takes from the event loop and gives back to it; one reading at a time.
struct LibraryController::Job {
    std::mutex m;
    // in
    std::vector<std::string> folders;
    // Files unchanged since are not read again. Shared with the window, which only replaces it.
    std::shared_ptr<const catalog::CatalogDocument> previous;
    std::optional<catalog::CatalogFacts> previous_facts;  // of `previous`'s files, when known
    bool prefer_cache = false;
    catalog::FileSignature applied;  // the files of the library shown now
    bool has_applied = false;
    // out
    bool unchanged = false;
    bool from_cache = false;
    std::vector<std::string> dirs;
    std::vector<catalog::FolderReport> reports;  // how each folder was read; none from the cache

    // A stop reaches the reading through `progress`, which answers false once one is asked.
    catalog::CatalogWithFacts run(const catalog::ScanProgress& progress, const std::stop_token&) {
        std::vector<std::string> in_folders;
        std::shared_ptr<const catalog::CatalogDocument> from;
        std::optional<catalog::CatalogFacts> from_facts;
        bool cache_first = false;
        {
            std::lock_guard lock(m);
            in_folders = folders;
            from = std::move(previous);
            from_facts = std::move(previous_facts);
            cache_first = std::exchange(prefer_cache, false);
        }
        // Every folder the reading walked is watched, so that a subfolder created empty and
        // filled later is noticed too; the walk's own link rules say which.
        std::vector<std::string> tree;
        std::optional<catalog::CatalogWithFacts> doc;
        std::vector<catalog::FolderReport> read;
        if (cache_first) doc = catalog::load_library_cache_with_facts(in_folders, &tree);
        const bool cached = doc.has_value();
        if (!doc) {
            // Without the facts of the previous files every file is read again, once: the
            // files not read would otherwise say nothing of their embedding rights.
            catalog::LibraryScan scan =
                from && from_facts ? catalog::scan_library(in_folders, *from, *from_facts, progress)
                                   : catalog::scan_library(in_folders, catalog::CatalogDocument{},
                                                           catalog::CatalogFacts{}, progress);
            doc = catalog::CatalogWithFacts{std::move(scan.doc), std::move(scan.facts)};
            read = std::move(scan.folders);
            tree = std::move(scan.dirs);
        }
        if (tree.size() > MAX_WATCHED) tree.resize(MAX_WATCHED);
        std::lock_guard lock(m);
        reports = std::move(read);
        unchanged = !cached && has_applied && doc->doc.files == applied;
        if (!cached && !unchanged) {
            try {
                catalog::save_library_cache(doc->doc, *doc->facts);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quirelle: saving the library cache failed: %s\n", e.what());
            }
        }
        from_cache = cached;
        dirs = std::move(tree);
        return std::move(*doc);
    }
};

LibraryController::LibraryController(Session& session, QObject* parent)
    : QObject(parent), session_(session), job_(std::make_shared<Job>()) {
    scanner_ = new ScanController(
        this, [job = job_](const catalog::ScanProgress& progress, const std::stop_token& stop) {
            return job->run(progress, stop);
        });
    connect(scanner_, &ScanController::progress, this, [this](int i, int n, const QString& name) {
        // While the folders are listed, i is 0 and n the fonts found so far.
        session_.set_status(
            i == 0 ? QStringLiteral("Listing library folders… %1 fonts found: %2").arg(n).arg(name)
                   : QStringLiteral("Reading library fonts… %1 of %2: %3").arg(i).arg(n).arg(name));
    });
    connect(scanner_, &ScanController::finished, this, [this](catalog::CatalogWithFacts& doc) {
        guarded("apply library", [&] { apply(std::move(doc)); });
    });
    connect(scanner_, &ScanController::failed, this, [this](const QString& message) {
        session_.set_status(QStringLiteral("Reading the library failed: ") + message);
    });

    watcher_ = new QFileSystemWatcher(this);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(SETTLE_MS);
    poll_ = new QTimer(this);
    poll_->setInterval(POLL_MS);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this,
            [this] { guarded("library folder changed", [this] { rescan(); }); });
    connect(poll_, &QTimer::timeout, this,
            [this] { guarded("library folders looked at", [this] { rescan(); }); });
    listen(&session_.settings(), &Settings::libraryFoldersChanged, this, "library",
           [this] { rescan(); });
}

LibraryController::~LibraryController() {
    stop();
}

void LibraryController::set_settle_ms(int ms) {
    settle_->setInterval(ms);
}

void LibraryController::set_poll_ms(int ms) {
    poll_->setInterval(ms);
}

QStringList LibraryController::watched() const {
    return watcher_->directories();
}

void LibraryController::stop() {
    stopped_ = true;
    settle_->stop();
    poll_->stop();
    scanner_->stop();
}

void LibraryController::rescan() {
    if (stopped_) return;
    std::vector<std::string> folders = session_.settings().library_folders();
    if (folders.empty() && session_.family_catalog().library().families.empty() &&
        !scanner_->running())
        return;
    {
        std::lock_guard lock(job_->m);
        job_->folders = std::move(folders);
        job_->previous = session_.family_catalog().shared_library();
        job_->previous_facts = session_.family_catalog().library_facts();
    }
    scanner_->rescan();
}

void LibraryController::join_installed() {
    if (stopped_ || session_.settings().library_folders().empty() || scanner_->started() > 0)
        return;
    {
        std::lock_guard lock(job_->m);
        job_->folders = session_.settings().library_folders();
        job_->prefer_cache = true;
    }
    scanner_->rescan();
}

void LibraryController::apply(catalog::CatalogWithFacts read) {
    catalog::CatalogDocument& doc = read.doc;
    bool unchanged = false;
    bool from_cache = false;
    QStringList dirs;
    std::vector<catalog::FolderReport> reports;
    {
        std::lock_guard lock(job_->m);
        unchanged = job_->unchanged;
        from_cache = job_->from_cache;
        reports = std::move(job_->reports);
        for (const std::string& d : job_->dirs) dirs << QString::fromStdString(d);
        if (!unchanged) {
            job_->applied = doc.files;
            job_->has_applied = true;
        }
    }
    last_from_cache_ = from_cache;
    const std::size_t families = doc.families.size();
    if (!unchanged) {
        session_.family_catalog().set_library_facts(std::move(read.facts));
        session_.family_catalog().apply_library(std::move(doc));
    }
    // A reading says how it read each folder; a catalog from the cache is checked here.
    const QString missing =
        from_cache ? missing_note() : QString::fromStdString(catalog::library_folder_note(reports));
    const std::size_t folders = session_.settings().library_folders().size();
    watch(std::move(dirs));
    if (limited_) {
        // watch() said why some folders are only looked at now and then.
    } else if (!missing.isEmpty())
        session_.set_status(missing);
    else if (!from_cache && !unchanged && folders > 0)
        session_.set_status(QStringLiteral("Library: %1 %2 from %3 %4")
                                .arg(families)
                                .arg(families == 1 ? "family" : "families")
                                .arg(folders)
                                .arg(folders == 1 ? "folder" : "folders"));
    emit libraryRead();
}

void LibraryController::watch(QStringList dirs) {
    const QStringList now = watcher_->directories();
    if (now == dirs && !limited_) return;
    if (!now.isEmpty()) watcher_->removePaths(now);
    const qsizetype total = dirs.size();
    QStringList refused;
    if (watch_limit_ >= 0 && total > watch_limit_) {
        refused = dirs.mid(watch_limit_);
        dirs.resize(watch_limit_);
    }
    if (!dirs.isEmpty()) refused += watcher_->addPaths(dirs);
    // A folder that is gone cannot be watched; it is looked for again on F5 and at start. Past
    // the system's limit on watches, the folders not watched are looked at now and then.
    limited_ = total >= static_cast<qsizetype>(MAX_WATCHED);
    for (const QString& dir : refused)
        if (QFileInfo(dir).isDir()) limited_ = true;
    if (!limited_) {
        poll_->stop();
        return;
    }
    if (!poll_->isActive()) poll_->start();
    session_.set_status(QStringLiteral("The system watches %1 of %2 library folders; the others "
                                       "are looked at every minute")
                            .arg(watcher_->directories().size())
                            .arg(total));
}

void LibraryController::report_missing() {
    if (const QString note = missing_note(); !note.isEmpty()) session_.set_status(note);
}

QString LibraryController::missing_note() const {
    QStringList missing;
    for (const std::string& folder : session_.settings().library_folders()) {
        const QFileInfo info(QString::fromStdString(folder));
        if (!info.isDir() || !info.isReadable() || !QDir(info.filePath()).isReadable())
            missing << QString::fromStdString(folder);
    }
    if (missing.isEmpty()) return {};
    return QStringLiteral("Library folder not found or unreadable: %1 — its fonts are not listed")
        .arg(missing.join(QStringLiteral(", ")));
}

}  // namespace quirelle::app
