#pragma once
// The settings rows the window reads, each read once when the session opens, parsed into its
// type and checked; parts read the cached values. A write goes to the store first, then to
// the cache, so a write the store refuses changes nothing.

#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/pins.h"
#include "store.h"
#include "theme.h"

namespace quirelle::app {

// The team server last connected to: every connection value but the password, which is
// never written anywhere.
struct TeamServerSetting {
    std::string host, port, dbname, user;
    std::string sslmode = "prefer";
    std::string author;
    bool operator==(const TeamServerSetting&) const = default;
};

class Settings : public QObject {
    Q_OBJECT

public:
    // Reads every row. A library folder list or custom phrase that cannot be read is taken
    // as empty (noted on stderr): the window still opens. Other read failures throw.
    explicit Settings(store::Store& store, QObject* parent = nullptr);

    const theme::Theme& theme() const { return *theme_; }
    // Unknown names and the theme already shown are ignored.
    void set_theme(const std::string& name);

    // Absolute and each once: entries the row holds that are not are dropped on load.
    const std::vector<std::string>& library_folders() const { return library_folders_; }
    // Nothing when added; else why the folder cannot join (relative, listed, too many).
    std::optional<std::string> add_library_folder(const std::string& folder);
    void remove_library_folder(const std::string& folder);

    // The first-run dialog's phrase, as saved (untrimmed).
    const std::string& custom_phrase() const { return custom_phrase_; }
    void set_custom_phrase(const std::string& text);
    bool setup_complete() const { return setup_complete_; }
    void set_setup_complete();

    // The stored active project (the header's box may hold an uncommitted edit).
    const std::string& active_project() const { return active_project_; }
    void set_active_project(const std::string& text);

    const std::vector<app::Pin>& pins() const { return pins_; }
    void set_pins(std::vector<app::Pin> pins);

    // Nothing when unset or not a number; the window clamps it.
    std::optional<int> right_width() const { return right_width_; }
    void set_right_width(int width);

    // Whether the detail card's facts are unfolded; folded until the user opens them.
    bool facts_open() const { return facts_open_; }
    void set_facts_open(bool open);

    const TeamServerSetting& team_server() const { return team_server_; }
    void set_team_server(const TeamServerSetting& server);
    // Connected when the program last closed: the next start connects again.
    bool team_connected() const { return team_connected_; }
    void set_team_connected(bool on);

signals:
    void themeChanged();
    void libraryFoldersChanged();

private:
    void store_library_folders(std::vector<std::string> folders);

    store::Store& store_;
    const theme::Theme* theme_ = nullptr;
    std::vector<std::string> library_folders_;
    std::string custom_phrase_;
    bool setup_complete_ = false;
    std::string active_project_;
    std::vector<app::Pin> pins_;
    std::optional<int> right_width_;
    bool facts_open_ = false;
    TeamServerSetting team_server_;
    bool team_connected_ = false;
};

}  // namespace quirelle::app
