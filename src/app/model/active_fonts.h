#pragma once
// Which fonts other programs see: the activation state as last read or changed, and from it
// the families with at least one active file (a library file activated, an installed file
// not deactivated), worked out again only when the state or the catalog changed.

#include <QObject>

#include <set>
#include <string>

#include "activation.h"
#include "catalog/records.h"

namespace quirelle::app {

class FamilyCatalog;

class ActiveFonts : public QObject {
    Q_OBJECT

public:
    explicit ActiveFonts(FamilyCatalog& catalog, QObject* parent = nullptr);

    const activation::ActivationState& state() const { return state_; }
    // Announces `changed` when the state differs.
    void set_state(activation::ActivationState state);

    // A face file of a family the catalog lists as installed counts as active unless it is
    // deactivated; a library file only when activated.
    bool is_active_file(const std::string& path, bool installed) const;
    bool is_active(const catalog::FamilyRecord& family) const;
    const std::set<std::string>& active_families();

signals:
    void changed();

private:
    FamilyCatalog& catalog_;
    activation::ActivationState state_;
    std::set<std::string> active_;
    bool stale_ = true;
};

}  // namespace quirelle::app
