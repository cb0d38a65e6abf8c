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
#include "list_canvas.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

const QString DIRTY = QStringLiteral("Unsaved changes — click Save (or Ctrl+S).");
const QString CLEAN = QStringLiteral("Saved. Notes stay in Quirelle after you quit.");
const QString IDLE = QStringLiteral("Pick a font, then save notes for it.");

std::vector<std::string> family_rows(const app::QuirelleApp& w) {
    std::vector<std::string> out;
    for (const auto& r : w.layout.rows)
        if (r.kind == view::RowKind::family) out.emplace_back(r.label);
    return out;
}

// Children of a rebuilt holder that are not on their way out.
template <class T>
QList<T*> live(QWidget* holder) {
    QList<T*> out;
    for (T* w : holder->findChildren<T*>()) {
        bool dying = false;
        for (QWidget* p = w; p && p != holder; p = p->parentWidget())
            dying = dying || p->property("dying").toBool();
        if (!dying) out.push_back(w);
    }
    return out;
}

QPushButton* license_chip(app::QuirelleApp& w, const char* key) {
    for (auto* b : live<QPushButton>(w.license_chips))
        if (b->property("license_key").toString() == QLatin1String(key)) return b;
    return nullptr;
}

QString license_origin(app::QuirelleApp& w) {
    for (auto* l : live<QLabel>(w.license_chips)) return l->text();
    return {};
}

void type_into(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
}

}  // namespace

class DetailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::QuirelleApp> w;
    const std::string sans = "DejaVu Sans";
    const std::string serif = "DejaVu Serif";
    const std::string mono = "DejaVu Sans Mono";

    store::Note stored_note(const std::string& family) { return w->store->get_note(family); }

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        const auto rows = family_rows(*w);
        for (const auto& name : {sans, serif, mono})
            QVERIFY2(std::find(rows.begin(), rows.end(), name) != rows.end(), name.c_str());
        w->_select(sans);
        QCOMPARE(w->detail_name->text(), QString::fromStdString(sans));
        QCOMPARE(w->save_status->text(), CLEAN);
    }
    void cleanup() { w.reset(); }

    void autosave_runs_after_the_last_key() {
        type_into(w->tags_entry, "display, warm");
        QCOMPARE(w->save_status->text(), DIRTY);
        QVERIFY(w->_note_job);
        QCOMPARE(stored_note(sans).tags, std::string());  // not before the timer

        QTRY_COMPARE_WITH_TIMEOUT(w->save_status->text(), QString("Saved for DejaVu Sans"), 5000);
        QVERIFY(!w->_note_job);
        QVERIFY(!w->_notes_dirty);
        QCOMPARE(stored_note(sans).tags, std::string("display, warm"));
        QVERIFY(w->_noted.contains(sans));
    }

    void a_key_that_changes_nothing_still_counts() {
        w->notes->setFocus();
        QTest::keyClick(w->notes, Qt::Key_Right);
        QCOMPARE(w->save_status->text(), DIRTY);
        QTRY_COMPARE_WITH_TIMEOUT(w->save_status->text(), QString("Saved for DejaVu Sans"), 5000);
        // Saving an empty editor stores nothing.
        QVERIFY(!w->store->all_notes().contains(sans));
        QVERIFY(!w->_noted.contains(sans));
    }

    void ctrl_s_in_the_tags_box_saves_at_once_and_goes_no_further() {
        type_into(w->tags_entry, "logo");
        QTest::keyPress(w->tags_entry, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(stored_note(sans).tags, std::string("logo"));
        QCOMPARE(w->save_status->text(), QString("Saved for DejaVu Sans"));
        QCOMPARE(w->tags_entry->text(), QString("logo"));  // the key never reached the box
        // Releasing the keys is a key release in the box: an edit again, saved later.
        QTest::keyRelease(w->tags_entry, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->save_status->text(), DIRTY);
        QTRY_COMPARE_WITH_TIMEOUT(w->save_status->text(), QString("Saved for DejaVu Sans"), 5000);
    }

    void save_button_saves_note_and_licence_details_together() {
        type_into(w->notes, "Body line");
        QTest::keyClick(w->notes, Qt::Key_Return);
        type_into(w->license_note, "desktop only");
        w->license_source->lineEdit()->setFocus();
        QTest::keyClicks(w->license_source->lineEdit(), "Foundry Shop");
        QCOMPARE(w->var_license_source.get(), std::string("Foundry Shop"));
        QTest::mouseClick(w->save_btn, Qt::LeftButton);
        QCOMPARE(stored_note(sans).body, std::string("Body line\n"));  // its own line break stays
        const auto lic = w->store->all_licenses();
        QVERIFY(lic.contains(sans));
        QCOMPARE(lic.at(sans).source, std::string("Foundry Shop"));
        QCOMPARE(lic.at(sans).note, std::string("desktop only"));
        QCOMPARE(lic.at(sans).status, std::string());
        QCOMPARE(w->license_source->count(), 1);  // the suggestions now offer it
        QCOMPARE(w->license_source->itemText(0), QString("Foundry Shop"));
        QCOMPARE(w->license_source->currentText(), QString("Foundry Shop"));
    }

    void selection_change_saves_the_family_left() {
        type_into(w->tags_entry, "  spaced  ");
        type_into(w->notes, "for the poster");
        w->_select(serif);
        QCOMPARE(stored_note(sans).tags, std::string("spaced"));  // the store trims
        QCOMPARE(stored_note(sans).body, std::string("for the poster"));
        QCOMPARE(w->_notes.at(sans).tags, std::string("  spaced  "));  // as typed, until reload
        // The editor now shows the other family, clean.
        QCOMPARE(w->tags_entry->text(), QString());
        QCOMPARE(w->notes->toPlainText(), QString());
        QCOMPARE(w->save_status->text(), CLEAN);
        QVERIFY(!w->_notes_dirty);
        w->_select(sans);
        QCOMPARE(w->tags_entry->text(), QString("  spaced  "));
        QCOMPARE(w->notes->toPlainText(), QString("for the poster"));
        QCOMPARE(w->project_hint->text(), QString("Tags in use: spaced"));
    }

    void a_filter_hiding_the_family_saves_it_first() {
        type_into(w->notes, "typed before the filter");
        w->var_search.set("Mono");
        QCOMPARE(*w->selected, mono);
        QCOMPARE(stored_note(sans).body, std::string("typed before the filter"));
    }

    void closing_saves_the_pending_edit() {
        type_into(w->tags_entry, "kept");
        QVERIFY(w->_note_job);
        w->close();
        w.reset();
        store::Store s;
        QCOMPARE(s.get_note(sans).tags, std::string("kept"));
    }

    void blank_note_is_deleted_but_a_project_keeps_the_family_noted() {
        type_into(w->tags_entry, "temp");
        w->_on_save_click();
        QVERIFY(w->store->all_notes().contains(sans));
        w->tags_entry->clear();
        w->var_tags.set("");
        w->_on_save_click();
        QVERIFY(!w->store->all_notes().contains(sans));
        QVERIFY(!w->_noted.contains(sans));

        w->var_project.set("Brochure");
        w->_add_project_to_selected();
        w->_on_save_click();
        QVERIFY(w->_noted.contains(sans));
    }

    void nothing_selected_ignores_edits() {
        w->var_search.set("no such family anywhere");
        QVERIFY(!w->selected);
        QCOMPARE(w->detail_name->text(), QString("Pick a font"));
        QCOMPARE(w->detail_meta->text(), QString());
        QCOMPARE(w->fav_btn->text(), QString("☆"));
        QCOMPARE(w->save_status->text(), IDLE);
        QVERIFY(w->glyphs->toPlainText().startsWith("Click a font to see its alphabet"));
        type_into(w->tags_entry, "lost?");
        type_into(w->notes, "lost?");
        QCOMPARE(w->tags_entry->text(), QString());  // no input that could not be saved
        QCOMPARE(w->notes->toPlainText(), QString());
        QCOMPARE(w->save_status->text(), IDLE);
        QVERIFY(!w->_note_job);
        w->_on_save_click();
        QVERIFY(w->store->all_notes().empty());
    }

    void projects_add_remove_and_stamp_with_the_recent_sort() {
        w->_select(serif);
        auto empty = live<QLabel>(w->project_chips);
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty[0]->text(),
                 QString("Not used in a project yet.  Press U to stamp the active one."));

        w->project_combo->lineEdit()->setFocus();
        QTest::keyClicks(w->project_combo->lineEdit(), "  Poster  ");
        QTest::mouseClick(w->add_project_btn, Qt::LeftButton);
        QCOMPARE(w->_usage.at(serif), std::vector<std::string>{"Poster"});
        QCOMPARE(w->save_status->text(), QString("DejaVu Serif added to Poster"));
        QCOMPARE(w->project_combo->currentText(), QString());
        QCOMPARE(w->active_combo->count(), 1);
        auto chips = live<QLabel>(w->project_chips);
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips[0]->text(), QString("Poster"));

        // A blank active project only shows the hint.
        w->var_active_project.set("   ");
        w->_on_active_project();
        QCOMPARE(w->var_active_project.get(), std::string());
        QVERIFY(w->_stamp_active_project());
        QCOMPARE(
            w->status->text(),
            QString("Set a project in the top bar first, then press U to stamp fonts into it."));

        w->active_combo->lineEdit()->setFocus();
        QTest::keyClicks(w->active_combo->lineEdit(), " Book ");
        QTest::keyClick(w->active_combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(w->var_active_project.get(), std::string("Book"));
        QCOMPARE(w->store->get_setting("active_project"), std::string("Book"));

        w->_select(mono);
        w->canvas->setFocus();
        QTest::keyClick(w->canvas, Qt::Key_U);
        QCOMPARE(w->status->text(), QString("DejaVu Sans Mono added to Book"));
        QTest::keyClick(w->canvas, Qt::Key_U);
        QCOMPARE(w->status->text(), QString("DejaVu Sans Mono re-stamped in Book"));
        QCOMPARE(w->store->usage_map().at(mono), std::vector<std::string>{"Book"});

        w->var_sort.set("Recent");
        w->refresh_list();
        auto rows = family_rows(*w);
        QCOMPARE(rows.at(0), mono);
        QCOMPARE(rows.at(1), serif);
        // Stamping the older one moves it to the top.
        w->_select(serif);
        w->_stamp_active_project();
        QCOMPARE(family_rows(*w).at(0), serif);
        QCOMPARE(w->_usage.at(serif), (std::vector<std::string>{"Book", "Poster"}));

        // "x" on a chip removes that project; the last one leaves the notes-only set.
        w->_select(mono);
        QPushButton* x = nullptr;
        for (auto* b : live<QPushButton>(w->project_chips))
            if (b->text() == "x") x = b;
        QVERIFY(x);
        QTest::mouseClick(x, Qt::LeftButton);
        QVERIFY(!w->_usage.contains(mono));
        QVERIFY(!w->_noted.contains(mono));
        QCOMPARE(w->save_status->text(), QString("DejaVu Sans Mono removed from Book"));
        QVERIFY(!w->store->usage_map().contains(mono));
        QCOMPARE(live<QLabel>(w->project_chips).size(), 1);
    }

    void licence_chips_record_and_clear_the_ruling() {
        const auto* family = w->_current_family();
        QVERIFY(family);
        const bool derived_commercial = w->_license_status(*family).status == "commercial";
        QCOMPARE(license_origin(*w), QString("  from the font file"));
        QVERIFY(w->license_declared->text().startsWith("Font "));

        // Terms typed but not saved go with the ruling.
        type_into(w->license_note, "two seats");
        QPushButton* personal = license_chip(*w, "personal");
        QVERIFY(personal);
        QTest::mouseClick(personal, Qt::LeftButton);
        QCOMPARE(w->_licenses.at(sans).status, std::string("personal"));
        QCOMPARE(w->store->all_licenses().at(sans).note, std::string("two seats"));
        QVERIFY(license_chip(*w, "personal")->property("lit").toBool());
        QCOMPARE(license_origin(*w), QString("  you set this"));
        bool pill = false;
        for (auto* l : live<QLabel>(w->chip_host)) pill = pill || l->text() == "Personal only";
        QVERIFY(pill);

        // Clicking the lit chip of the user's ruling clears it.
        QTest::mouseClick(license_chip(*w, "personal"), Qt::LeftButton);
        QCOMPARE(w->_licenses.at(sans).status, std::string());
        QCOMPARE(license_origin(*w), QString("  from the font file"));
        QCOMPARE(license_chip(*w, "commercial")->property("lit").toBool(), derived_commercial);

        // A chip lit only by the file becomes the user's ruling when clicked.
        const char* lit_key = derived_commercial ? "commercial" : "check";
        QTest::mouseClick(license_chip(*w, lit_key), Qt::LeftButton);
        QCOMPARE(w->_licenses.at(sans).status, std::string(lit_key));
        QVERIFY(license_chip(*w, lit_key)->property("lit").toBool());
        QCOMPARE(license_origin(*w), QString("  you set this"));
    }

    void weight_choice_is_remembered_per_family_and_drawn() {
        // Faces come in the catalog's order (by subfamily). DejaVu calls its regular face
        // "Book": the family opens on it, not on the Bold listed first.
        const auto values = w->_weight_values(*w->_current_family());
        QCOMPARE(values, (std::vector<std::string>{"Bold", "Book"}));
        QCOMPARE(w->var_weight.get(), std::string("Book"));
        QCOMPARE(w->weight_combo->count(), 2);
        QCOMPARE(w->weight_combo->currentText(), QString("Book"));
        QCOMPARE(w->_current_face()->subfamily, std::string("Book"));
        QVERIFY(!QFontInfo(w->specimen->font()).bold());

        w->weight_combo->setCurrentIndex(0);
        emit w->weight_combo->activated(0);
        QCOMPARE(w->var_weight.get(), std::string("Bold"));
        QCOMPARE(w->_current_face()->subfamily, std::string("Bold"));
        QVERIFY(QFontInfo(w->specimen->font()).bold());
        QCOMPARE(w->specimen->font().pointSize(), 28);

        w->_select(serif);
        QCOMPARE(w->var_weight.get(), std::string("Book"));
        w->_select(sans);
        QCOMPARE(w->var_weight.get(), std::string("Bold"));
        QCOMPARE(w->weight_combo->currentText(), QString("Bold"));
        QVERIFY(QFontInfo(w->specimen->font()).bold());

        // Choosing the face already shown still stores it and redraws from the cache.
        w->_weight_choice.clear();
        emit w->weight_combo->activated(0);
        QCOMPARE(w->_weight_choice.at(sans), std::string("Bold"));

        // The summary and the chart follow the family and face.
        QVERIFY(w->detail_meta->text().contains("2 weights: Bold, Book"));
        const auto& chart = w->_chart_cache.at({w->_current_face()->path, 0});
        QVERIFY(!chart.empty());
        QVERIFY2(w->glyphs->toPlainText().startsWith(
                     QString::fromStdString(chart.front().first).toUpper() + "\n"),
                 qPrintable(w->glyphs->toPlainText().left(40)));
        QCOMPARE(w->_chart_cache.size(), std::size_t(3));  // Sans Bold, Sans Book, Serif
    }

    void glyph_box_wheel_scrolls_lines_and_stops_there() {
        QScrollBar* bar = w->glyphs->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        const QPoint at = w->glyphs->viewport()->rect().center();
        QWheelEvent notch(at, w->glyphs->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->glyphs->viewport(), &notch);
        QCOMPARE(bar->value(), std::min(bar->maximum(), w->_glyph_line_step));
        QVERIFY(notch.isAccepted());
        QWheelEvent small(at, w->glyphs->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const int before = bar->value();
        QApplication::sendEvent(w->glyphs->viewport(), &small);
        QCOMPARE(bar->value(), before);
        // Half notches from a touchpad add up to a line.
        QWheelEvent half(at, w->glyphs->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->glyphs->viewport(), &half);
        QCOMPARE(bar->value(), std::max(0, before - w->_glyph_line_step));
    }

    // The pills wrap inside the panel at its real width and keep their size, at the default
    // width and after the card is narrowed to its least.
    void pills_keep_their_size_inside_the_panel() {
        QWidget* viewport = w->chip_host->parentWidget()->parentWidget();  // the scroll area's
        // The first pill that does not fit, or nothing once every one does.
        auto misfit = [&](int width) -> QString {
            const QList<QLabel*> pills = live<QLabel>(w->chip_host);
            if (pills.size() < 6) return "too few pills";  // category, licence, extras, sets
            const QRect host = w->chip_host->rect();
            if (w->chip_host->mapTo(viewport, host.topRight()).x() >= viewport->width())
                return "the host runs past the panel";
            for (QLabel* pill : pills) {
                const QRect at(pill->mapTo(w->chip_host, QPoint(0, 0)), pill->size());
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
        for (int width : {app::RIGHT_DEFAULT, app::RIGHT_MIN}) {
            w->_set_right_width(width);
            QTRY_COMPARE(w->right_shell->width(), width);
            QTRY_COMPARE(misfit(width), QString());
            if (const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR"); !dir.isEmpty())
                w->right_shell->grab().save(QStringLiteral("%1/pills-%2.png").arg(dir).arg(width));
        }
    }

    void preview_sizes_follow_the_slider() {
        w->var_size.set(14);
        QCOMPARE(w->specimen->font().pointSize(), 22);
        w->var_size.set(64);
        QCOMPARE(w->specimen->font().pointSize(), 64);
        w->var_preview.set("   ");
        QCOMPARE(w->specimen->text(), QString::fromUtf8(app::FOX));
        w->var_preview.set("Quartz");
        QCOMPARE(w->specimen->text(), QString("Quartz"));
    }
};

QUIRELLE_APP_TEST_MAIN(DetailTest)
#include "detail_test.moc"
