#pragma once
// Library folders: reading them (in the background, from the cache when their files are
// unchanged), watching them so that fonts added or removed are read again without F5, and
// saying on the status line which folders could not be read. The cache is read and written
// on the scan's thread, never on the event loop.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/records.h"

class QFileSystemWatcher;
class QTimer;

namespace quirelle::app {

class ScanController;
class Session;

class LibraryController : public QObject {
    Q_OBJECT

public:
    // How long a library folder's changes settle before it is read again (a copy writes many
    // files), and how often folders are looked at when the system cannot watch them all.
    static constexpr int SETTLE_MS = 1500;
    static constexpr int POLL_MS = 60'000;

    explicit LibraryController(Session& session, QObject* parent = nullptr);
    ~LibraryController() override;

    // Reads the folders again in the background (nothing to do without folders or library).
    void rescan();
    // Once the installed fonts are known: the library from its cache when its files are
    // unchanged, else read. Nothing when a reading has already started.
    void join_installed();
    // Says on the status line which library folders cannot be read, if any (after the
    // installed catalog's summary, so that the note is not lost under it).
    void report_missing();
    // Stops a running reading and the watching; nothing is announced after.
    void stop();

    ScanController& scanner() const { return *scanner_; }
    // For tests: the folders watched now, whether the system refused some, and the settle
    // time (a seam, so that tests need not wait for real time to pass).
    QStringList watched() const;
    bool watch_limited() const { return limited_; }
    void set_settle_ms(int ms);
    void set_poll_ms(int ms);
    // Stands in for the system's limit on watched folders.
    void set_watch_limit_for_test(int folders) { watch_limit_ = folders; }
    // Whether the last library applied came from the cache (no file was read).
    bool last_from_cache() const { return last_from_cache_; }

signals:
    // After each library catalog was applied (or a reading found nothing changed).
    void libraryRead();

private:
    struct Job;
    void apply(catalog::CatalogWithFacts read);
    void watch(QStringList dirs);
    QString missing_note() const;

    Session& session_;
    std::shared_ptr<Job> job_;
    ScanController* scanner_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
    QTimer* poll_ = nullptr;  // runs only while some folders cannot be watched
    bool limited_ = false;
    bool stopped_ = false;
    bool last_from_cache_ = false;
    int watch_limit_ = -1;  // none but the system's
};

}  // namespace quirelle::app
