/*
 * Turns requests to activate or hide fonts into jobs, runs them one at a time on a worker thread
 * and puts the results into the session. The setters work out their file and folder lists on the
 * calling thread and queue a job; start_next hands the front job to the worker, which fills an
 * Outcome and posts it back to finish. finish updates the session and starts the next job. The
 * worker never touches the queue or running_, so neither has a lock, and the setters belong on the
 * controller's own thread.
 */
#include "controllers/activation_controller.h"

#include <QFontDatabase>

#include <algorithm>
#include <exception>
#include <set>

#include "model/session.h"
#include "registry.h"
#include "rules/activation_words.h"
#include "support/guard.h"
#include "support/widgets.h"
#include "uninstall.h"

namespace quirelle::app {

namespace {

// Compares byte for byte, so case counts, and the folder itself is not inside. With folder
// "/a/fonts", "/a/fonts/x.ttf" passes, while "/a/fonts2/x.ttf" fails because the character after
// the prefix is '2'.
bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder))
        return false;
    // In range because the path was found longer than the folder. A folder that already ends in a
    // separator needs none here.
    const char sep = path[folder.size()];
    return sep == '/' || sep == '\\' || folder.back() == '/' || folder.back() == '\\';
}

// Several faces can share one file, as in a .ttc collection, so a path goes in once. The search
// covers what `out` already held, which lets a project gather many families into one list.
void add_faces(const catalog::FamilyRecord& family, std::vector<std::string>& out) {
    for (const auto& face : family.faces)
        if (std::find(out.begin(), out.end(), face.path) == out.end()) out.push_back(face.path);
}

}  // namespace

// Filled by the worker and read by finish after it is posted; the shared pointer keeps it alive in
// between.
struct ActivationController::Outcome {
    activation::ActivationState state;  // as it stands after the change (or as read)
    std::vector<activation::Refusal> refused;
    std::vector<std::string> notes;
    std::string error;  // set when the change could not be written
};

ActivationController::ActivationController(Session& session, QObject* parent)
    : QObject(parent), session_(session) {}

// Defaulted here, where Outcome is complete. Joining the worker may leave a posted finish behind;
// Qt drops it along with the object, and jobs still queued are discarded.
ActivationController::~ActivationController() = default;

// `on` has no effect for a load, which sets no error and skips the counting in finish.
void ActivationController::load() { enqueue(Job{.load = true, .on = true, .change = {}}); }

void ActivationController::set_family_active(const std::string& family, bool on) {
    const catalog::FamilyRecord* f = session_.family_catalog().family(family);
    if (!f || f->faces.empty()) return;
    Job job{.load = false, .on = on, .change = {}};
    add_faces(*f, on ? job.change.activate_files : job.change.deactivate_files);
    enqueue(std::move(job));
}

void ActivationController::set_folder_active(const std::string& folder, bool on) {
    Job job{.load = false, .on = on, .change = {}};
    if (on) {
        job.change.activate_folders.push_back(folder);
        // Files hidden inside it would stay hidden: the folder is meant whole.
        for (const std::string& path : session_.active_fonts().state().deactivated)
            if (inside(path, folder)) job.change.activate_files.push_back(path);
    } else {
        // The folder is withdrawn only if it was activated as a folder; files activated singly
        // below it are listed separately, so both kinds can go in one job.
        const activation::ActivationState& state = session_.active_fonts().state();
        if (std::find(state.folders.begin(), state.folders.end(), folder) != state.folders.end())
            job.change.deactivate_folders.push_back(folder);
        for (const std::string& path : state.files)
            if (inside(path, folder)) job.change.deactivate_files.push_back(path);
        // Nothing to take back: the status is set at once, without a job and so without applied().
        if (job.change.deactivate_folders.empty() && job.change.deactivate_files.empty()) {
            session_.set_status(qs(rules::activation_status(false, 0, 0, {})));
            return;
        }
    }
    enqueue(std::move(job));
}

// Families the catalog does not know are skipped. Only the list that matches `on` is filled, so
// both being empty means that no file was found.
void ActivationController::set_project_active(const std::string& project, bool on) {
    Job job{.load = false, .on = on, .change = {}};
    for (const auto& [family, projects] : session_.annotations().usage()) {
        if (std::find(projects.begin(), projects.end(), project) == projects.end()) continue;
        if (const catalog::FamilyRecord* f = session_.family_catalog().family(family))
            add_faces(*f, on ? job.change.activate_files : job.change.deactivate_files);
    }
    if (job.change.activate_files.empty() && job.change.deactivate_files.empty()) {
        session_.set_status(QStringLiteral("No fonts listed in ") + qs(project));
        return;
    }
    enqueue(std::move(job));
}

// While a job runs the new one just waits, because finish calls start_next.
void ActivationController::enqueue(Job job) {
    queue_.push_back(std::move(job));
    if (!running_) start_next();
}

void ActivationController::start_next() {
    if (queue_.empty()) return;
    running_ = true;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    if (worker_.joinable()) worker_.join();  // ended: it posted its outcome last
    // A thousand files take most of a second (each is read to check that it loads).
    worker_ = std::jthread([this, job = std::move(job)] {
        auto outcome = std::make_shared<Outcome>();
        if (job.load) {
            outcome->state = activation::load_activation(activation::Reload::caller);
            outcome->notes = outcome->state.notes;
        } else {
            try {
                activation::ActivationResult r = activation::apply_activation(job.change, activation::Reload::caller);
                outcome->state = std::move(r.state);
                outcome->refused = std::move(r.refused);
                outcome->notes = std::move(r.notes);
            } catch (const std::exception& e) {
                // The state stays empty here; finish sees the error and leaves the session's state
                // alone.
                outcome->error = e.what();
            }
        }
        // The controller outlives the worker: its destructor joins it.
        QMetaObject::invokeMethod(
            this,
            [this, job, outcome] { guarded("activation", [&] { finish(job, outcome); }); },
            Qt::QueuedConnection);
    });
}

// Runs on the controller's thread through the event loop, so it may touch the session and the
// toolkit.
void ActivationController::finish(const Job& job, const std::shared_ptr<Outcome>& outcome) {
    running_ = false;
    QString status;
    if (!outcome->error.empty()) {
        status = qs(rules::activation_failure(job.on, outcome->error));
    } else {
        ActiveFonts& active = session_.active_fonts();
        if (!job.load) {
            // What changed for the families the window lists: their files active before and
            // after, the catalog's view of which are installed.
            const activation::ActivationState before = active.state();
            FamilyCatalog& catalog = session_.family_catalog();
            std::set<std::string> files;
            std::size_t families = 0;
            for (const catalog::FamilyRecord& f : catalog.families()) {
                // An installed family's file counts as active unless it was deactivated; a
                // library-only file counts only if it was activated.
                const bool installed = !catalog.is_library_only(f.name);
                bool touched = false;
                for (const auto& face : f.faces) {
                    const bool was = installed ? !before.is_deactivated(face.path)
                                               : before.is_active(face.path);
                    const bool now = installed ? !outcome->state.is_deactivated(face.path)
                                               : outcome->state.is_active(face.path);
                    // Counts only changes in the direction asked for, so a file that was already
                    // active or was refused adds nothing. Two faces in one .ttc give one family
                    // and one file.
                    if (was != now && now == job.on) {
                        files.insert(face.path);
                        touched = true;
                    }
                }
                if (touched) ++families;
            }
            status = qs(rules::activation_status(job.on, families, files.size(), outcome->refused));
            // As after an install: the registry's names and the toolkit's family list.
            registry::invalidate();
            uninstall::broadcast_font_change();
            const QString any = files.empty() ? QString() : qs(*files.begin());
            // Adding and dropping an application font makes the toolkit read the system's list
            // again. One changed file is enough, and with no change the step is skipped.
            if (!any.isEmpty()) {
                const int id = QFontDatabase::addApplicationFont(any);
                if (id >= 0) QFontDatabase::removeApplicationFont(id);
            }
        } else if (!outcome->notes.empty()) {
            uninstall::broadcast_font_change();  // the load put the configuration right
        }
        // Comes after the comparison above, which needs the session's old state.
        active.set_state(outcome->state);
    }
    if (!outcome->notes.empty()) {
        QString notes = QStringLiteral("Activation: ");
        for (std::size_t i = 0; i < outcome->notes.size(); ++i)
            notes += (i ? QStringLiteral("; ") : QString()) + qs(outcome->notes[i]);
        status = status.isEmpty() ? notes : status + QStringLiteral(" · ") + notes;
    }
    // A load without notes has no status and leaves the line as it was.
    if (!status.isEmpty()) session_.set_status(status);
    // Started before the signal, so busy() is already true for slots of applied() when another job
    // was waiting.
    start_next();
    emit applied();
}

}  // namespace quirelle::app
