// The worker thread, its queue and the poll.

#include "controllers/scan_controller.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QTimer>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "catalog/scan.h"
#include "support/guard.h"

namespace quirelle::app {

// What the worker shares with the event loop: the latest progress, and whether a call to
// take it is already on its way (so that a fast scan posts one call, not one per file).
struct ScanChannel {
    std::mutex mutex;
    int i = 0;
    int n = 0;
    std::string name;
    bool posted = false;

    void put_progress(ScanController* to, int at, int of, const std::string& file) {
        bool post = false;
        {
            std::lock_guard lock(mutex);
            i = at;
            n = of;
            name = file;
            post = !std::exchange(posted, true);
        }
        // The controller outlives the worker: stop() joins it before the controller goes.
        if (post)
            QMetaObject::invokeMethod(
                to, [to] { guarded("scan progress", [to] { to->take_progress(); }); },
                Qt::QueuedConnection);
    }

    static void put_done(ScanController* to, int scan,
                         std::shared_ptr<catalog::CatalogWithFacts> doc, const QString& error) {
        QMetaObject::invokeMethod(
            to,
            [to, scan, doc = std::move(doc), error] {
                guarded("scan", [&] { to->done(scan, doc, error); });
            },
            Qt::QueuedConnection);
    }
};

namespace {

void scan_worker(const std::stop_token& stop, ScanController* to, int scan,
                 const std::shared_ptr<ScanChannel>& channel,
                 const std::function<void(const std::stop_token&)>& hook,
                 const ScanController::Job& job) {
    std::shared_ptr<catalog::CatalogWithFacts> doc;
    QString error;
    try {
        auto progress = [&](std::size_t i, std::size_t n, const std::string& name) {
            if (stop.stop_requested()) return false;
            channel->put_progress(to, static_cast<int>(i), static_cast<int>(n), name);
            if (hook) hook(stop);
            return !stop.stop_requested();
        };
        doc = std::make_shared<catalog::CatalogWithFacts>(
            job ? job(progress, stop) : catalog::scan_catalog_with_facts(progress));
#if defined(__GLIBC__)
        // The scan's threads freed hundreds of megabytes of records into their own heaps,
        // which the window's thread cannot reuse while it takes the catalog: give the pages
        // back first.
        malloc_trim(0);
#endif
    } catch (const catalog::ScanCancelled&) {
        return;  // the window is closing; nobody waits for this scan
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("unknown failure");
    }
    if (stop.stop_requested()) return;
    ScanChannel::put_done(to, scan, std::move(doc), error);
}

}  // namespace

ScanController::ScanController(QObject* parent, Job job)
    : QObject(parent), channel_(std::make_shared<ScanChannel>()), job_(std::move(job)) {
    progress_timer_ = new QTimer(this);
    progress_timer_->setSingleShot(true);
    progress_timer_->setInterval(PROGRESS_MS);
    connect(progress_timer_, &QTimer::timeout, this,
            [this] { guarded("scan progress", [this] { show_progress(); }); });
}

ScanController::~ScanController() {
    stop();
}

void ScanController::rescan() {
    if (stopped_) return;
    if (running()) {
        pending_ = true;
        return;
    }
    start();
}

void ScanController::stop() {
    stopped_ = true;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    progress_timer_->stop();
    active_ = false;  // a stopped scan announces nothing more
}

void ScanController::start() {
    if (worker_.joinable()) worker_.join();  // the previous scan has posted its last message
    active_ = true;
    ++started_;
    worker_ = std::jthread(
        [this, scan = started_, channel = channel_, hook = hook_,
         job = job_](std::stop_token stop) { scan_worker(stop, this, scan, channel, hook, job); });
}

void ScanController::take_progress() {
    {
        std::lock_guard lock(channel_->mutex);
        channel_->posted = false;
    }
    // A scan that a fresh one will follow has nothing to tell: its files are read again.
    if (stopped_ || !active_ || pending_) return;
    // At most one status text per PROGRESS_MS: the latest progress when the time comes.
    fresh_ = true;
    if (!progress_timer_->isActive()) show_progress();
}

void ScanController::show_progress() {
    if (stopped_ || !active_ || pending_ || !fresh_) return;
    fresh_ = false;
    int i = 0;
    int n = 0;
    std::string name;
    {
        std::lock_guard lock(channel_->mutex);
        i = channel_->i;
        n = channel_->n;
        name = channel_->name;
    }
    progress_timer_->start();
    emit progress(i, n, QString::fromStdString(name));
}

void ScanController::done(int scan, std::shared_ptr<catalog::CatalogWithFacts> doc,
                          const QString& error) {
    if (stopped_ || scan != started_) return;
    active_ = false;
    // Progress still waiting must not overwrite what the result shows.
    progress_timer_->stop();
    fresh_ = false;
    if (doc)
        emit finished(*doc);
    else
        emit failed(error);
    if (pending_ && !stopped_) {
        pending_ = false;
        emit followUpStarted();
        rescan();
    }
}

}  // namespace quirelle::app
