// The worker thread, its queue and the poll.

#include "controllers/scan_controller.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QTimer>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "catalog/scan.h"
#include "support/guard.h"

namespace quirelle::app {

namespace {

// The only data the worker shares with the event loop.
struct ScanProgress {
    int i = 0;
    int n = 0;
    std::string name;
};
struct ScanDone {
    catalog::CatalogDocument doc;
};
struct ScanError {
    std::string message;
};
using ScanMessage = std::variant<ScanProgress, ScanDone, ScanError>;

}  // namespace

// Unbounded first-in-first-out queue; the worker puts, the event loop takes without waiting.
class ScanQueue {
public:
    void put(ScanMessage m) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(m));
    }
    std::optional<ScanMessage> take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        ScanMessage m = std::move(items_.front());
        items_.pop_front();
        return m;
    }

private:
    std::mutex mutex_;
    std::deque<ScanMessage> items_;
};

namespace {

void scan_worker(const std::stop_token& stop, const std::shared_ptr<ScanQueue>& q,
                 const std::function<void(const std::stop_token&)>& hook,
                 const ScanController::Job& job) {
    try {
        auto progress = [&](std::size_t i, std::size_t n, const std::string& name) {
            if (stop.stop_requested()) return false;
            q->put(ScanProgress{static_cast<int>(i), static_cast<int>(n), name});
            if (hook) hook(stop);
            return !stop.stop_requested();
        };
        catalog::CatalogDocument doc = job ? job(progress) : catalog::scan_catalog(progress);
#if defined(__GLIBC__)
        // The scan's threads freed hundreds of megabytes of records into their own heaps,
        // which the window's thread cannot reuse while it takes the catalog: give the pages
        // back first.
        malloc_trim(0);
#endif
        q->put(ScanDone{std::move(doc)});
    } catch (const catalog::ScanCancelled&) {
        // The window is closing; nobody waits for this scan.
    } catch (const std::exception& e) {
        q->put(ScanError{e.what()});
    } catch (...) {
        q->put(ScanError{"unknown failure"});
    }
}

}  // namespace

ScanController::ScanController(QObject* parent, Job job)
    : QObject(parent), queue_(std::make_shared<ScanQueue>()), job_(std::move(job)) {}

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
    active_ = false;  // a stopped scan queues nothing more
}

void ScanController::start() {
    if (worker_.joinable()) worker_.join();  // the previous scan has posted its last message
    active_ = true;
    ++started_;
    worker_ = std::jthread([q = queue_, hook = hook_, job = job_](std::stop_token stop) {
        scan_worker(stop, q, hook, job);
    });
    if (!polling_) {
        polling_ = true;
        QTimer::singleShot(POLL_MS, this, [this] { guarded("scan", [this] { poll(); }); });
    }
}

void ScanController::poll() {
    if (stopped_) {
        polling_ = false;
        return;
    }
    while (auto message = queue_->take()) {
        if (auto* p = std::get_if<ScanProgress>(&*message)) {
            emit progress(p->i, p->n, QString::fromStdString(p->name));
            continue;
        }
        polling_ = false;
        active_ = false;
        if (auto* done = std::get_if<ScanDone>(&*message)) {
            emit finished(done->doc);
        } else if (auto* error = std::get_if<ScanError>(&*message)) {
            emit failed(QString::fromStdString(error->message));
        }
        if (pending_ && !stopped_) {
            pending_ = false;
            emit followUpStarted();
            rescan();
        }
        return;
    }
    QTimer::singleShot(POLL_MS, this, [this] { guarded("scan", [this] { poll(); }); });
}

}  // namespace quirelle::app
