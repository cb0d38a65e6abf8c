// The detail panel in the real window over the fixture fonts: the autosave through the event
// loop, Ctrl+S in the tags box, saves on selection change, filtering and close, blank notes,
// projects and the Recent sort, licence rulings, the remembered weight, the glyph box wheel.

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include "app_fixture.h"
#include "catalog/chart.h"
#include "detail/glyph_chart.h"
#include "detail/specimen_view.h"
#include "rules/detail_logic.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// The tests compare these three status texts whole, so any change of wording in the panel must be
// made here too. DIRTY is expected after a key in an editor while a family is selected, CLEAN
// right after a family is selected, and IDLE while nothing is.
const QString DIRTY = QStringLiteral("Unsaved changes — click Save (or Ctrl+S).");
const QString CLEAN = QStringLiteral("Saved. Notes stay in Quirelle after you quit.");
const QString IDLE = QStringLiteral("Pick a font, then save notes for it.");

// Takes the labels from the list's computed layout, leaving out rows of other kinds. The order is
// kept, so index 0 is the family at the top; the Recent sort checks rely on that.
std::vector<std::string> family_rows(const app::MainWindow& w) {
    std::vector<std::string> out;
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family) out.emplace_back(r.label);
    return out;
}

// Children of a rebuilt holder that are not on their way out.
template <class T>
QList<T*> live(QWidget* holder) {
    // The search is recursive, so a widget may sit several levels below the holder. It is dropped
    // when it, or any parent between it and the holder, carries a true "dying" property. The
    // holder's own property is not looked at.
    QList<T*> out;
    for (T* w : holder->findChildren<T*>()) {
        bool dying = false;
        for (QWidget* p = w; p && p != holder; p = p->parentWidget())
            dying = dying || p->property("dying").toBool();
        if (!dying) out.push_back(w);
    }
    return out;
}

// Finds the chip by its "license_key" property and gives null when no live chip has that key. The
// tests call this again after a click instead of keeping the pointer, because a rebuilt holder may
// have replaced the button.
QPushButton* license_chip(app::MainWindow& w, const char* key) {
    for (auto* b : live<QPushButton>(w.detail().tracking().license_chips()))
        if (b->property("license_key").toString() == QLatin1String(key)) return b;
    return nullptr;
}

// The loop returns on its first pass, so this is the text of the first live label among the chips,
// or an empty string when there is none.
QString license_origin(app::MainWindow& w) {
    for (auto* l : live<QLabel>(w.detail().tracking().license_chips())) return l->text();
    return {};
}

// Gives an empty string when the specimen draws without a face, so a check on the file name fails
// plainly instead of reading through an empty value.
QString specimen_file(const app::MainWindow& w) {
    const auto& face = w.detail().specimen()->face();
    return face ? QString::fromStdString(face->path) : QString();
}

// The specimen's size in points, back from the pixels it draws at.
double specimen_points(const app::MainWindow& w) {
    // Dividing by the panel's own ratio keeps the expected sizes independent of the screen: at 1.5
    // pixels per point, 42 pixels come back as 28 points.
    return w.detail().specimen()->style().pixel_size / w.detail().pixels_per_point();
}

// Sends a press and a release for each character, so the editors' key handling runs as it does for
// a user. Setting the text directly would skip the key events that mark the editor as edited.
void type_into(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
}

}  // namespace

// Each test slot runs between init() and cleanup(), and so starts with a fresh data folder, a new
// window and DejaVu Sans selected with nothing typed. The tests act through the widgets or the
// session, then compare up to three places that can differ: what the panel shows, what the session
// holds in memory and what the store has written.
class DetailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;
    const std::string sans = "DejaVu Sans";
    const std::string serif = "DejaVu Serif";
    const std::string mono = "DejaVu Sans Mono";

    // Reads the store, not the session's annotations. A family with no saved note gives empty tags
    // here, which lets the autosave test show that nothing has been written yet.
    store::Note stored_note(const std::string& family) {
        return w->session().store().get_note(family);
    }

private slots:
    // The data folder and the setup mark are prepared before the window is built, so that it
    // starts from them. The rows are read after the catalog has arrived. A check that fails in
    // here keeps the test itself from running.
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        const auto rows = family_rows(*w);
        // Names the family that is absent from the fixture fonts at once, instead of letting a
        // later test fail for a less obvious reason.
        for (const auto& name : {sans, serif, mono})
            QVERIFY2(std::find(rows.begin(), rows.end(), name) != rows.end(), name.c_str());
        w->session().selection().select(sans);
        QCOMPARE(w->detail().name_label()->text(), QString::fromStdString(sans));
        QCOMPARE(w->detail().notes().save_status()->text(), CLEAN);
    }
    // Destroys the window before the next init() changes the data folder. Left to the assignment
    // in init(), the old window would still be alive while the new one is built. After the closing
    // test the pointer is already empty and this does nothing.
    void cleanup() { w.reset(); }

    // Follows one edit through its states: typed and pending, still absent from the store, then
    // written by the timer with both the pending and the dirty mark cleared.
    void autosave_runs_after_the_last_key() {
        type_into(w->detail().notes().tags_box(), "display, warm");
        QCOMPARE(w->detail().notes().save_status()->text(), DIRTY);
        QVERIFY(w->session().selection().autosave_pending());
        QCOMPARE(stored_note(sans).tags, std::string());  // not before the timer

        // This macro keeps the event loop running while it waits, which the autosave timer needs
        // in order to fire. The 5000 ms are an upper limit, not a fixed delay.
        QTRY_COMPARE_WITH_TIMEOUT(w->detail().notes().save_status()->text(),
                                  QString("Saved for DejaVu Sans"), 5000);
        QVERIFY(!w->session().selection().autosave_pending());
        QVERIFY(!w->session().selection().dirty());
        QCOMPARE(stored_note(sans).tags, std::string("display, warm"));
        QVERIFY(w->session().annotations().has_notes(sans));
    }

    // The Right key in an empty box moves nothing and changes no text, yet the editor turns dirty
    // and autosave follows. The edit mark therefore comes from the key event, not from comparing
    // texts.
    void a_key_that_changes_nothing_still_counts() {
        w->detail().notes().notes_box()->setFocus();
        QTest::keyClick(w->detail().notes().notes_box(), Qt::Key_Right);
        QCOMPARE(w->detail().notes().save_status()->text(), DIRTY);
        QTRY_COMPARE_WITH_TIMEOUT(w->detail().notes().save_status()->text(),
                                  QString("Saved for DejaVu Sans"), 5000);
        // Saving an empty editor stores nothing.
        QVERIFY(!w->session().store().all_notes().contains(sans));
        // The in-memory mark has to agree with the store: a save of blank fields must not leave
        // the family marked as noted.
        QVERIFY(!w->session().annotations().has_notes(sans));
    }

    // Sends a press without its release. A full click would include the release, which marks the
    // editor as edited again and would replace the "Saved for" status before it could be read. The
    // store is read with no wait in between, so the save has to happen inside the key press.
    void ctrl_s_in_the_tags_box_saves_at_once_and_goes_no_further() {
        type_into(w->detail().notes().tags_box(), "logo");
        QTest::keyPress(w->detail().notes().tags_box(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(stored_note(sans).tags, std::string("logo"));
        QCOMPARE(w->detail().notes().save_status()->text(), QString("Saved for DejaVu Sans"));
        QCOMPARE(w->detail().notes().tags_box()->text(),
                 QString("logo"));  // the key never reached the box
        // Releasing the keys is a key release in the box: an edit again, saved later.
        QTest::keyRelease(w->detail().notes().tags_box(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->detail().notes().save_status()->text(), DIRTY);
        QTRY_COMPARE_WITH_TIMEOUT(w->detail().notes().save_status()->text(),
                                  QString("Saved for DejaVu Sans"), 5000);
    }

    // Fills the note, the terms and the source, three separate editors, then clicks Save once. One
    // click has to write both the note record and the licence record.
    void save_button_saves_note_and_licence_details_together() {
        type_into(w->detail().notes().notes_box(), "Body line");
        QTest::keyClick(w->detail().notes().notes_box(), Qt::Key_Return);
        type_into(w->detail().tracking().terms_box(), "desktop only");
        w->detail().tracking().source_box()->lineEdit()->setFocus();
        QTest::keyClicks(w->detail().tracking().source_box()->lineEdit(), "Foundry Shop");
        // The typed source is already in the session's draft before anything is saved, so the
        // later save can take it from there.
        QCOMPARE(w->session().selection().draft().license_source, std::string("Foundry Shop"));
        QTest::mouseClick(w->detail().notes().save_button(), Qt::LeftButton);
        QCOMPARE(stored_note(sans).body, std::string("Body line\n"));  // its own line break stays
        const auto lic = w->session().store().all_licenses();
        QVERIFY(lic.contains(sans));
        QCOMPARE(lic.at(sans).source, std::string("Foundry Shop"));
        QCOMPARE(lic.at(sans).note, std::string("desktop only"));
        // Saving the source and the terms must not count as a ruling: the status stays empty
        // although a licence record now exists.
        QCOMPARE(lic.at(sans).status, std::string());
        QCOMPARE(w->detail().tracking().source_box()->count(), 1);  // the suggestions now offer it
        QCOMPARE(w->detail().tracking().source_box()->itemText(0), QString("Foundry Shop"));
        // Offering the new source changes the box's list of suggestions; this checks that the text
        // the user typed is still in the box afterwards.
        QCOMPARE(w->detail().tracking().source_box()->currentText(), QString("Foundry Shop"));
    }

    // Selecting another family is itself what saves here, with no call to save() and no wait for
    // the timer. The note must be written under the family being left, before the editors are
    // filled for the next one.
    void selection_change_saves_the_family_left() {
        type_into(w->detail().notes().tags_box(), "  spaced  ");
        type_into(w->detail().notes().notes_box(), "for the poster");
        w->session().selection().select(serif);
        QCOMPARE(stored_note(sans).tags, std::string("spaced"));  // the store trims
        QCOMPARE(stored_note(sans).body, std::string("for the poster"));
        QCOMPARE(w->session().annotations().notes().at(sans).tags,
                 std::string("  spaced  "));  // as typed, until reload
        // The editor now shows the other family, clean.
        QCOMPARE(w->detail().notes().tags_box()->text(), QString());
        QCOMPARE(w->detail().notes().notes_box()->toPlainText(), QString());
        QCOMPARE(w->detail().notes().save_status()->text(), CLEAN);
        QVERIFY(!w->session().selection().dirty());
        w->session().selection().select(sans);
        // Coming back fills the box from the notes in memory, so the spaces are still there, while
        // the hint two lines below lists the trimmed tag.
        QCOMPARE(w->detail().notes().tags_box()->text(), QString("  spaced  "));
        QCOMPARE(w->detail().notes().notes_box()->toPlainText(), QString("for the poster"));
        QCOMPARE(w->detail().notes().tags_hint()->text(), QString("Tags in use: spaced"));
    }

    // "Mono" matches DejaVu Sans Mono but not DejaVu Sans, so the filter moves the selection by
    // itself. The pending text has to be saved before that move, or it would be lost or land under
    // the wrong family.
    void a_filter_hiding_the_family_saves_it_first() {
        type_into(w->detail().notes().notes_box(), "typed before the filter");
        w->session().filters().set_search("Mono");
        QCOMPARE(*w->session().selection().selected(), mono);
        QCOMPARE(stored_note(sans).body, std::string("typed before the filter"));
    }

    // Closes while the autosave timer is still pending, so the save cannot be the timer's work.
    // The window is destroyed before a second Store opens the same data, which means the tags are
    // read back from what was written and not from the session's memory.
    void closing_saves_the_pending_edit() {
        type_into(w->detail().notes().tags_box(), "kept");
        QVERIFY(w->session().selection().autosave_pending());
        w->close();
        w.reset();
        store::Store s;
        QCOMPARE(s.get_note(sans).tags, std::string("kept"));
    }

    // Two saves with a clearing in between: the first creates the record, the second finds all
    // fields blank and removes it along with the noted mark. The project added afterwards shows
    // that the mark has a second source, so saving a blank note must not clear it while a project
    // remains.
    void blank_note_is_deleted_but_a_project_keeps_the_family_noted() {
        type_into(w->detail().notes().tags_box(), "temp");
        w->detail().notes().save();
        QVERIFY(w->session().store().all_notes().contains(sans));
        w->detail().notes().tags_box()->selectAll();
        QTest::keyClick(w->detail().notes().tags_box(), Qt::Key_Backspace);
        w->detail().notes().save();
        QVERIFY(!w->session().store().all_notes().contains(sans));
        QVERIFY(!w->session().annotations().has_notes(sans));

        type_into(w->detail().tracking().project_box()->lineEdit(), "Brochure");
        QTest::mouseClick(w->detail().tracking().add_button(), Qt::LeftButton);
        w->detail().notes().save();
        QVERIFY(w->session().annotations().has_notes(sans));
    }

    // A search that matches nothing leaves no selection at all. The editors must then refuse keys,
    // start no autosave and keep the idle status, and even an explicit save() must write no note,
    // since there is no family to write it for.
    void nothing_selected_ignores_edits() {
        w->session().filters().set_search("no such family anywhere");
        QVERIFY(!w->session().selection().selected());
        QCOMPARE(w->detail().name_label()->text(), QString("Pick a font"));
        QCOMPARE(w->detail().meta_label()->text(), QString());
        QCOMPARE(w->detail().star_button()->text(), QString("☆"));
        QCOMPARE(w->detail().notes().save_status()->text(), IDLE);
        QVERIFY(
            w->detail().glyph_chart()->plain_text().startsWith("Click a font to see its alphabet"));
        type_into(w->detail().notes().tags_box(), "lost?");
        type_into(w->detail().notes().notes_box(), "lost?");
        QCOMPARE(w->detail().notes().tags_box()->text(),
                 QString());  // no input that could not be saved
        QCOMPARE(w->detail().notes().notes_box()->toPlainText(), QString());
        QCOMPARE(w->detail().notes().save_status()->text(), IDLE);
        QVERIFY(!w->session().selection().autosave_pending());
        w->detail().notes().save();
        QVERIFY(w->session().store().all_notes().empty());
    }

    // Walks through the whole life of project use: the empty hint, adding by the panel's box,
    // setting the active project, stamping with U, the Recent order and removal. The steps build
    // on one another, so moving one changes the results expected later.
    void projects_add_remove_and_stamp_with_the_recent_sort() {
        w->session().selection().select(serif);
        // The hint for a family without projects is itself a label in the chips holder, so the
        // count is one and not zero.
        auto empty = live<QLabel>(w->detail().tracking().project_chips());
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty[0]->text(),
                 QString("Not used in a project yet.  Press U to stamp the active one."));

        w->detail().tracking().project_box()->lineEdit()->setFocus();
        // The spaces around the name are trimmed before it is recorded: "  Poster  " becomes
        // "Poster" in the usage, the status text and the chip.
        QTest::keyClicks(w->detail().tracking().project_box()->lineEdit(), "  Poster  ");
        QTest::mouseClick(w->detail().tracking().add_button(), Qt::LeftButton);
        QCOMPARE(w->session().annotations().usage().at(serif), std::vector<std::string>{"Poster"});
        QCOMPARE(w->detail().notes().save_status()->text(),
                 QString("DejaVu Serif added to Poster"));
        QCOMPARE(w->detail().tracking().project_box()->currentText(), QString());
        QCOMPARE(w->header().active_project_box()->count(), 1);
        auto chips = live<QLabel>(w->detail().tracking().project_chips());
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips[0]->text(), QString("Poster"));

        // A blank active project only shows the hint.
        w->session().filters().set_active_project("   ");
        // Committing turns a name of spaces into an empty one. Stamping then records nothing and
        // explains itself in the status line.
        w->session().filters().commit_active_project();
        QCOMPARE(w->session().filters().active_project(), std::string());
        w->session().stamp_active_project();
        QCOMPARE(
            w->status_line()->text(),
            QString("Set a project in the top bar first, then press U to stamp fonts into it."));

        // Return in the top bar's box commits the trimmed name to the session and also to the
        // stored settings.
        w->header().active_project_box()->lineEdit()->setFocus();
        QTest::keyClicks(w->header().active_project_box()->lineEdit(), " Book ");
        QTest::keyClick(w->header().active_project_box()->lineEdit(), Qt::Key_Return);
        QCOMPARE(w->session().filters().active_project(), std::string("Book"));
        QCOMPARE(w->session().store().get_setting("active_project"), std::string("Book"));

        w->session().selection().select(mono);
        w->list().canvas()->setFocus();
        QTest::keyClick(w->list().canvas(), Qt::Key_U);
        QCOMPARE(w->status_line()->text(), QString("DejaVu Sans Mono added to Book"));
        // A second U on the same family gives another message, and the usage still holds a single
        // "Book": stamping again adds no duplicate.
        QTest::keyClick(w->list().canvas(), Qt::Key_U);
        QCOMPARE(w->status_line()->text(), QString("DejaVu Sans Mono re-stamped in Book"));
        QCOMPARE(w->session().store().usage_map().at(mono), std::vector<std::string>{"Book"});

        w->session().filters().set_sort("Recent");
        w->list().refresh_list();
        auto rows = family_rows(*w);
        // DejaVu Sans Mono was stamped into Book after DejaVu Serif was added to Poster, so it
        // comes first and Serif second.
        QCOMPARE(rows.at(0), mono);
        QCOMPARE(rows.at(1), serif);
        // Stamping the older one moves it to the top.
        w->session().selection().select(serif);
        // No refresh_list() follows this stamp, unlike after the change of sort above: stamping
        // has to reorder the list by itself. Serif now belongs to two projects, and Book is
        // expected ahead of the earlier Poster.
        w->session().stamp_active_project();
        QCOMPARE(family_rows(*w).at(0), serif);
        QCOMPARE(w->session().annotations().usage().at(serif),
                 (std::vector<std::string>{"Book", "Poster"}));

        // "x" on a chip removes that project; the last one leaves the notes-only set.
        w->session().selection().select(mono);
        // Mono is in Book and nothing else, so there is a single "x" to find. Removing that
        // project must drop the family's whole usage entry, not leave an empty list behind.
        QPushButton* x = nullptr;
        for (auto* b : live<QPushButton>(w->detail().tracking().project_chips()))
            if (b->text() == "x") x = b;
        QVERIFY(x);
        QTest::mouseClick(x, Qt::LeftButton);
        QVERIFY(!w->session().annotations().usage().contains(mono));
        QVERIFY(!w->session().annotations().has_notes(mono));
        QCOMPARE(w->detail().notes().save_status()->text(),
                 QString("DejaVu Sans Mono removed from Book"));
        QVERIFY(!w->session().store().usage_map().contains(mono));
        QCOMPARE(live<QLabel>(w->detail().tracking().project_chips()).size(), 1);
    }

    void licence_chips_record_and_clear_the_ruling() {
        const auto* family = w->session().selection().selected_family();
        QVERIFY(family);
        // Noted before any ruling is made. The later checks use it to know which chip the font
        // file alone lights, so the test holds whether or not the file counts as commercial.
        const bool derived_commercial =
            w->session().annotations().license_status(*family).status == "commercial";
        QCOMPARE(license_origin(*w), QString("  from the font file"));
        QVERIFY(w->detail().tracking().declared_label()->text().startsWith("Font "));

        // Terms typed but not saved go with the ruling.
        type_into(w->detail().tracking().terms_box(), "two seats");
        QPushButton* personal = license_chip(*w, "personal");
        QVERIFY(personal);
        QTest::mouseClick(personal, Qt::LeftButton);
        QCOMPARE(w->session().annotations().licenses().at(sans).status, std::string("personal"));
        // Clicking a chip writes the terms as well, although Save was never pressed.
        QCOMPARE(w->session().store().all_licenses().at(sans).note, std::string("two seats"));
        QVERIFY(license_chip(*w, "personal")->property("lit").toBool());
        QCOMPARE(license_origin(*w), QString("  you set this"));
        bool pill = false;
        for (auto* l : live<QLabel>(w->detail().pills()))
            pill = pill || l->text() == "Personal only";
        QVERIFY(pill);

        // Clicking the lit chip of the user's ruling clears it.
        QTest::mouseClick(license_chip(*w, "personal"), Qt::LeftButton);
        // Clearing empties the status but keeps the licence record, which still carries the terms;
        // at() would throw if the record had been removed.
        QCOMPARE(w->session().annotations().licenses().at(sans).status, std::string());
        QCOMPARE(license_origin(*w), QString("  from the font file"));
        // With the user's ruling gone, the chips show again what the file says, so "commercial" is
        // lit exactly when it was the derived status at the start.
        QCOMPARE(license_chip(*w, "commercial")->property("lit").toBool(), derived_commercial);

        // A chip lit only by the file becomes the user's ruling when clicked.
        const char* lit_key = derived_commercial ? "commercial" : "check";
        // This chip is already lit, but by the file. The click must set the ruling and not clear
        // it, so whether a chip is lit cannot decide the toggle alone; what matters is who set the
        // status. The origin label below tells the two cases apart.
        QTest::mouseClick(license_chip(*w, lit_key), Qt::LeftButton);
        QCOMPARE(w->session().annotations().licenses().at(sans).status, std::string(lit_key));
        QVERIFY(license_chip(*w, lit_key)->property("lit").toBool());
        QCOMPARE(license_origin(*w), QString("  you set this"));
    }

    void weight_choice_is_remembered_per_family_and_drawn() {
        // Faces come in the catalog's order (by subfamily). DejaVu calls its regular face
        // "Book": the family opens on it, not on the Bold listed first.
        const auto values = rules::weight_values(*w->session().selection().selected_family());
        QCOMPARE(values, (std::vector<std::string>{"Bold", "Book"}));
        QCOMPARE(w->detail().weight_picker()->currentText().toStdString(), std::string("Book"));
        QCOMPARE(w->detail().weight_picker()->count(), 2);
        QCOMPARE(w->detail().weight_picker()->currentText(), QString("Book"));
        QCOMPARE(w->detail().current_face()->subfamily, std::string("Book"));
        QVERIFY(specimen_file(*w).endsWith("/DejaVuSans.ttf"));

        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user. The signal is sent by hand so that the panel treats this as the user
        // picking Bold.
        w->detail().weight_picker()->setCurrentIndex(0);
        emit w->detail().weight_picker()->activated(0);
        QCOMPARE(w->detail().weight_picker()->currentText().toStdString(), std::string("Bold"));
        QCOMPARE(w->detail().current_face()->subfamily, std::string("Bold"));
        QVERIFY(specimen_file(*w).endsWith("/DejaVuSans-Bold.ttf"));
        // The chart has to follow the same choice as the specimen, or the two would show different
        // files.
        QCOMPARE(w->detail().glyph_chart()->face()->path, w->detail().current_face()->path);
        QCOMPARE(specimen_points(*w), 28.0);

        // Serif opens on its own Book face, so the choice of Bold belongs to Sans and is not
        // carried over. Going back to Sans must bring Bold back in the picker and in the drawn
        // file.
        w->session().selection().select(serif);
        QCOMPARE(w->detail().weight_picker()->currentText().toStdString(), std::string("Book"));
        w->session().selection().select(sans);
        QCOMPARE(w->detail().weight_picker()->currentText().toStdString(), std::string("Bold"));
        QCOMPARE(w->detail().weight_picker()->currentText(), QString("Bold"));
        QVERIFY(specimen_file(*w).endsWith("/DejaVuSans-Bold.ttf"));

        // Choosing the face already shown still counts as the family's choice.
        emit w->detail().weight_picker()->activated(0);
        w->session().selection().select(serif);
        w->session().selection().select(sans);
        QCOMPARE(w->detail().weight_picker()->currentText(), QString("Bold"));

        // The summary and the chart follow the family and face.
        QVERIFY(w->detail().meta_label()->text().contains("2 weights: Bold, Book"));
        // Builds the chart afresh from the file and compares its first heading, in upper case and
        // followed by a line break, with the start of what the panel shows.
        const auto chart = catalog::glyph_chart(w->detail().current_face()->path, 0);
        QVERIFY(!chart.empty());
        QVERIFY2(w->detail().glyph_chart()->plain_text().startsWith(
                     QString::fromStdString(chart.front().first).toUpper() + "\n"),
                 qPrintable(w->detail().glyph_chart()->plain_text().left(40)));
        // Init opened Sans Book, the picker added Sans Bold and the change of family added Serif.
        // The later returns to Sans and Serif must reuse those entries, so the count stays at
        // three.
        QCOMPARE(w->detail().cached_charts(), std::size_t(3));  // Sans Bold, Sans Book, Serif
    }

    // The specimen and the chart draw from the chosen face's file: Bold inks more than Book.
    void specimen_and_chart_draw_the_chosen_face() {
        // How much the pixels differ from the background, summed: stroke weight, not extent.
        auto ink = [](const QImage& image) {
            // The pixel near the corner stands for the background, so the sums are right only
            // while no glyph covers it. On white, a black pixel adds 255 and a mid-grey edge pixel
            // of 128 adds 127.
            const int bg = qGray(image.pixel(1, 1));
            long long n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += std::abs(qGray(image.pixel(x, y)) - bg);
            return n;
        };
        QCOMPARE(w->detail().weight_picker()->currentText(), QString("Book"));
        // Lets pending layout events run before the picture is taken. Without this the specimen
        // could still have its earlier height.
        QApplication::processEvents();  // the specimen's height follows its lines
        const QImage book = w->detail().specimen()->grab().toImage();
        const QImage book_chart = w->detail().glyph_chart()->canvas()->grab().toImage();
        w->detail().weight_picker()->setCurrentIndex(0);
        emit w->detail().weight_picker()->activated(0);
        QCOMPARE(w->detail().weight_picker()->currentText(), QString("Bold"));
        QApplication::processEvents();
        const QImage bold = w->detail().specimen()->grab().toImage();
        const QImage bold_chart = w->detail().glyph_chart()->canvas()->grab().toImage();
        // Equal widths keep the two sums comparable. The next check makes sure the height fits the
        // text, so no line is cut off and missing from the ink.
        QCOMPARE(bold.width(), book.width());
        QCOMPARE(w->detail().specimen()->height(),
                 w->detail().specimen()->heightForWidth(w->detail().specimen()->width()));
        // Guards against a blank picture: 50000 is about 196 fully black pixels on white. Without
        // it, an empty Book would make the comparison below meaningless.
        QVERIFY(ink(book) > 500 * 100);
        // Bold has to exceed Book by more than a tenth: with 100000 for Book, 110000 is not yet
        // enough. Multiplying before dividing keeps this exact enough in whole numbers.
        QVERIFY2(ink(bold) > ink(book) * 11 / 10,
                 qPrintable(QString("%1 vs %2").arg(ink(bold)).arg(ink(book))));
        QVERIFY(ink(bold_chart) > ink(book_chart));
        if (const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR"); !dir.isEmpty()) {
            book.save(dir + "/specimen-book.png");
            bold.save(dir + "/specimen-bold.png");
            bold_chart.save(dir + "/chart-bold.png");
        }
    }

    void glyph_box_wheel_scrolls_lines_and_stops_there() {
        QScrollBar* bar = w->detail().glyph_chart()->scrollbar();
        // The chart is laid out through the event loop. Until its content is taller than the box
        // the range is zero, and no wheel turn could move the bar.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        const QPoint at = w->detail().glyph_chart()->canvas()->rect().center();
        // Qt reports one notch of a common wheel as 120, and a negative value scrolls down. The
        // pixel delta is left empty, so the angle has to be used.
        QWheelEvent notch(at, w->detail().glyph_chart()->canvas()->mapToGlobal(at), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->detail().glyph_chart()->canvas(), &notch);
        // One notch moves one line step, cut off at the end of the range: a step of 60 gives 60
        // with a maximum of 500, but 40 with a maximum of 40.
        QCOMPARE(bar->value(), std::min(bar->maximum(), w->detail().glyph_line_step()));
        // An accepted event is not passed on to the parent widgets, so the panel around the box
        // does not scroll along with it.
        QVERIFY(notch.isAccepted());
        // Half a notch upwards must move nothing yet, but the chart has to remember it. The next
        // event of 60 brings the sum to 120, which is one line up. From the position reached
        // above, that leads back to 0.
        QWheelEvent small(at, w->detail().glyph_chart()->canvas()->mapToGlobal(at), QPoint(),
                          QPoint(0, 60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const int before = bar->value();
        QApplication::sendEvent(w->detail().glyph_chart()->canvas(), &small);
        QCOMPARE(bar->value(), before);
        // Half notches from a touchpad add up to a line.
        QWheelEvent half(at, w->detail().glyph_chart()->canvas()->mapToGlobal(at), QPoint(),
                         QPoint(0, 60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->detail().glyph_chart()->canvas(), &half);
        QCOMPARE(bar->value(), std::max(0, before - w->detail().glyph_line_step()));
    }

    // The pills wrap inside the panel at its real width and keep their size, at the default
    // width and after the card is narrowed to its least.
    void pills_keep_their_size_inside_the_panel() {
        QWidget* viewport =
            w->detail().pills()->parentWidget()->parentWidget();  // the scroll area's
        // The first pill that does not fit, or nothing once every one does.
        auto misfit = [&](int width) -> QString {
            // Gives a description of the first problem instead of a bool, so the retrying compare
            // below can wait for an empty string and print the sizes when it gives up. The count
            // check keeps an empty or half-filled holder from passing.
            const QList<QLabel*> pills = live<QLabel>(w->detail().pills());
            if (pills.size() < 6) return "too few pills";  // category, licence, extras, sets
            const QRect host = w->detail().pills()->rect();
            // topRight() names the last pixel inside the rectangle, so in a viewport 300 wide 299
            // still fits and 300 is already outside.
            if (w->detail().pills()->mapTo(viewport, host.topRight()).x() >= viewport->width())
                return "the host runs past the panel";
            for (QLabel* pill : pills) {
                const QRect at(pill->mapTo(w->detail().pills(), QPoint(0, 0)), pill->size());
                // A pill must be visible, at least as large as its size hint in both directions
                // and wholly inside the host. Testing the position alone would miss pills squeezed
                // until their text is cut.
                if (!pill->isVisible() || pill->width() < pill->sizeHint().width() ||
                    pill->height() < pill->sizeHint().height() || !host.contains(at))
                    return QStringLiteral("%1 at %2: %3x%4 at %5,%6 for %7x%8 in %9x%10")
                        .arg(pill->text())
                        .arg(width)
                        .arg(at.width())
                        .arg(at.height())
                        .arg(at.x())
                        .arg(at.y())
                        .arg(pill->sizeHint().width())
                        .arg(pill->sizeHint().height())
                        .arg(host.width())
                        .arg(host.height());
            }
            return {};
        };
        // The default width comes first and the least width second, so the second pass tests pills
        // that were already laid out wider and have to wrap again. The card's own width is awaited
        // before the pills are judged.
        for (int width : {app::RIGHT_DEFAULT, app::RIGHT_MIN}) {
            w->set_right_width(width);
            QTRY_COMPARE(w->right_card()->width(), width);
            QTRY_COMPARE(misfit(width), QString());
            if (const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR"); !dir.isEmpty())
                w->right_card()->grab().save(QStringLiteral("%1/pills-%2.png").arg(dir).arg(width));
        }
    }

    // The specimen does not always take the slider's value as it is: 14 is drawn at 22 points,
    // while 64 stays 64.
    void preview_sizes_follow_the_slider() {
        w->session().filters().set_size(14);
        QCOMPARE(specimen_points(*w), 22.0);
        w->session().filters().set_size(64);
        QCOMPARE(specimen_points(*w), 64.0);
        // A preview of nothing but spaces counts as none, so the specimen falls back to its
        // standard text instead of drawing an empty area.
        w->session().filters().set_preview("   ");
        QCOMPARE(w->detail().specimen()->text(), QString::fromUtf8(app::FOX));
        w->session().filters().set_preview("Quartz");
        QCOMPARE(w->detail().specimen()->text(), QString("Quartz"));
    }
};

// The include below must stay after the class: DetailTest is defined in this .cpp with Q_OBJECT,
// and the generated meta-object code, which lets Qt Test find the slots, needs the full
// definition.
QUIRELLE_APP_TEST_MAIN(DetailTest)
#include "detail_test.moc"
