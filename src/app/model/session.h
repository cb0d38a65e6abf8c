#pragma once
// The session: everything the window shows that is not a widget. The applied catalog and its
// family index, the copies of the store's annotation tables, the filter and preview choices,
// the selected family with its annotation being edited, and the theme. It owns every store
// write that changes them and announces each change with one signal; a write that changes
// nothing announces nothing. Components read it and listen; none keeps a copy of its state.

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "store.h"
#include "theme.h"
#include "model/pins.h"
#include "rules/filtering.h"
#include "rules/glyph_names.h"
#include "rules/specimen_logic.h"

namespace quirelle::app {

inline constexpr const char* FOX = "The quick brown fox jumps over the lazy dog";

// The filter choices, one signal for all of them with the field that changed.
enum class Filter {
    search,
    glyph,
    category,
    script,
    fav_only,
    extras_only,
    notes_only,
    project,
    license,
    sort,
    source,
};

// The selected family's annotation as its boxes show it, saved or not.
struct Draft {
    std::string tags;
    std::string body;
    std::string license_source;
    std::string license_note;
    bool operator==(const Draft&) const = default;
};

inline constexpr int AUTOSAVE_MS = 900;

class Session : public QObject {
    Q_OBJECT

public:
    // Opens the store (the default one when `store` is null) and reads the theme choice.
    explicit Session(std::unique_ptr<store::Store> store = nullptr, QObject* parent = nullptr);
    ~Session() override;

    store::Store& store() { return *store_; }
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    void set_setting(std::string_view key, std::string_view value);

    // ---- Theme ----
    const theme::Theme& theme() const { return *theme_; }
    // Stored first: a switch that cannot be stored changes nothing. Unknown names are ignored.
    void set_theme(const std::string& name);

    // ---- Catalog ----
    // Reads the annotation tables, then replaces the catalog: a store that fails leaves the
    // previous catalog in place. `toolkit_families` are the families the toolkit lists.
    void apply_catalog(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
                       const std::vector<std::string>& carried);
    const catalog::CatalogDocument& catalog() const { return catalog_; }
    // Catalog families plus those only the toolkit knows, ascending by lower-cased name.
    const std::vector<catalog::FamilyRecord>& families() const { return families_; }
    const catalog::FamilyRecord* family(const std::string& name) const;
    // Line ratio of each row, by position in families().
    const rules::FamilyIndex& index();
    // The toolkit's own family list as it was when the catalog was applied (asking the
    // toolkit again walks every family, so parts read this copy).
    const QStringList& qt_families() const { return qt_families_; }
    void set_qt_families(QStringList families) { qt_families_ = std::move(families); }
    // Lower-cased toolkit family name -> the toolkit's own spelling.
    const std::map<std::string, std::string>& toolkit_names() const { return toolkit_names_; }
    // ---- Library folders ----
    // The folders as stored (settings row "library_folders", one path a line).
    std::vector<std::string> library_folders() const;
    // Stored first; returns false when the folder was listed already or cannot be stored.
    bool add_library_folder(const std::string& folder);
    void remove_library_folder(const std::string& folder);
    // The library's catalog: its families join families() unless installed ones have the
    // name. Counts as a new catalog (generation).
    void apply_library(catalog::CatalogDocument doc);
    const catalog::CatalogDocument& library() const { return library_; }
    // A family listed from the library only: not installed.
    bool is_library_only(const std::string& name) const { return library_only_.contains(name); }
    const std::set<std::string>& library_only() const { return library_only_; }
    void set_source(const std::string& key) { set_filter(Filter::source, filters_.source, key); }

    // Counts applied catalogs: what was computed from families() holds while it is unchanged.
    int generation() const { return generation_; }
    bool loading() const { return loading_; }
    void set_loading(bool on);

    // ---- Annotations (copies of the store's tables) ----
    const std::set<std::string>& favorites() const { return favs_; }
    bool is_favorite(const std::string& name) const { return favs_.contains(name); }
    bool has_notes(const std::string& name) const { return noted_.contains(name); }
    const std::map<std::string, store::Note>& notes() const { return notes_; }
    const std::map<std::string, std::vector<std::string>>& usage() const { return usage_; }
    const std::map<std::string, store::LicenseRecord>& licenses() const { return licenses_; }
    rules::LicenseStatus license_status(const catalog::FamilyRecord& family) const;
    std::vector<std::string> projects() const { return store_->all_projects(); }

    void toggle_favorite(const std::string& name);
    // The user's ruling for the selected family, toggled; saved with the draft's licence boxes.
    void set_license_status(const std::string& key);
    // Returns false when the family already had the project.
    bool add_usage(const std::string& family, const std::string& project);
    void remove_usage(const std::string& family, const std::string& project);

    // ---- Filter and preview choices ----
    const rules::FilterChoices& filters() const { return filters_; }
    void set_search(const std::string& text) { set_filter(Filter::search, filters_.search, text); }
    void set_glyph(const std::string& text) { set_filter(Filter::glyph, filters_.glyph, text); }
    void set_category(const std::string& key) {
        set_filter(Filter::category, filters_.category, key);
    }
    void set_script(const std::string& key) { set_filter(Filter::script, filters_.script, key); }
    void set_project_filter(const std::string& key) {
        set_filter(Filter::project, filters_.project_filter, key);
    }
    void set_license_filter(const std::string& key) {
        set_filter(Filter::license, filters_.license_filter, key);
    }
    void set_sort(const std::string& name) { set_filter(Filter::sort, filters_.sort, name); }
    void set_fav_only(bool on) { set_flag(Filter::fav_only, filters_.fav_only, on); }
    void set_extras_only(bool on) { set_flag(Filter::extras_only, filters_.extras_only, on); }
    void set_notes_only(bool on) { set_flag(Filter::notes_only, filters_.notes_only, on); }
    // The families the filters let through, in list order; remembers the glyph search's code
    // points for glyph_cps().
    std::vector<const catalog::FamilyRecord*> filtered();
    const std::vector<uint32_t>& glyph_cps() const { return glyph_search_.cps; }
    // The glyph box's query as the last filtering resolved it (names, offers, hint facts).
    const rules::GlyphSearch& glyph_search() const { return glyph_search_; }

    const std::string& preview() const { return preview_; }
    void set_preview(const std::string& text);
    // The size slider's value; the list's point size is rules::preview_size_from of it.
    int size() const { return size_; }
    void set_size(int size);
    // OpenType feature settings the list's sample lines draw with, each for the families
    // whose face has that feature; empty: the faces' defaults.
    const std::vector<rules::FeatureSetting>& list_features() const { return list_features_; }
    void set_list_features(const std::vector<rules::FeatureSetting>& settings);
    // The preset phrases, with the saved custom phrase.
    std::vector<std::string> presets() const;

    const std::string& active_project() const { return active_project_; }
    // As typed; stored trimmed by commit_active_project.
    void set_active_project(const std::string& text);
    void commit_active_project();

    // ---- Selection and the annotation being edited ----
    const std::optional<std::string>& selected() const { return selected_; }
    const catalog::FamilyRecord* selected_family() const;
    // Saves the draft of the family selected until now, then loads the new one's.
    void select(const std::optional<std::string>& name);

    const Draft& draft() const { return draft_; }
    bool dirty() const { return dirty_; }
    // The boxes' text, without counting as an edit (the notes box follows quietly).
    void set_draft(const Draft& draft);
    // An edit: marks the draft changed and (re)starts the autosave, also for a key release
    // that left the text as it was.
    void touch_draft();
    // set_draft, then touch_draft.
    void edit_draft(const Draft& draft);
    // A short report of an annotation edit, shown under the save button.
    void report_annotation(const QString& text) { emit annotationMessage(text); }
    // Writes the draft as the selected family's note and licence details.
    void save_draft();
    bool autosave_pending() const;
    // Saves what is being edited and closes the store; failures are reported, not thrown.
    void close();

    // U: adds the active project to the selected family, reporting on the status line.
    void stamp_active_project();

    // The toolkit's spelling of a family name: exact (lower-cased) match, else a name that
    // extends it or that it extends by whole words, else the name itself.
    QString toolkit_name(const std::string& family) const;

    // ---- Pinned families (compare) ----
    // In the order pinned; a pin keeps the face, features and axes it was pinned with.
    const std::vector<app::Pin>& pins() const { return pins_; }
    bool is_pinned(const std::string& family) const;
    // Pins the family, or unpins it when pinned. Pinning the selected family takes the detail
    // card's current choices (see set_pin_choice). A pin past MAX_PINS is refused on the
    // status line. Stored first: a pin that cannot be stored changes nothing.
    void toggle_pin(const std::string& family);
    void remove_pin(const std::string& family);
    // The detail card's face, features and axes for the selected family, kept for a pin.
    void set_pin_choice(app::Pin choice) { pin_choice_ = std::move(choice); }

    // ---- Status line ----
    void set_status(const QString& text);

signals:
    void themeChanged();
    void catalogChanged();
    void loadingChanged();
    void filterChanged(quirelle::app::Filter field);
    void previewChanged();
    void sizeChanged();
    void listFeaturesChanged();
    void activeProjectChanged();
    void libraryFoldersChanged();
    void pinsChanged();
    void favoritesChanged(const QString& family);
    void licensesChanged();
    // A project was added to or removed from a family (the project lists may have changed).
    void usageChanged();
    void selectionChanged();
    // The draft was replaced from outside the editors (a new selection, a saved project...).
    void draftLoaded();
    void dirtyChanged();
    void draftSaved(const QString& family);
    void annotationMessage(const QString& text);
    void statusChanged(const QString& text);

private:
    void set_filter(Filter field, std::string& value, const std::string& next);
    void set_flag(Filter field, bool& value, bool next);
    void load_draft();
    void set_dirty(bool on);
    // Keeps the project and script filters pointing at something that exists.
    void normalise_filters();
    void update_noted(const std::string& family);
    // families_ from the catalog, the toolkit-only families and the library's.
    void rebuild_families();
    void store_pins(std::vector<app::Pin> pins);

    std::unique_ptr<store::Store> store_;
    const theme::Theme* theme_ = nullptr;

    catalog::CatalogDocument catalog_;
    std::vector<catalog::FamilyRecord> families_;
    std::vector<std::string> carried_;
    catalog::CatalogDocument library_;
    std::set<std::string> library_only_;
    std::map<std::string, double> line_ratio_;
    std::map<std::string, std::string> toolkit_names_;
    QStringList qt_families_;
    rules::FamilyIndex index_;
    int generation_ = 0;
    bool loading_ = true;

    std::set<std::string> favs_;
    std::map<std::string, store::Note> notes_;
    std::set<std::string> noted_;  // has notes or projects
    std::map<std::string, std::vector<std::string>> usage_;
    std::map<std::string, std::string> last_used_;
    std::map<std::string, store::LicenseRecord> licenses_;

    rules::FilterChoices filters_;
    rules::GlyphSearch glyph_search_;
    std::string preview_ = FOX;
    int size_ = 28;
    std::vector<rules::FeatureSetting> list_features_;
    std::string active_project_;

    std::vector<app::Pin> pins_;
    app::Pin pin_choice_;

    std::optional<std::string> selected_;
    Draft draft_;
    bool dirty_ = false;
    QTimer* autosave_ = nullptr;  // a pending save 900 ms after the last edit
};

}  // namespace quirelle::app
