// The window's side of filtering: its observable values and annotation maps in, the
// families to show out; the glyph hint under the glyph box.

#include <QLabel>

#include "quirelle_app.h"

namespace quirelle::app {

std::vector<const catalog::FamilyRecord*> QuirelleApp::filtered() {
    // Built once per catalog: _apply_catalog gives families a new vector (and may call
    // _invalidate_list_index); a keystroke only filters.
    if (!_family_index.built_for(families)) {
        _family_index = view::index_families(families, [this](const catalog::FamilyRecord& f) {
            const auto it = line_ratio.find(f.name);
            return it == line_ratio.end() ? view::DEFAULT_LINE_RATIO : it->second;
        });
    }
    view::FilterChoices c;
    c.search = var_search.get();
    c.glyph = var_glyph.get();
    c.category = var_category.get();
    c.script = var_script.get();
    c.fav_only = var_fav_only.get();
    c.extras_only = var_extras_only.get();
    c.notes_only = var_notes_only.get();
    c.project_filter = var_project_filter.get();
    c.license_filter = var_license_filter.get();
    c.sort = var_sort.get();

    view::Annotations a;
    a.favs = &_favs;
    a.noted = &_noted;
    a.usage = &_usage;
    a.last_used = &_last_used;
    a.notes.reserve(_notes.size());
    for (const auto& [name, note] : _notes) a.notes.push_back({name, note.tags, note.body});
    a.statuses.reserve(_licenses.size());
    for (const auto& [name, record] : _licenses)
        if (!record.status.empty()) a.statuses.push_back({name, record.status});

    view::FilterResult r = view::filtered(families, _family_index, c, a);
    _glyph_cps = std::move(r.glyph_cps);
    return std::move(r.shown);
}

view::LicenseStatus QuirelleApp::_license_status(const catalog::FamilyRecord& family) const {
    const auto it = _licenses.find(family.name);
    return view::_license_status(
        it == _licenses.end() ? std::string_view{} : std::string_view(it->second.status),
        family.license_key);
}

void QuirelleApp::_sync_glyph_hint(std::size_t shown) {
    if (!glyph_hint) return;  // the sidebar builds it
    glyph_hint->setText(qs(view::glyph_hint_text(_glyph_cps, shown)));
}

}  // namespace quirelle::app
