#pragma once
// The session: everything the window shows that is not a widget, held by parts that each own
// one concern, its state, its store writes and its signals. A write that changes nothing
// announces nothing. Components take the parts they use, read them and listen; none keeps a
// copy of their state. The session owns the store, the parts and the status line.

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "model/active_fonts.h"
#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/filters.h"
#include "model/pin_board.h"
#include "model/selection.h"
#include "model/settings.h"
#include "store.h"
#include "team_store_local.h"

namespace quirelle::app {

class Session : public QObject {
    Q_OBJECT

public:
    // Opens the store (the default one when `store` is null) and reads the settings.
    explicit Session(std::unique_ptr<store::Store> store = nullptr, QObject* parent = nullptr);
    ~Session() override;

    // For tests: components go through the parts, which hold the store themselves.
    store::Store& store() { return *store_; }

    Settings& settings() { return *settings_; }
    FamilyCatalog& family_catalog() { return *catalog_; }
    Annotations& annotations() { return *annotations_; }
    Selection& selection() { return *selection_; }
    Filters& filters() { return *filters_; }
    PinBoard& pin_board() { return *pins_; }
    ActiveFonts& active_fonts() { return *active_; }

    // Reads the annotation tables, then replaces the catalog: a store that fails leaves the
    // previous catalog and annotations in place.
    void apply_catalog(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
                       const std::vector<std::string>& carried);

    // The families the filters let through, in list order (Filters::filtered).
    std::vector<const catalog::FamilyRecord*> filtered() {
        return filters_->filtered(*catalog_, *annotations_);
    }

    // U: adds the active project to the selected family, reporting on the status line.
    void stamp_active_project();

    // The shared annotations from `shared` from now on (a team server's copy), or from the
    // local store again (null). What is being edited is saved first, where it was loaded from.
    void use_team_store(store::TeamStore* shared);

    // Saves what is being edited and closes the store; failures are reported, not thrown.
    void close();

    void set_status(const QString& text);

signals:
    void statusChanged(const QString& text);

private:
    std::unique_ptr<store::Store> store_;
    // The shared kinds in the local file: the team store when no server is connected.
    std::unique_ptr<store::LocalTeamStore> local_team_;
    // Children of the session, made in this order (each takes those before it).
    Settings* settings_ = nullptr;
    FamilyCatalog* catalog_ = nullptr;
    Annotations* annotations_ = nullptr;
    Selection* selection_ = nullptr;
    Filters* filters_ = nullptr;
    PinBoard* pins_ = nullptr;
    ActiveFonts* active_ = nullptr;
};

}  // namespace quirelle::app
