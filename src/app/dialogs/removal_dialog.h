#pragma once
// The review dialog for removing a family: what would go (files, what stays and why), and on
// confirmation the removal itself. The window prunes its catalog from what it reports.

#include <QDialog>

#include <memory>
#include <set>
#include <string>

#include "uninstall.h"
#include "support/widgets.h"

namespace quirelle::app {

class RemovalDialog : public QDialog {
    Q_OBJECT

public:
    // Opens, non-blocking, over `window`; deletes itself when closed.
    static RemovalDialog* open(const catalog::FamilyRecord& family, const theme::Theme& t,
                               const UiFonts& fonts, QWidget* window);

    const uninstall::RemovalPlan& plan() const { return *plan_; }

signals:
    // The removal ran: `removed` holds the path keys of the files that went, `report` the
    // status line's text.
    void removed(const QString& family, const std::set<std::string>& removed,
                 const QString& report);

private:
    RemovalDialog(std::shared_ptr<const uninstall::RemovalPlan> plan, QWidget* window);
    void build(const theme::Theme& t, const UiFonts& fonts);
    void apply();

    std::shared_ptr<const uninstall::RemovalPlan> plan_;
};

}  // namespace quirelle::app
