#pragma once
// What the list shows and how: the filter choices, the glyph search they resolved to, the
// preview phrase and size, the list's OpenType features, and the active project as typed.

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "rules/filtering.h"
#include "rules/glyph_names.h"
#include "rules/specimen_logic.h"

namespace quirelle::app {

class ActiveFonts;
class Annotations;
class FamilyCatalog;
class Settings;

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
    dups_only,
    active_only,
    project,
    license,
    sort,
    source,
};

class Filters : public QObject {
    Q_OBJECT

public:
    // The active project starts as stored.
    explicit Filters(Settings& settings, QObject* parent = nullptr);

    const rules::FilterChoices& choices() const { return filters_; }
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
    void set_source(const std::string& key) { set_filter(Filter::source, filters_.source, key); }
    void set_fav_only(bool on) { set_flag(Filter::fav_only, filters_.fav_only, on); }
    void set_extras_only(bool on) { set_flag(Filter::extras_only, filters_.extras_only, on); }
    void set_notes_only(bool on) { set_flag(Filter::notes_only, filters_.notes_only, on); }
    void set_dups_only(bool on) { set_flag(Filter::dups_only, filters_.dups_only, on); }
    void set_active_only(bool on) { set_flag(Filter::active_only, filters_.active_only, on); }
    // What a choice lets through changed without the choice changing (which fonts are active).
    void refilter(Filter field) { emit filterChanged(field); }
    // Keeps the project and script filters pointing at something that exists; quiet, as
    // it goes with the change (catalog, projects) that is announced.
    void normalise(const std::vector<std::string>& projects, const rules::FamilyRefs& families);

    // The catalog's families these choices let through, in list order; remembers the glyph
    // search's code points for glyph_cps().
    std::vector<const catalog::FamilyRecord*> filtered(FamilyCatalog& catalog,
                                                       const Annotations& annotations);
    // What "Active only" asks; the session's, set once.
    void set_active_fonts(ActiveFonts* active) { active_ = active; }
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

signals:
    void filterChanged(quirelle::app::Filter field);
    void previewChanged();
    void sizeChanged();
    void listFeaturesChanged();
    void activeProjectChanged();

private:
    void set_filter(Filter field, std::string& value, const std::string& next);
    void set_flag(Filter field, bool& value, bool next);

    Settings& settings_;
    ActiveFonts* active_ = nullptr;
    rules::FilterChoices filters_;
    rules::GlyphSearch glyph_search_;
    std::string preview_ = FOX;
    int size_ = 28;
    std::vector<rules::FeatureSetting> list_features_;
    std::string active_project_;
};

}  // namespace quirelle::app
