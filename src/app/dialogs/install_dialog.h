#pragma once
// The review dialog for installing fonts: reads the chosen files, folders and zip archives in
// the background, lists what would be installed, replaced, skipped and declined, and on
// confirmation installs in the background too. The window updates its catalog from what it
// reports, and tells the system of the new files (uninstall::broadcast_font_change) on its
// own thread.
//
// The workers report through queued calls; the dialog never waits for one. Closing while
// reading stops the reading at its next file or chunk and lets the worker end on its own;
// an install under way is not interrupted.

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/records.h"
#include "catalog/scan.h"
#include "install.h"
#include "support/widgets.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quirelle::app {

// What an install did, for the window.
struct InstallOutcome {
    install::InstallPlan plan;  // as applied: replacements not chosen are left out
    install::InstallResult result;
    // The installed faces as they join the catalog given at opening; absent when nothing was
    // written. `generation` is the session's catalog generation it was made from.
    std::optional<catalog::InstalledUpdate> update;
    int generation = 0;
};

class InstallDialog : public QDialog {
    Q_OBJECT

public:
    enum class Stage { reading, review, installing, done };

    // Opens, non-blocking, over `window` and starts reading `paths`; deletes itself when
    // closed. `installed` is the catalog the plan is made against.
    static InstallDialog* open(std::vector<std::string> paths,
                               std::shared_ptr<const catalog::CatalogDocument> installed,
                               int generation, const theme::Theme& t, const UiFonts& fonts,
                               QWidget* window);
    ~InstallDialog() override;

    Stage stage() const { return stage_; }
    // For tests: the plan under review (null while reading), the list and the buttons.
    const install::InstallPlan* plan() const { return plan_ ? &*plan_ : nullptr; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* cancel_button() const { return cancel_; }
    QLabel* summary() const { return summary_; }
    // The list row of a plan item (by its position in plan()->items).
    QTreeWidgetItem* row_of(std::size_t item) const;
    // How often the reading count was shown: the worker's reports are coalesced.
    int progress_updates() const { return progress_updates_; }

signals:
    void installed(const quirelle::app::InstallOutcome& outcome);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct Shared;
    InstallDialog(std::shared_ptr<Shared> shared, QWidget* window);
    void build(const theme::Theme& t, const UiFonts& fonts);
    // Called on the event-loop thread by the workers' queued calls.
    void on_progress();
    void on_plan();
    void on_error();
    void on_installed();
    void show_plan(install::InstallPlan plan);
    void update_confirm();
    void set_summary(const QString& text);
    void apply();
    std::vector<bool> chosen() const;

    std::shared_ptr<Shared> shared_;
    std::jthread worker_;
    std::shared_ptr<std::atomic<bool>> worker_done_;  // set as the worker's last step
    int progress_updates_ = 0;
    Stage stage_ = Stage::reading;
    std::optional<install::InstallPlan> plan_;
    std::vector<QTreeWidgetItem*> rows_;  // by plan item

    QLabel* summary_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quirelle::app
