#pragma once
// The background scan: one worker thread at a time, its messages brought to the event loop
// as queued calls (progress coalesced to the latest), and a rescan asked for while one runs.
// Nothing else touches the worker; the window hears of a scan only through the signals below.

#include <QObject>
#include <QString>

class QTimer;

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "catalog/records.h"
#include "catalog/scan.h"

namespace quirelle::app {

struct ScanChannel;

class ScanController : public QObject {
    Q_OBJECT

public:
    // Progress reaches the status line at most this often; the latest one wins.
    static constexpr int PROGRESS_MS = 50;

    // What a scan reads and makes; the installed fonts' scan_catalog_with_facts by default. The
    // stop token is for long steps between progress calls.
    using Job = std::function<catalog::CatalogWithFacts(const catalog::ScanProgress&,
                                                        const std::stop_token&)>;

    explicit ScanController(QObject* parent = nullptr, Job job = {});
    ~ScanController() override;

    // Starts a scan; while one runs, a fresh scan follows it instead, so that two scans never
    // race for the cache file or the queue.
    void rescan();
    // Stops a running scan before its next file and waits for its thread; nothing more is
    // announced and no scan starts again.
    void stop();
    // From the start of a scan until its result has been announced (or stop): a scan whose
    // thread has ended is still running while its result waits in the queue.
    bool running() const { return active_; }
    int started() const { return started_; }

    // Test accessor: runs on the scan thread after each progress message is queued.
    void set_progress_hook_for_test(std::function<void(const std::stop_token&)> hook) {
        hook_ = std::move(hook);
    }

signals:
    void progress(int i, int n, const QString& name);
    // The scan's catalog and its files' facts, for its one receiver to take (move from): at
    // 20,000 fonts a copy is tens of megabytes.
    void finished(quirelle::catalog::CatalogWithFacts& doc);
    void failed(const QString& message);
    // A scan asked for during the previous one has started after it.
    void followUpStarted();

private:
    friend struct ScanChannel;
    void start();
    void take_progress();
    void show_progress();
    void done(int scan, std::shared_ptr<catalog::CatalogWithFacts> doc, const QString& error);

    std::shared_ptr<ScanChannel> channel_;
    QTimer* progress_timer_ = nullptr;
    Job job_;
    std::function<void(const std::stop_token&)> hook_;
    std::jthread worker_;
    bool active_ = false;   // event-loop thread only; see running()
    bool pending_ = false;  // a rescan during a scan: scan again once this one ends
    bool stopped_ = false;
    bool fresh_ = false;  // progress came in that is not shown yet
    int started_ = 0;
};

}  // namespace quirelle::app
