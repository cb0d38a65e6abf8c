// The detail card and the compare view as assistive technology reads them, through Qt's own
// accessibility interfaces over the real window and fonts: the specimen's text and name,
// the waterfall's lines, the glyph chart's characters and headings (reaching one below the
// visible band), feature check boxes and axis sliders, the star, selected chips, and the pins.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include "app_fixture.h"
#include "charnames.h"
#include "detail/glyph_chart.h"
#include "detail/specimen_tools.h"
#include "detail/specimen_view.h"
#include "rules/detail_logic.h"
#include "rules/specimen_logic.h"
#include "window/compare_view.h"

using namespace quirelle;

namespace {

const std::string SANS = "DejaVu Sans", SERIF = "DejaVu Serif", MONO = "DejaVu Sans Mono";

QAccessibleInterface* iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString name_of(QAccessibleInterface* i) {
    return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
}

QString whole_text(QAccessibleInterface* i) {
    QAccessibleTextInterface* text = i->textInterface();
    return text ? text->text(0, text->characterCount()) : QString();
}

QRect global_rect(QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// What the chart should list: for each section its title, then each character.
struct ChartItem {
    bool heading;
    QString text;
};
std::vector<ChartItem> chart_items(const app::GlyphChart& chart) {
    std::vector<ChartItem> out;
    for (const QString& block : chart.plain_text().split(QStringLiteral("\n\n"))) {
        const QString title = block.section(QLatin1Char('\n'), 0, 0);
        out.push_back({true, title});
        for (const QString& c :
             block.section(QLatin1Char('\n'), 1).split(QRegularExpression(QStringLiteral("[ \n]+")),
                                                       Qt::SkipEmptyParts))
            out.push_back({false, c});
    }
    return out;
}

}  // namespace

class AccessibleDetailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;
    render::FaceCache cache;

    app::DetailPanel& detail() { return w->detail(); }
    void select(const std::string& family) {
        w->session().filters().set_search("");
        w->session().selection().select(family);
        QCOMPARE(detail().name_label()->text(), QString::fromStdString(family));
    }
    // "DejaVu Sans Book": the family and the face the picker shows.
    QString face_name() {
        return detail().name_label()->text() + QLatin1Char(' ') +
               detail().weight_picker()->currentText();
    }
    int specimen_points() { return rules::specimen_points(w->session().filters().size()); }

private slots:
    // The window sees a variable face besides the DejaVu fixtures.
    void initTestCase() {
        QVERIFY(QFile::copy(QUIRELLE_FIXTURE_FONTS "/quirelle-flex-variable.ttf",
                            testing::env().fonts_dir() + "/quirelle-flex-variable.ttf"));
    }
    void init() {
        testing::env().fresh_data_dir();
        testing::env().mark_setup_complete();
        w = testing::make_window();
        QVERIFY(testing::wait_for_catalog(*w));
    }
    void cleanup() { w.reset(); }

    // The specimen is static text: named by face and size, its text the phrase, each
    // character placed on the line that draws it; the waterfall's lines are its children.
    void specimen_reads_as_its_phrase() {
        select(SANS);
        w->session().filters().set_preview("Sphinx of black quartz, judge my vow");
        app::SpecimenView* specimen = detail().specimen();
        QAccessibleInterface* s = iface(specimen);
        QVERIFY(s);
        QCOMPARE(s->role(), QAccessible::StaticText);
        QCOMPARE(name_of(s), QStringLiteral("%1, %2 pt").arg(face_name()).arg(specimen_points()));
        QCOMPARE(whole_text(s), specimen->text());
        QCOMPARE(s->text(QAccessible::Value), specimen->text());
        QCOMPARE(s->childCount(), 0);
        QVERIFY(global_rect(specimen).contains(s->textInterface()->characterRect(0)));

        // Another face and size rename it.
        QComboBox* faces = detail().weight_picker();
        QVERIFY(faces->count() > 1);
        const int other = faces->currentIndex() == 0 ? 1 : 0;
        faces->setCurrentIndex(other);
        emit faces->activated(other);
        w->session().filters().set_size(w->session().filters().size() + 10);
        QCOMPARE(name_of(s), QStringLiteral("%1, %2 pt").arg(face_name()).arg(specimen_points()));

        // The waterfall: one child per size, in order down the specimen.
        detail().waterfall_toggle()->click();
        QVERIFY(QTest::qWaitFor([specimen] {
            return specimen->height() == specimen->heightForWidth(specimen->width());
        }));
        QCOMPARE(name_of(s), face_name() + QStringLiteral(", waterfall"));
        const auto& sizes = rules::WATERFALL_SIZES;
        QCOMPARE(s->childCount(), int(sizes.size()));
        int last_top = -1;
        for (int i = 0; i < s->childCount(); ++i) {
            QAccessibleInterface* line = s->child(i);
            QVERIFY(line && line->isValid());
            QCOMPARE(line->role(), QAccessible::StaticText);
            QCOMPARE(name_of(line), QStringLiteral("%1, %2 px").arg(face_name()).arg(sizes[i]));
            QCOMPARE(whole_text(line), specimen->text());
            QCOMPARE(line->parent(), s);
            QCOMPARE(s->indexOfChild(line), i);
            QCOMPARE(s->child(i), line);  // asked again: the same item
            QVERIFY(global_rect(specimen).contains(line->rect()));
            QVERIFY(line->rect().top() > last_top);
            last_top = line->rect().top();
            QCOMPARE(s->childAt(line->rect().center().x(), line->rect().center().y()), line);
        }
        QAccessibleInterface* first = s->child(0);
        detail().waterfall_toggle()->click();
        QCOMPARE(s->childCount(), 0);
        QVERIFY(!first->isValid());
        QCOMPARE(s->indexOfChild(first), -1);
    }

    // A wrapped phrase: each character's place is its own line, and a point on a line finds
    // where that line begins in the text.
    void wrapped_specimen_places_characters_on_their_lines() {
        app::SpecimenView view(cache, nullptr);
        view.set_face(render::FaceKey{std::string(QUIRELLE_DEJAVU_DIR) + "/DejaVuSans.ttf", 0});
        render::TextStyle style;
        style.pixel_size = 30;
        view.set_style(style);
        const QString phrase = QStringLiteral("Jackdaws love my big sphinx of quartz");
        view.set_text(phrase);
        view.resize(220, view.heightForWidth(220));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.line_count() >= 3);
        QAccessibleTextInterface* text = iface(&view)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(phrase.size()));
        QCOMPARE(text->text(9, 13), QStringLiteral("love"));
        const QRect first = text->characterRect(0);
        const QRect last = text->characterRect(int(phrase.size()) - 1);
        QVERIFY(!first.isEmpty());
        QVERIFY2(last.top() >= first.bottom(), "the last word is drawn below the first line");
        QCOMPARE(text->offsetAtPoint(first.center()), 0);
        const int start = text->offsetAtPoint(last.center());
        QVERIFY(start > 0 && start < phrase.size());
        QVERIFY(phrase.at(start - 1).isSpace());  // a line begins after a break
        QCOMPARE(text->characterRect(start), last);
    }

    // The glyph chart lists each section's heading and then each character, named by the
    // character and its Unicode name and described by its section; an item below the band
    // is reachable, and moving to it scrolls it into view.
    void glyph_chart_lists_every_character() {
        select(SANS);
        app::GlyphChart* chart = detail().glyph_chart();
        QAccessibleInterface* list = iface(chart);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        const std::vector<ChartItem> items = chart_items(*chart);
        QVERIFY(items.size() > 100);
        QCOMPARE(list->childCount(), int(items.size()));

        QString section;
        int euro = -1;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item && item->isValid());
            QCOMPARE(item->parent(), list);
            QCOMPARE(list->indexOfChild(item), i);
            if (items[i].heading) {
                QCOMPARE(item->role(), QAccessible::Heading);
                QCOMPARE(name_of(item).toUpper(), items[i].text);
                section = name_of(item);
                continue;
            }
            QCOMPARE(item->role(), QAccessible::ListItem);
            // The character itself, or its code for one that shows nothing (a space).
            QVERIFY2(name_of(item).startsWith(items[i].text) ||
                         name_of(item).startsWith(QStringLiteral("U+")),
                     qPrintable(name_of(item)));
            QCOMPARE(item->text(QAccessible::Description), section);
            if (items[i].text == QStringLiteral("€")) euro = i;
        }
        QCOMPARE(name_of(list->child(0)), QStringLiteral("Uppercase"));
        if (charnames::names_available()) {
            QCOMPARE(name_of(list->child(1)), QStringLiteral("A U+0041  latin capital letter a"));
            QVERIFY(euro > 0);
            QCOMPARE(name_of(list->child(euro)), QStringLiteral("€ U+20AC  euro sign"));
        }

        // The first character is on screen, where the chart draws it.
        const QRect band = global_rect(chart->canvas());
        QAccessibleInterface* a = list->child(1);
        QVERIFY(band.contains(a->rect()));
        QVERIFY(!a->state().offscreen);
        QCOMPARE(list->childAt(a->rect().center().x(), a->rect().center().y()), a);

        // The last one is below the band until a client moves to it.
        QAccessibleInterface* last = list->child(list->childCount() - 1);
        QVERIFY(last->state().offscreen);
        QVERIFY(last->rect().top() >= band.bottom());
        QCOMPARE(chart->scrollbar()->value(), 0);
        QVERIFY(last->actionInterface());
        last->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QVERIFY(chart->scrollbar()->value() > 0);
        QVERIFY(!last->state().offscreen);
        QVERIFY(band.contains(last->rect()));
        QVERIFY(a->state().offscreen);

        // Another face's chart: the old items are gone, the new ones follow it.
        select(MONO);
        QVERIFY(!a->isValid());
        QCOMPARE(list->indexOfChild(a), -1);
        QCOMPARE(list->childCount(), int(chart_items(*chart).size()));
        QVERIFY(list->child(1)->isValid());
        QVERIFY(list->child(1) != a);
    }

    // Feature toggles are check boxes named by their feature; a click and the accessible
    // toggle both change the check and the specimen. Axis sliders speak in axis units.
    void feature_check_boxes_and_axis_sliders() {
        select(SANS);
        QCheckBox* kern = detail().tools()->feature_toggle("kern");
        QVERIFY(kern);
        QAccessibleInterface* box = iface(kern);
        QCOMPARE(box->role(), QAccessible::CheckBox);
        QCOMPARE(name_of(box), QStringLiteral("Kerning"));
        QVERIFY(box->state().checkable);
        QVERIFY(box->state().checked);
        QTest::mouseClick(kern, Qt::LeftButton);
        QVERIFY(!box->state().checked);
        QCOMPARE(detail().specimen()->style().features.size(), std::size_t(1));
        QVERIFY(box->actionInterface());
        box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(box->state().checked);
        QVERIFY(detail().specimen()->style().features.empty());

        select("Quirelle Flex");
        QSlider* wght = detail().tools()->axis_slider("wght");
        QVERIFY(wght);
        QAccessibleInterface* slider = iface(wght);
        QCOMPARE(slider->role(), QAccessible::Slider);
        QCOMPARE(name_of(slider), QStringLiteral("Weight axis"));
        QAccessibleValueInterface* value = slider->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), 400.0);
        QCOMPARE(value->minimumValue().toDouble(), 100.0);
        QCOMPARE(value->maximumValue().toDouble(), 900.0);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("400"));
        value->setCurrentValue(700.0);
        QCOMPARE(*detail().tools()->axis_value("wght"), 700.0);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("700"));
    }

    // The star button says whether the family is a favourite.
    void star_says_whether_the_family_is_a_favourite() {
        select(SANS);
        QAccessibleInterface* star = iface(detail().star_button());
        QCOMPARE(name_of(star), QStringLiteral("Not a favourite"));
        QTest::mouseClick(detail().star_button(), Qt::LeftButton);
        QCOMPARE(name_of(star), QStringLiteral("Favourite"));
        w->session().selection().select(std::nullopt);
        QCOMPARE(name_of(star), QStringLiteral("Not a favourite"));
    }

    // Chips say whether they are selected; choosing one through its accessible action
    // selects it as a click does.
    void chips_say_which_is_selected() {
        auto chips = [this] {
            std::map<QString, QPushButton*> out;
            for (auto* b : w->sidebar().category_chips()->findChildren<QPushButton*>())
                if (b->property("chip").isValid()) out[b->property("chip").toString()] = b;
            return out;
        };
        auto selected = [&](QPushButton* chip) {
            QAccessibleInterface* i = iface(chip);
            return i->state().checkable && i->state().checked;
        };
        auto before = chips();
        QVERIFY(before.size() > 2);
        int on = 0;
        for (const auto& [key, chip] : before) {
            QVERIFY(iface(chip)->state().checkable);
            QCOMPARE(selected(chip), chip->property("selected").toBool());
            QCOMPARE(name_of(iface(chip)), chip->text());
            on += selected(chip);
        }
        QCOMPARE(on, 1);
        QVERIFY(!selected(before.at("serif")));
        iface(before.at("serif"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(QTest::qWaitFor([&] { return chips().at("serif") != before.at("serif"); }));
        const auto after = chips();
        QVERIFY(selected(after.at("serif")));
        for (const auto& [key, chip] : after)
            if (key != QStringLiteral("serif")) QVERIFY(!selected(chip));

        // The sort buttons are chips too.
        int sorted = 0;
        for (auto* b : w->list().sort_row()->findChildren<QPushButton*>())
            sorted += selected(b);
        QCOMPARE(sorted, 1);
    }

    // The compare view is a list with one item per pin, named by family and face; the
    // pin's specimen inside it reads as the phrase.
    void compare_view_lists_the_pins() {
        for (const auto& name : {SANS, SERIF}) {
            select(name);
            w->session().pin_board().toggle_pin(name);
        }
        QTest::mouseClick(w->list().compare_button(), Qt::LeftButton);
        QVERIFY(w->comparing());
        auto& cv = w->compare();
        QCOMPARE(cv.row_count(), 2);
        QAccessibleInterface* list = nullptr;
        for (int i = 0; i < cv.row_count(); ++i) {
            const app::Pin& pin = w->session().pin_board().pins()[i];
            const QString face = QString::fromStdString(pin.family + " " + pin.face);
            QAccessibleInterface* specimen = iface(cv.specimen(i));
            QCOMPARE(whole_text(specimen), cv.specimen(i)->text());
            QCOMPARE(name_of(specimen),
                     QStringLiteral("%1, %2 pt").arg(face).arg(specimen_points()));
            // Up from the specimen: the pin's item, then the list of pins.
            QAccessibleInterface* item = specimen->parent();
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(name_of(item), face);
            QVERIFY(item->indexOfChild(specimen) >= 0);
            list = item->parent();
            QCOMPARE(list->role(), QAccessible::List);
            QCOMPARE(list->indexOfChild(item), i);
            QCOMPARE(name_of(iface(cv.remove_button(i))),
                     QStringLiteral("Unpin ") + QString::fromStdString(pin.family));
        }
        QCOMPARE(list->childCount(), 2);
        QCOMPARE(name_of(list), QStringLiteral("Pinned families"));
        QTest::mouseClick(cv.remove_button(0), Qt::LeftButton);
        QCOMPARE(list->childCount(), 1);
    }
};

QUIRELLE_APP_TEST_MAIN(AccessibleDetailTest)
#include "accessible_detail_test.moc"
