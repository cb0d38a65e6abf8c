// The session's parts without a window: the settings rows are read once, typed and checked,
// a write the store refuses changes no cached value, and each part announces a change once
// and a write that changes nothing not at all.

#include <QSignalSpy>

#include <functional>
#include <memory>

#include "app_fixture.h"
#include "team_store_local.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::StderrCapture;

namespace {

std::unique_ptr<app::Session> open_session() {
    return std::make_unique<app::Session>(std::make_unique<store::Store>());
}

}  // namespace

class ModelTest : public QObject {
    Q_OBJECT

private slots:
    void init() { env().fresh_data_dir(); }

    // A row written by hand or an older build: the relative path and the second copy go,
    // with a note; the rest keeps its order. The row itself is left as it was.
    void stored_library_folders_are_checked_on_load() {
        const std::string row = "/fonts/one\nfonts/relative\n/fonts/two\n/fonts/one\n";
        env().set_setting("library_folders", row);
        StderrCapture err;
        auto s = open_session();
        QCOMPARE(s->settings().library_folders(),
                 (std::vector<std::string>{"/fonts/one", "/fonts/two"}));
        QVERIFY2(err.contains("fonts/relative"), err.text().c_str());
        QCOMPARE(env().get_setting("library_folders"), row);

        // What is added next is stored with the checked list.
        QVERIFY(!s->settings().add_library_folder("/fonts/three"));
        QCOMPARE(s->store().get_setting("library_folders"),
                 std::string("/fonts/one\n/fonts/two\n/fonts/three"));
    }

    // Rows are read when the session opens: a later change to the row is not seen, and a
    // value that is not of its type reads as unset.
    void settings_are_read_once_and_typed() {
        env().set_setting("right_width", "wide");
        env().set_setting("theme", "dark");
        auto s = open_session();
        QCOMPARE(s->settings().right_width(), std::optional<int>());
        QCOMPARE(&s->settings().theme(), &theme::DARK);
        env().set_setting("theme", "light");
        env().set_setting("right_width", "500");
        QCOMPARE(&s->settings().theme(), &theme::DARK);
        QCOMPARE(s->settings().right_width(), std::optional<int>());
    }

    // Each write goes to the store first: with the store closed it throws and the cached
    // value (and its signal) stays as it was.
    void a_refused_write_changes_no_cached_value() {
        struct Case {
            const char* name;
            std::function<void(app::Settings&)> write;
        };
        const Case cases[] = {
            {"theme", [](app::Settings& s) { s.set_theme("dark"); }},
            {"library folder", [](app::Settings& s) { (void)s.add_library_folder("/fonts/new"); }},
            {"library folder removed",
             [](app::Settings& s) { s.remove_library_folder("/fonts/old"); }},
            {"custom phrase",
             [](app::Settings& s) { s.set_custom_phrase("Sphinx of black quartz"); }},
            {"setup complete", [](app::Settings& s) { s.set_setup_complete(); }},
            {"active project", [](app::Settings& s) { s.set_active_project("Book"); }},
            {"pins",
             [](app::Settings& s) {
                 s.set_pins({{"Sans", "", {}, {}}});
             }},
            {"right width", [](app::Settings& s) { s.set_right_width(500); }},
        };
        for (const auto& c : cases) {
            env().fresh_data_dir();
            env().set_setting("library_folders", "/fonts/old");
            auto s = open_session();
            app::Settings& settings = s->settings();
            QSignalSpy themes(&settings, &app::Settings::themeChanged);
            QSignalSpy folders(&settings, &app::Settings::libraryFoldersChanged);
            s->store().close();
            bool threw = false;
            try {
                c.write(settings);
            } catch (const std::exception&) {
                threw = true;
            }
            QVERIFY2(threw, c.name);
            QVERIFY2(&settings.theme() == &theme::LIGHT, c.name);
            QVERIFY2(settings.library_folders() == std::vector<std::string>{"/fonts/old"}, c.name);
            QVERIFY2(settings.custom_phrase().empty(), c.name);
            QVERIFY2(!settings.setup_complete(), c.name);
            QVERIFY2(settings.active_project().empty(), c.name);
            QVERIFY2(settings.pins().empty(), c.name);
            QVERIFY2(!settings.right_width(), c.name);
            QVERIFY2(themes.isEmpty() && folders.isEmpty(), c.name);
        }
    }

    // One signal per change, none for the same write again.
    void each_part_announces_a_change_once() {
        struct Case {
            const char* name;
            std::function<std::unique_ptr<QSignalSpy>(app::Session&)> spy;
            std::function<void(app::Session&)> write;
        };
        using S = app::Session;
        const Case cases[] = {
            {"theme",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.settings(), &app::Settings::themeChanged);
             },
             [](S& s) { s.settings().set_theme("dark"); }},
            {"library folder",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.settings(),
                                                     &app::Settings::libraryFoldersChanged);
             },
             [](S& s) { (void)s.settings().add_library_folder("/fonts/new"); }},
            {"loading",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.family_catalog(),
                                                     &app::FamilyCatalog::loadingChanged);
             },
             [](S& s) { s.family_catalog().set_loading(false); }},
            {"search",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(), &app::Filters::filterChanged);
             },
             [](S& s) { s.filters().set_search("mono"); }},
            {"favourites only",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(), &app::Filters::filterChanged);
             },
             [](S& s) { s.filters().set_fav_only(true); }},
            {"preview",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(), &app::Filters::previewChanged);
             },
             [](S& s) { s.filters().set_preview("Jackdaws love my big sphinx"); }},
            {"size",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(), &app::Filters::sizeChanged);
             },
             [](S& s) { s.filters().set_size(40); }},
            {"list features",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(),
                                                     &app::Filters::listFeaturesChanged);
             },
             [](S& s) {
                 s.filters().set_list_features({{"smcp", 1}});
             }},
            {"active project",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.filters(),
                                                     &app::Filters::activeProjectChanged);
             },
             [](S& s) { s.filters().set_active_project("Book"); }},
            {"selection",
             [](S& s) {
                 return std::make_unique<QSignalSpy>(&s.selection(),
                                                     &app::Selection::selectionChanged);
             },
             [](S& s) { s.selection().select(std::string("Sans")); }},
        };
        for (const auto& c : cases) {
            env().fresh_data_dir();
            auto s = open_session();
            const auto spy = c.spy(*s);
            c.write(*s);
            QVERIFY2(spy->count() == 1, c.name);
            c.write(*s);
            QVERIFY2(spy->count() == 1, c.name);
        }

        // Removing what is not there is no change either.
        env().fresh_data_dir();
        auto s = open_session();
        QSignalSpy pins(&s->pin_board(), &app::PinBoard::pinsChanged);
        QSignalSpy folders(&s->settings(), &app::Settings::libraryFoldersChanged);
        s->pin_board().remove_pin("Sans");
        s->settings().remove_library_folder("/fonts/none");
        QVERIFY(pins.isEmpty() && folders.isEmpty());
        s->pin_board().toggle_pin("Sans");
        s->pin_board().toggle_pin("Sans");
        QCOMPARE(pins.count(), 2);  // pinned, then unpinned
        QVERIFY(s->pin_board().pins().empty());
    }

    // Notes, rulings and projects go through the team store (the local file's by default),
    // favourites through the annotation store; a save names the row it started from.
    void shared_annotations_go_through_the_team_store() {
        auto s = open_session();
        store::LocalTeamStore team(s->store(), "someone else");
        auto& selection = s->selection();
        selection.select(std::string("Sans"));

        // Saving the same licence details again adds no ruling to the family's history.
        selection.edit_draft({"warm", "body text", "Foundry shop", "two seats"});
        selection.save_draft();
        selection.edit_draft(selection.draft());
        selection.save_draft();
        QCOMPARE(team.license_history("Sans").size(), std::size_t(1));
        QCOMPARE(team.note("Sans")->note.body, std::string("body text"));
        QVERIFY(!team.note("Sans")->row.author.empty());
        QVERIFY(s->annotations().has_notes("Sans"));
        QCOMPARE(s->annotations().license_sources(), std::vector<std::string>{"Foundry shop"});
        QCOMPARE(s->annotations().tags(), std::vector<std::string>{"warm"});

        s->annotations().add_usage("Sans", "book");
        s->annotations().add_usage("Sans", "Atlas");
        QCOMPARE(s->annotations().projects(), (std::vector<std::string>{"Atlas", "book"}));
        QCOMPARE(team.usage().size(), std::size_t(2));
        s->annotations().toggle_favorite("Sans");
        QVERIFY(s->store().favorites().contains("Sans"));

        // Someone else saves the note after this draft was loaded: ours is refused and kept.
        const auto theirs =
            team.save_note("Sans", "", "their text", team.note("Sans")->row.version);
        QCOMPARE(theirs.outcome, store::SaveOutcome::saved);
        selection.edit_draft({"warm", "my text", "Foundry shop", "two seats"});
        selection.save_draft();
        QVERIFY(selection.dirty());
        QCOMPARE(selection.draft().body, std::string("my text"));
        QCOMPARE(team.note("Sans")->note.body, std::string("their text"));
        QCOMPARE(s->annotations().note("Sans").body, std::string("their text"));
        QVERIFY(selection.refusal());
        QCOMPARE(selection.refusal()->author, std::string("someone else"));
        QCOMPARE(selection.saved_draft().body, std::string("their text"));
        // Held, unsaved, while another family is open; no autosave keeps it meanwhile.
        selection.select(std::string("Serif"));
        QVERIFY(!selection.refusal());
        selection.select(std::string("Sans"));
        QCOMPARE(selection.draft().body, std::string("my text"));
        selection.touch_draft();
        QVERIFY(!selection.autosave_pending());
        QCOMPARE(team.note("Sans")->note.body, std::string("their text"));
        // "Keep mine" saves ours over theirs.
        selection.keep_mine();
        QVERIFY(!selection.dirty());
        QVERIFY(!selection.refusal());
        QCOMPARE(team.note("Sans")->note.body, std::string("my text"));

        // "Take theirs": the boxes show theirs, nothing of ours is written.
        team.save_note("Sans", "", "theirs again", team.note("Sans")->row.version);
        selection.edit_draft({"warm", "mine again", "Foundry shop", "two seats"});
        selection.save_draft();
        QVERIFY(selection.refusal());
        selection.take_theirs();
        QVERIFY(!selection.refusal());
        QVERIFY(!selection.dirty());
        QCOMPARE(selection.draft().body, std::string("theirs again"));
        QCOMPARE(team.note("Sans")->note.body, std::string("theirs again"));
    }
};

QUIRELLE_APP_TEST_MAIN(ModelTest)
#include "model_test.moc"
