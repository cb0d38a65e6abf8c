/*
 * Keeps the stored settings in memory: the constructor reads each row once, and the setters write
 * a changed value back. Each setter writes to the store before it changes its member, so a write
 * that throws leaves the member as it was. Theme and library folder changes are signalled from
 * here; the other setters are silent, and a caller such as PinBoard announces the change itself.
 */
#include "model/settings.h"

#include <cstdio>
#include <exception>

#include "catalog/library.h"
#include "rules/panel.h"

namespace quirelle::app {

namespace {

constexpr std::string_view LIBRARY_FOLDERS = "library_folders";
constexpr std::string_view FACTS_OPEN = "facts_open";
constexpr std::string_view TEAM_CONNECTED = "team_connected";

// One row per value, each the text as typed.
constexpr std::pair<std::string_view, std::string TeamServerSetting::*> TEAM_SERVER_ROWS[] = {
    {"team_host", &TeamServerSetting::host},       {"team_port", &TeamServerSetting::port},
    {"team_dbname", &TeamServerSetting::dbname},   {"team_user", &TeamServerSetting::user},
    {"team_sslmode", &TeamServerSetting::sslmode}, {"team_author", &TeamServerSetting::author},
};

// The stored list through the rules a new folder meets: a row written by hand or by an
// older build may hold a relative path, which would be read against the working folder.
std::vector<std::string> checked_folders(const std::string& text) {
    std::vector<std::string> folders;
    // Each folder is checked against those accepted so far, so where two cannot stand together the
    // earlier one stays. A dropped folder remains in the stored row until the list is next
    // written, which happens with the checked list.
    for (auto& folder : catalog::parse_folder_list(text)) {
        if (const auto refusal = catalog::folder_refusal(folders, folder)) {
            std::fprintf(stderr, "quirelle: library folder dropped: %s\n", refusal->c_str());
            continue;
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace

Settings::Settings(store::Store& store, QObject* parent) : QObject(parent), store_(store) {
    // The reads from here to the team settings are not caught, so a store that fails on one of
    // them makes the construction fail. Only the folders and the phrase below are optional.
    theme_ = &theme::resolve_theme(store_.get_setting(store::SETTING_THEME, "light"));
    active_project_ = store_.get_setting(store::SETTING_ACTIVE_PROJECT, "");
    pins_ = app::parse_pins(store_.get_setting(app::PINS_SETTING, ""));
    // Just the exact text "1" means true; a missing row, "0" or anything else reads as false.
    setup_complete_ = store_.get_setting(store::SETTING_SETUP_COMPLETE, "") == "1";
    right_width_ = rules::parse_width_setting(store_.get_setting(store::SETTING_RIGHT_WIDTH, ""));
    facts_open_ = store_.get_setting(FACTS_OPEN, "") == "1";
    // The field's own initial value is passed as the default, so a row not yet stored leaves that
    // field as the struct sets it.
    for (const auto& [key, field] : TEAM_SERVER_ROWS)
        team_server_.*field = store_.get_setting(key, team_server_.*field);
    team_connected_ = store_.get_setting(TEAM_CONNECTED, "") == "1";
    try {
        library_folders_ = checked_folders(store_.get_setting(LIBRARY_FOLDERS, ""));
    } catch (const std::exception& e) {
        // Reading fonts goes on without the library rather than not at all.
        std::fprintf(stderr, "quirelle: reading the library folders failed: %s\n", e.what());
    }
    try {
        custom_phrase_ = store_.get_setting(store::SETTING_CUSTOM_PHRASE, "");
    } catch (const std::exception&) {
        // the presets stay usable without the saved phrase
    }
}

void Settings::set_theme(const std::string& name) {
    const theme::Theme* next = nullptr;
    // An unknown name leaves next null and is ignored, so a theme not in the table is never
    // stored. Comparing pointers is enough to spot the current theme, as the member also refers to
    // a theme rather than holding a copy.
    for (const auto& [key, th] : theme::THEMES)
        if (key == name) next = th;
    if (!next || next == theme_) return;
    store_.set_setting(store::SETTING_THEME, name);
    theme_ = next;
    emit themeChanged();
}

std::optional<std::string> Settings::add_library_folder(const std::string& folder) {
    // Returns the reason when the folder is refused, with nothing written or signalled; an empty
    // result means it was added.
    if (auto refusal = catalog::folder_refusal(library_folders_, folder)) return refusal;
    std::vector<std::string> next = library_folders_;
    next.push_back(folder);
    store_library_folders(std::move(next));
    return std::nullopt;
}

void Settings::remove_library_folder(const std::string& folder) {
    std::vector<std::string> next = library_folders_;
    // A folder not in the list causes no write and no signal, so listeners do not react to a
    // change that did not happen.
    if (std::erase(next, folder) == 0) return;
    store_library_folders(std::move(next));
}

// Takes the whole new list, as one row holds all folders. The signal comes last, so listeners
// already read the new list.
void Settings::store_library_folders(std::vector<std::string> folders) {
    store_.set_setting(LIBRARY_FOLDERS, catalog::folder_list_text(folders));
    library_folders_ = std::move(folders);
    emit libraryFoldersChanged();
}

void Settings::set_custom_phrase(const std::string& text) {
    store_.set_setting(store::SETTING_CUSTOM_PHRASE, text);
    custom_phrase_ = text;
}

void Settings::set_setup_complete() {
    store_.set_setting(store::SETTING_SETUP_COMPLETE, "1");
    setup_complete_ = true;
}

void Settings::set_active_project(const std::string& text) {
    store_.set_setting(store::SETTING_ACTIVE_PROJECT, text);
    active_project_ = text;
}

void Settings::set_pins(std::vector<app::Pin> pins) {
    // The text is made before the list is moved into the member; after the move there would be
    // nothing dependable left to write.
    store_.set_setting(app::PINS_SETTING, app::pins_text(pins));
    pins_ = std::move(pins);
}

void Settings::set_facts_open(bool open) {
    // An unchanged value returns before the store is touched.
    if (open == facts_open_) return;
    store_.set_setting(FACTS_OPEN, open ? "1" : "0");
    facts_open_ = open;
}

void Settings::set_right_width(int width) {
    store_.set_setting(store::SETTING_RIGHT_WIDTH, std::to_string(width));
    right_width_ = width;
}

void Settings::set_team_connected(bool on) {
    if (on == team_connected_) return;
    store_.set_setting(TEAM_CONNECTED, on ? "1" : "0");
    team_connected_ = on;
}

void Settings::set_team_server(const TeamServerSetting& server) {
    // Uses the same table as the constructor, so a field added there is both read and written. The
    // member is replaced only after every row is stored.
    for (const auto& [key, field] : TEAM_SERVER_ROWS) store_.set_setting(key, server.*field);
    team_server_ = server;
}

}  // namespace quirelle::app
