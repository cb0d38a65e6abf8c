#pragma once
// The background scan: one worker thread at a time, the queue it writes to, the poll that
// brings its messages to the event loop, and a rescan asked for while one runs. Nothing
// else touches the worker; the window hears of a scan only through the signals below.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "catalog/records.h"
#include "catalog/scan.h"

namespace quirelle::app {

class ScanQueue;

class ScanController : public QObject {
    Q_OBJECT

public:
    static constexpr int POLL_MS = 120;

    // What a scan reads and makes; the installed fonts' scan_catalog by default.
    using Job = std::function<catalog::CatalogDocument(const catalog::ScanProgress&)>;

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
    // The scan's catalog, for its one receiver to take (move from): at 20,000 fonts a copy
    // is tens of megabytes.
    void finished(quirelle::catalog::CatalogDocument& doc);
    void failed(const QString& message);
    // A scan asked for during the previous one has started after it.
    void followUpStarted();

private:
    void start();
    void poll();

    std::shared_ptr<ScanQueue> queue_;
    Job job_;
    std::function<void(const std::stop_token&)> hook_;
    std::jthread worker_;
    bool active_ = false;   // event-loop thread only; see running()
    bool pending_ = false;  // a rescan during a scan: scan again once this one ends
    bool polling_ = false;
    bool stopped_ = false;
    int started_ = 0;
};

}  // namespace quirelle::app
