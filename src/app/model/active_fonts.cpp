#include "model/active_fonts.h"

#include "model/catalog_model.h"

namespace quirelle::app {

ActiveFonts::ActiveFonts(FamilyCatalog& catalog, QObject* parent)
    : QObject(parent), catalog_(catalog) {
    // Connected before any component listens, so the list refilters with the new set.
    connect(&catalog_, &FamilyCatalog::catalogChanged, this, [this] { stale_ = true; });
}

void ActiveFonts::set_state(activation::ActivationState state) {
    state.notes.clear();  // said once, on the status line; not part of what is active
    if (state.files == state_.files && state.folders == state_.folders &&
        state.deactivated == state_.deactivated)
        return;
    state_ = std::move(state);
    stale_ = true;
    emit changed();
}

bool ActiveFonts::is_active_file(const std::string& path, bool installed) const {
    return installed ? !state_.is_deactivated(path) : state_.is_active(path);
}

bool ActiveFonts::is_active(const catalog::FamilyRecord& family) const {
    const bool installed = !catalog_.is_library_only(family.name);
    for (const auto& face : family.faces)
        if (is_active_file(face.path, installed)) return true;
    return false;
}

const std::set<std::string>& ActiveFonts::active_families() {
    if (stale_) {
        active_.clear();
        for (const catalog::FamilyRecord& f : catalog_.families())
            if (is_active(f)) active_.insert(f.name);
        stale_ = false;
    }
    return active_;
}

}  // namespace quirelle::app
