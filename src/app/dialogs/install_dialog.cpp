/*
 * Takes font files through reading, review and installing in one modal dialog while the event loop
 * stays free. open() starts a worker that collects the files and plans the install; show_plan()
 * lists the plan, and apply() hands the confirmed plan to a second worker. Workers touch no
 * widget: they leave results in Shared under its lock and queue a handler, which takes the result
 * out and checks stage_ before using it. stage_ belongs to the event-loop thread, needs no lock,
 * and moves from reading to review to installing to done. On success or failure of the install,
 * installed() carries the outcome to the window.
 */
#include "dialogs/install_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "catalog/scan.h"
#include "gdi.h"
#include "registry.h"
#include "rules/install_review.h"
#include "support/guard.h"

namespace quirelle::app {

namespace {

// Both the summary's fixed width and the width its height is measured at; if they differed, the
// last lines could be cut off or leave a gap.
constexpr int WRAP_PX = 680;
constexpr int COLUMN_GAP = 18;
// The reading count is shown at most this often, the latest count winning.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);

// Also the order of the header labels. NOTE is the last real column and takes the leftover width;
// COLUMNS is their number.
enum Column { FAMILY, STYLE, FILE, NOTE, COLUMNS };

// Workers whose dialog is gone or done with them. A finished one is joined at the next
// hand-over, the rest at exit: the event loop never waits for a worker that still works.
class Workers {
public:
    // Takes over a worker without waiting for it to finish. `done` must be the flag that the
    // worker sets as its last act, so that joining a thread whose flag is set takes next to no
    // time. A worker that never started or was already handed over is ignored.
    static void let_go(std::jthread worker, std::shared_ptr<std::atomic<bool>> done) {
        if (!worker.joinable()) return;
        worker.request_stop();
        static Workers workers;
        std::vector<std::jthread> finished;  // joined after the lock, as they go out of scope
        std::lock_guard lock(workers.m_);
        for (auto it = workers.list_.begin(); it != workers.list_.end();) {
            if (it->second->load()) {
                // The thread is moved out before its entry is erased: destroying a running jthread
                // joins it, and that would happen here with the lock held.
                finished.push_back(std::move(it->first));
                it = workers.list_.erase(it);
            } else {
                ++it;
            }
        }
        workers.list_.emplace_back(std::move(worker), std::move(done));
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> list_;
};

}  // namespace

// What the workers hand to the event loop. Results wait here under the lock; a queued call
// tells the dialog. `dialog` is cleared under the lock before the dialog goes, so that no
// call is queued to it afterwards (those already queued go with it).
struct InstallDialog::Shared {
    // Guards dialog, plan, outcome and error. It is not recursive and notify() takes it, so a
    // worker must release it before calling notify().
    std::mutex m;
    InstallDialog* dialog = nullptr;
    std::optional<install::InstallPlan> plan;
    std::optional<InstallOutcome> outcome;
    std::string error;

    std::atomic<std::size_t> read{0};
    // True from the queueing of an on_progress() call until that call begins, which keeps a fast
    // reader from flooding the event loop.
    std::atomic<bool> progress_queued{false};

    // paths, installed and generation are used without the lock. open() fills them before the
    // first worker starts, and that worker is finished with them before it hands over its plan, so
    // the installing worker has them to itself.
    std::vector<std::string> paths;
    // Shared with the window, read only; let go once the install has read its files.
    std::shared_ptr<const catalog::CatalogDocument> installed;
    int generation = 0;

    // Queues a call of the dialog's handler on the event-loop thread; nothing once the
    // dialog is gone. Holds the lock while queueing: the dialog cannot go meanwhile.
    void notify(void (InstallDialog::*handler)()) {
        std::lock_guard lock(m);
        if (!dialog) return;
        InstallDialog* d = dialog;
        QMetaObject::invokeMethod(
            d, [d, handler] { guarded("install", [d, handler] { (d->*handler)(); }); },
            Qt::QueuedConnection);
    }
};

// The dialog is built and entered in Shared before the worker starts, so even the first
// notification finds it complete. The dialog deletes itself when closed; the returned pointer is
// good only until then.
InstallDialog* InstallDialog::open(std::vector<std::string> paths,
                                   std::shared_ptr<const catalog::CatalogDocument> installed,
                                   int generation, const theme::Theme& t, const UiFonts& fonts,
                                   QWidget* window) {
    auto shared = std::make_shared<Shared>();
    shared->paths = std::move(paths);
    shared->installed = std::move(installed);
    shared->generation = generation;
    auto* dlg = new InstallDialog(shared, window);
    dlg->build(t, fonts);
    shared->dialog = dlg;

    // Reading and planning touch only their own copies; the lock guards what they hand over.
    auto done = std::make_shared<std::atomic<bool>>(false);
    dlg->worker_done_ = done;
    dlg->worker_ = std::jthread([shared, done](std::stop_token stop) {
        try {
            // Set one interval back so that the first file read is reported at once.
            auto last = std::chrono::steady_clock::now() - PROGRESS_INTERVAL;
            auto candidates = install::collect(
                shared->paths, {},
                [&](std::size_t read, const std::string&) {
                    shared->read = read;
                    // One call queued at a time, and not more often than the interval.
                    const auto now = std::chrono::steady_clock::now();
                    // The time is tested first because exchange() sets the flag: setting it
                    // without queueing a call would silence progress for good. With files read 10,
                    // 30 and 60 ms after the start, the first is reported, the second is only 20
                    // ms later and is skipped, and the third is reported if the dialog has handled
                    // the first by then.
                    if (now - last >= PROGRESS_INTERVAL &&
                        !shared->progress_queued.exchange(true)) {
                        last = now;
                        shared->notify(&InstallDialog::on_progress);
                    }
                    return !stop.stop_requested();
                },
                stop);
            // A stopped reading may have seen only some of the files, so no plan is made from it.
            if (!stop.stop_requested()) {
                install::InstallPlan plan =
                    install::plan_install(std::move(candidates), *shared->installed);
                {
                    std::lock_guard lock(shared->m);
                    shared->plan = std::move(plan);
                }
                shared->notify(&InstallDialog::on_plan);
            }
        } catch (const std::exception& e) {
            {
                // Only the text crosses to the dialog, since the exception itself ends with this
                // block.
                std::lock_guard lock(shared->m);
                shared->error = e.what();
            }
            shared->notify(&InstallDialog::on_error);
        }
        *done = true;
    });

    dlg->resize(dlg->sizeHint().expandedTo(QSize(720, 0)));
    // Centred across the window and 100 px below its top: a 720 px dialog over a 1200 px window
    // whose left edge is at 100 starts at 100 + 240 = 340.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    dlg->move(std::max(0, origin.x() + (window->width() - dlg->width()) / 2),
              std::max(0, origin.y() + 100));
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    return dlg;
}

InstallDialog::InstallDialog(std::shared_ptr<Shared> shared, QWidget* window)
    : QDialog(window), shared_(std::move(shared)) {}

// The worker holds its own reference to Shared, so it can go on writing there after the dialog is
// gone; notify() then finds no dialog and the result is dropped.
InstallDialog::~InstallDialog() {
    {
        std::lock_guard lock(shared_->m);
        shared_->dialog = nullptr;
    }
    // Reading stops within its file; an install under way finishes its files. Neither is
    // waited for here.
    Workers::let_go(std::move(worker_), std::move(worker_done_));
}

// Creates the widgets in their reading state: the busy bar runs, the list is hidden and nothing
// can be confirmed. The handlers use these widgets without checking them, so this has to come
// before the worker starts.
void InstallDialog::build(const theme::Theme& t, const UiFonts& fonts) {
    auto c = [&t](const char* token) { return QString::fromUtf8(t.color(token)); };
    const QString bg = c("bg");

    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("install_dialog"));
    setWindowTitle(QStringLiteral("Add fonts"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral(
            "QDialog#install_dialog { background-color: %1; }"
            "QTreeWidget { background: %2; color: %3; border: 1px solid %4; outline: none; }"
            "QTreeWidget::item { padding: 2px 0; }"
            "QTreeWidget::item:selected { background: %5; color: %3; }"
            "QTreeView::indicator { width: 12px; height: 12px; border: 1px solid %4; "
            "background: %5; }"
            "QTreeView::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, "
            "radius:0.5, fx:0.5, fy:0.5, stop:0 %3, stop:0.42 %3, stop:0.5 %5); }"
            "QHeaderView::section { background: %5; color: %6; border: none; "
            "border-bottom: 1px solid %4; padding: 4px 6px; }"
            "QProgressBar { background: %5; border: 1px solid %4; height: 6px; }"
            "QProgressBar::chunk { background: %7; }")
            .arg(bg, c("panel"), c("ink"), c("line"), c("panel2"), c("muted"), c("blue")));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Add fonts"), this);
    title->setObjectName(QStringLiteral("install_title"));
    title->setFont(fonts.title);
    title->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), bg));
    lay->addWidget(title, 0, Qt::AlignLeft);
    lay->addSpacing(8);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("install_summary"));
    summary_->setFont(fonts.ui);
    summary_->setWordWrap(true);
    summary_->setFixedWidth(WRAP_PX);
    summary_->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), bg));
    lay->addWidget(summary_);
    set_summary(QString::fromStdString(rules::reading_text(0)));
    lay->addSpacing(8);

    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0);  // the count of files is unknown until they are read
    busy_->setTextVisible(false);
    busy_->setFixedHeight(6);
    lay->addWidget(busy_);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("install_tree"));
    tree_->setFont(fonts.small);
    tree_->setColumnCount(COLUMNS);
    tree_->setHeaderLabels(
        {QStringLiteral("Family"), QStringLiteral("Style"), QStringLiteral("File"), QString()});
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setFocusPolicy(Qt::NoFocus);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setFont(fonts.small);
    tree_->setMinimumSize(680, 300);
    tree_->hide();
    lay->addWidget(tree_, 1);

    auto* note = new QLabel(
        QStringLiteral("Fonts are installed for you alone. Fonts installed for every user are "
                       "never replaced."),
        this);
    note->setObjectName(QStringLiteral("install_note"));
    note->setFont(fonts.small);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("muted"), bg));
    lay->addSpacing(10);
    lay->addWidget(note);

    lay->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    auto button = [&](const QString& text, const char* name, const QString& style) {
        return dialog_button(this, text, name, fonts.small, style);
    };
    const QString on_blue = QString::fromUtf8(theme::contrast_on(t.blue, t).data());
    confirm_ = button(QString::fromStdString(rules::install_button_label(0)), "install_confirm",
                      QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                     "padding: 7px 18px; } QPushButton:pressed { background: "
                                     "%3; color: %6; } QPushButton:disabled { background: %4; "
                                     "color: %5; }")
                          .arg(c("blue"), on_blue, c("pink"), c("panel2"), c("muted"),
                               QString::fromUtf8(theme::contrast_on(t.pink, t).data())));
    // Stays off until update_confirm() finds something to install, which needs a plan.
    confirm_->setEnabled(false);
    connect(confirm_, &QPushButton::clicked, this,
            [this] { guarded("install", [this] { apply(); }); });
    row->addWidget(confirm_);
    row->addSpacing(8);
    cancel_ = button(QStringLiteral("Cancel"), "install_cancel",
                     QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                    "padding: 7px 18px; } QPushButton:disabled { color: %3; }")
                         .arg(c("panel2"), c("ink"), c("muted")));
    // Goes through close(), so closeEvent() decides. During reading it ends the dialog, whose
    // destructor asks the worker to stop.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(cancel_);
    lay->addLayout(row);
}

void InstallDialog::set_summary(const QString& text) {
    // A word-wrapped label has no height of its own to give the layout: measure it.
    summary_->setText(text);
    // The rectangle is 1 << 20 (1,048,576) px tall, so only the width limits the text and the
    // height comes out as the wrapped lines need.
    const QRect r =
        QFontMetrics(summary_->font())
            .boundingRect(QRect(0, 0, WRAP_PX, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    summary_->setFixedHeight(r.height());
}

void InstallDialog::on_progress() {
    shared_->progress_queued = false;  // before reading the count: a later one queues again
    if (stage_ != Stage::reading) return;
    ++progress_updates_;
    // Shows the count as it is now, not as it was when the call was queued: if 40 files had been
    // read then and 55 have been by now, it says 55.
    set_summary(QString::fromStdString(rules::reading_text(shared_->read)));
}

void InstallDialog::on_error() {
    // The result is taken out under the lock and the widgets are changed after it is released, so
    // a worker never waits for drawing. on_plan() and on_installed() do the same.
    std::unique_lock lock(shared_->m);
    const std::string error = std::move(shared_->error);
    shared_->error.clear();
    lock.unlock();
    if (error.empty() || stage_ != Stage::reading) return;
    busy_->hide();
    // Review without a plan: update_confirm() and apply() both return when plan_ is empty, so the
    // install button stays off and closing is all that is left.
    stage_ = Stage::review;
    cancel_->setEnabled(true);
    set_summary(QStringLiteral("Could not read the fonts: ") + QString::fromStdString(error));
}

void InstallDialog::on_plan() {
    std::unique_lock lock(shared_->m);
    std::optional<install::InstallPlan> plan = std::move(shared_->plan);
    // Moving from an optional leaves it engaged, so it has to be reset to count as taken.
    shared_->plan.reset();
    lock.unlock();
    if (plan && stage_ == Stage::reading) show_plan(std::move(*plan));
}

void InstallDialog::on_installed() {
    std::unique_lock lock(shared_->m);
    std::optional<InstallOutcome> outcome = std::move(shared_->outcome);
    shared_->outcome.reset();
    lock.unlock();
    if (!outcome || stage_ != Stage::installing) return;
    // Must come before close(), because closeEvent() refuses while the stage is still installing.
    stage_ = Stage::done;
    close();
    // Deletion on close is deferred to the event loop, so the dialog still exists here. outcome is
    // a local, so it does not depend on Shared either.
    emit installed(*outcome);
}

// Null for an index past the end, before a plan is shown, and for an item that fell into none of
// the review groups.
QTreeWidgetItem* InstallDialog::row_of(std::size_t item) const {
    return item < rows_.size() ? rows_[item] : nullptr;
}

// Fills the list once, when the stage leaves reading. rows_ runs parallel to the plan's items, so
// index i means the same item here, in chosen() and in apply(), although the list itself is
// ordered by group.
void InstallDialog::show_plan(install::InstallPlan plan) {
    plan_ = std::move(plan);
    stage_ = Stage::review;
    busy_->hide();

    rows_.assign(plan_->items.size(), nullptr);
    QFont heading_font = tree_->font();
    heading_font.setBold(true);
    for (const rules::ReviewGroupInfo& group : rules::REVIEW_GROUPS) {
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < plan_->items.size(); ++i)
            if (rules::review_group(plan_->items[i].action) == group.group) members.push_back(i);
        // A group with no items gets no heading.
        if (members.empty()) continue;
        auto* heading = new QTreeWidgetItem(tree_);
        heading->setText(
            FAMILY,
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(group.heading)).arg(members.size()));
        heading->setFont(FAMILY, heading_font);
        // Spanning works only for an item that is already in a tree, which the constructor call
        // above has seen to.
        heading->setFirstColumnSpanned(true);
        heading->setFlags(Qt::ItemIsEnabled);
        // -1 marks a heading; the rows below it keep their item's index in the same place.
        heading->setData(FAMILY, Qt::UserRole, -1);
        for (std::size_t i : members) {
            const install::PlanItem& item = plan_->items[i];
            auto* r = new QTreeWidgetItem(heading);
            r->setText(FAMILY, QString::fromStdString(item.family));
            r->setText(STYLE, QString::fromStdString(item.style));
            r->setText(FILE, QString::fromStdString(rules::source_label(item.source)));
            r->setToolTip(FILE, QString::fromStdString(item.source));
            r->setText(NOTE, QString::fromStdString(rules::review_note(item)));
            if (!item.existing.empty()) r->setToolTip(NOTE, QString::fromStdString(item.existing));
            r->setData(FAMILY, Qt::UserRole, qlonglong(i));
            if (item.action == install::Action::Replace) {
                // Replacing overwrites the installed file for good: only when asked.
                r->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                r->setCheckState(FAMILY, Qt::Unchecked);
            } else {
                // Without the checkable flag the row has no box, and chosen() reports it as not
                // picked.
                r->setFlags(Qt::ItemIsEnabled);
            }
            rows_[i] = r;
        }
    }
    // Expanded before the columns are measured, so that the rows under the headings count towards
    // the widths.
    tree_->expandAll();
    for (int col = FAMILY; col < NOTE; ++col) {
        tree_->resizeColumnToContents(col);
        tree_->setColumnWidth(col, tree_->columnWidth(col) + COLUMN_GAP);
    }
    // Connected only after the rows are filled, since setting a text or a check state also emits
    // itemChanged and would run update_confirm() again and again over a half-built list.
    connect(tree_, &QTreeWidget::itemChanged, this,
            [this] { guarded("install choice", [this] { update_confirm(); }); });
    tree_->show();
    set_summary(QString::fromStdString(rules::review_summary(*plan_)));
    update_confirm();
}

// One entry per plan item, true only for a ticked replacement. New fonts are false here because
// they are installed without being ticked; callers count them separately.
std::vector<bool> InstallDialog::chosen() const {
    std::vector<bool> out(rows_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        out[i] = rows_[i] && (rows_[i]->flags() & Qt::ItemIsUserCheckable) &&
                 rows_[i]->checkState(FAMILY) == Qt::Checked;
    return out;
}

void InstallDialog::update_confirm() {
    if (!plan_) return;
    const std::vector<bool> picked = chosen();
    // With 3 new fonts and 4 replacements of which 1 is ticked, n is 3 + 1 = 4. If there are no
    // new fonts and nothing is ticked, n is 0 and the button goes off.
    const std::size_t n = plan_->count(install::Action::New) +
                          std::size_t(std::count(picked.begin(), picked.end(), true));
    confirm_->setText(QString::fromStdString(rules::install_button_label(n)));
    confirm_->setEnabled(n > 0 && stage_ == Stage::review);
}

void InstallDialog::apply() {
    // The stage test makes a second click harmless: the first has already moved it on to
    // installing.
    if (stage_ != Stage::review || !plan_) return;
    const std::vector<bool> picked = chosen();
    if (plan_->count(install::Action::New) +
            std::size_t(std::count(picked.begin(), picked.end(), true)) ==
        0)
        return;
    // The plan goes to the worker: the review is done with it.
    rules::leave_out_replacements(*plan_, picked);
    install::InstallPlan plan = std::move(*plan_);
    // An empty plan_ turns any later update_confirm() into a no-op, so the button cannot come back
    // on during the install.
    plan_.reset();
    // Set before the worker starts: from here until on_installed() runs, closeEvent() and reject()
    // keep the dialog open.
    stage_ = Stage::installing;
    confirm_->setEnabled(false);
    cancel_->setEnabled(false);
    tree_->setEnabled(false);
    busy_->show();
    set_summary(QStringLiteral("Installing…"));

    // The files are written and the catalog updated off the event loop; closing is refused
    // until the install has finished rather than stopping it halfway. The reading worker
    // has handed over its plan and is ending.
    Workers::let_go(std::move(worker_), std::move(worker_done_));
    auto shared = shared_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    worker_done_ = done;
    // worker_ was emptied by the hand-over above, so this assignment does not wait; assigning over
    // a running jthread would stop and join it. The lambda is mutable so that the plan can be
    // moved out of it at the end.
    worker_ = std::jthread([shared, done, plan = std::move(plan)]() mutable {
        InstallOutcome outcome;
        try {
            outcome.result = install::apply_install(plan);
            outcome.generation = shared->generation;
            // With nothing installed the catalog cannot have changed, so the new files are not
            // read and the update is left as it was created.
            if (!outcome.result.installed.empty()) {
                outcome.update = catalog::read_installed(
                    *shared->installed, outcome.result.installed, gdi::family_categories());
            }
        } catch (const std::exception& e) {
            // An exception becomes a failure without a file name, so the dialog still gets an
            // outcome and can close. If it was thrown while reading the installed fonts, the list
            // of what was installed is already in the result and is kept.
            outcome.result.failed.emplace_back("", e.what());
        }
        // Only now, because apply_install() works on the plan above.
        outcome.plan = std::move(plan);
        // The window changes its catalog in place when nobody else holds it.
        shared->installed.reset();
        {
            std::lock_guard lock(shared->m);
            shared->outcome = std::move(outcome);
        }
        // Comes after the catalog reference is dropped and the outcome stored: the handler may run
        // at once on the other thread and needs both to have happened.
        shared->notify(&InstallDialog::on_installed);
        *done = true;
    });
}

void InstallDialog::closeEvent(QCloseEvent* event) {
    // An install under way is not interrupted: its files are being written.
    if (stage_ == Stage::installing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void InstallDialog::reject() {
    // Escape calls reject() directly, without a close event first, so the rule in closeEvent() has
    // to be repeated here.
    if (stage_ == Stage::installing) return;
    QDialog::reject();
}

}  // namespace quirelle::app
