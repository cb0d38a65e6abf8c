// The specimen and glyph chart widgets drawing from real font files (Noto Arabic and
// Devanagari, DejaVu, a damaged file): ink where the face has the text, wrapping at the
// width, an empty area for a face that cannot be loaded.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include <algorithm>
#include <chrono>

#include "app_fixture.h"
#include "catalog/face.h"
#include "detail/glyph_chart.h"
#include "render/face_cache.h"
#include "detail/specimen_tools.h"
#include "detail/specimen_view.h"

using namespace quirelle;

namespace {

const std::string NOTO = QUIRELLE_NOTO_DIR;
const std::string DEJAVU = QUIRELLE_DEJAVU_DIR;
const std::string FIXTURES = QUIRELLE_FIXTURE_FONTS;

using quirelle::testing::ink;
using quirelle::testing::shot;

// Summed difference from the background: how much ink, not how far it spreads.
long long weight(const QImage& image) {
    const int bg = qGray(image.pixel(0, 0));
    long long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += std::abs(qGray(image.pixel(x, y)) - bg);
    return n;
}

// Puts a copy of `from` at `to` the way an install replaces a file: through a new name.
bool replace_file(const QString& from, const QString& to) {
    const QString next = to + QStringLiteral(".next");
    QFile::remove(next);
    return QFile::copy(from, next) && QFile::remove(to) && QFile::rename(next, to);
}

// A copy of the file whose GSUB header says version 3.0: its FeatureList is still there for
// a reader that skips the version, but the shaper applies none of it.
QString with_unknown_gsub_version(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = in.readAll();
    auto u16 = [&](int at) { return (uchar(bytes[at]) << 8) | uchar(bytes[at + 1]); };
    auto u32 = [&](int at) { return (quint32(u16(at)) << 16) | quint32(u16(at + 2)); };
    const int tables = u16(4);  // sfnt numTables
    for (int i = 0; i < tables; ++i) {
        const int record = 12 + 16 * i;  // tableTag, checksum, offset, length
        if (bytes.mid(record, 4) != "GSUB") continue;
        const int at = static_cast<int>(u32(record + 8));
        bytes[at] = 0;
        bytes[at + 1] = 3;  // majorVersion
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
        return to;
    }
    return {};
}

// The toggles a tools widget shows, as (tag, text), and its instance picker's items.
std::vector<std::pair<std::string, std::string>> toggles_of(app::SpecimenTools& tools) {
    std::vector<std::pair<std::string, std::string>> out;
    for (QCheckBox* box : tools.features_section()->findChildren<QCheckBox*>())
        if (box != tools.list_switch())
            out.emplace_back(box->toolTip().toStdString(), box->text().toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

QStringList instances_of(app::SpecimenTools& tools) {
    QStringList out;
    for (int i = 0; i < tools.instance_picker()->count(); ++i)
        out << tools.instance_picker()->itemText(i);
    return out;
}

render::TextStyle style_at(qreal px) {
    render::TextStyle s;
    s.pixel_size = px;
    s.colour = Qt::black;
    return s;
}

}  // namespace

class SpecimenTest : public QObject {
    Q_OBJECT

    render::FaceCache cache;
    std::unique_ptr<app::MainWindow> w;

    app::SpecimenTools& tools() { return *w->detail().tools(); }
    QImage specimen_shot() {
        // The specimen's height follows its lines once the layout has run.
        app::SpecimenView* v = w->detail().specimen();
        if (!QTest::qWaitFor([v] { return v->height() == v->heightForWidth(v->width()); }, 2000))
            qWarning("the specimen's height did not settle");
        return shot(*v);
    }
    QImage chart_shot() { return shot(*w->detail().glyph_chart()->canvas()); }
    // The part of the list canvas a family's row covers.
    QImage row_shot(const std::string& family) {
        w->list().scroll_to(0);
        const QImage all = shot(*w->list().canvas());
        for (const auto& r : w->list().layout().rows)
            if (r.kind == rules::RowKind::family && r.label == family)
                return all.copy(0, r.y - w->list().scroll_y(), all.width(), r.height);
        return {};
    }
    void select(const std::string& family) {
        w->session().filters().set_search("");
        w->session().selection().select(family);
        QCOMPARE(w->detail().name_label()->text(), QString::fromStdString(family));
    }

    std::unique_ptr<app::SpecimenView> specimen(const std::string& path, const QString& text,
                                                int width = 360) {
        auto v = std::make_unique<app::SpecimenView>(cache, nullptr);
        v->set_background(Qt::white);
        v->set_face(render::FaceKey{path, 0});
        v->set_style(style_at(37));
        v->set_text(text);
        v->resize(width, v->heightForWidth(width));
        return v;
    }

private slots:
    // The window sees Inter's variable face besides the DejaVu fixtures.
    void initTestCase() {
        QVERIFY(
            QFile::copy(QUIRELLE_INTER_VARIABLE, testing::env().fonts_dir() + "/Inter.var.ttf"));
    }
    void init() {
        testing::env().fresh_data_dir();
        testing::env().mark_setup_complete();
        w = testing::make_window();
        QVERIFY(testing::wait_for_catalog(*w));
    }
    void cleanup() { w.reset(); }

    // Toggling a feature redraws the specimen with it, default ones such as kern included;
    // a face without features shows no feature section.
    void feature_toggles_change_the_specimen() {
        select("DejaVu Sans");
        w->session().filters().set_preview("AVAVA WAVE To Ty");
        QVERIFY(tools().features_section()->isVisible());
        QCheckBox* kern = tools().feature_toggle("kern");
        QVERIFY(kern);
        QCOMPARE(kern->text(), QString("Kerning"));
        QVERIFY(kern->isChecked());
        QVERIFY(!tools().feature_toggle("init"));  // a shaper stage, not a choice
        const QImage kerned = specimen_shot();
        kern->click();
        QVERIFY(!kern->isChecked());
        QCOMPARE(w->detail().specimen()->style().features.size(), std::size_t(1));
        const QImage loose = specimen_shot();
        QVERIFY(loose != kerned);
        kern->click();
        QCOMPARE(specimen_shot(), kerned);

        // Named sets take their names from the face; a face with no features has none.
        tools().set_face(render::FaceKey{FIXTURES + "/quirelle-named-sets.ttf", 0});
        QVERIFY(tools().feature_toggle("ss01"));
        QCOMPARE(tools().feature_toggle("ss01")->text(), QString("Single-storey a"));
        QCOMPARE(tools().feature_toggle("ss02")->text(), QString("Stylistic set 2"));
        tools().set_face(render::FaceKey{FIXTURES + "/quirelle-flex-variable.ttf", 0});
        QVERIFY(!tools().features_section()->isVisible());
        QVERIFY(tools().features().empty());
    }

    // "Use in list" hands the choices to the list, which draws them only for the families
    // whose face has the feature.
    void list_uses_the_feature_choices_where_the_face_has_them() {
        w->session().filters().set_preview("a 1 4 6 9 fi AVAV");
        select("Inter");
        QCheckBox* ss01 = tools().feature_toggle("ss01");
        QVERIFY(ss01);
        QVERIFY(!ss01->isChecked());
        const QImage inter_before = row_shot("Inter");
        const QImage dejavu_before = row_shot("DejaVu Sans");
        QVERIFY(!inter_before.isNull() && !dejavu_before.isNull());
        const QImage specimen_before = specimen_shot();
        ss01->click();
        QVERIFY(specimen_shot() != specimen_before);
        QVERIFY(w->session().filters().list_features().empty());  // not until asked
        QCOMPARE(row_shot("Inter"), inter_before);

        tools().list_switch()->click();
        QCOMPARE(w->session().filters().list_features(),
                 (std::vector<rules::FeatureSetting>{{"ss01", 1}}));
        QVERIFY(row_shot("Inter") != inter_before);
        QCOMPARE(row_shot("DejaVu Sans"), dejavu_before);  // it has no ss01

        // DejaVu Sans lacks the feature: no toggle, and its specimen draws as before.
        select("DejaVu Sans");
        QVERIFY(!tools().feature_toggle("ss01"));
        QVERIFY(w->detail().specimen()->style().features.empty());
        // A default feature turned off reaches the rows that have it.
        tools().feature_toggle("kern")->click();
        QCOMPARE(w->session().filters().list_features(),
                 (std::vector<rules::FeatureSetting>{{"kern", 0}, {"ss01", 1}}));
        select("Inter");
        QVERIFY(row_shot("DejaVu Sans") != dejavu_before);
        tools().list_switch()->click();
        QVERIFY(w->session().filters().list_features().empty());
        select("Inter");  // the selected row is drawn highlighted
        QCOMPARE(row_shot("DejaVu Sans"), dejavu_before);
        QCOMPARE(row_shot("Inter"), inter_before);
    }

    // Axis sliders and named instances move the specimen, the chart and the waterfall;
    // values past an axis's ends are clamped.
    void axes_change_specimen_chart_and_waterfall() {
        select("DejaVu Sans");
        QVERIFY(!tools().axes_section()->isVisible());
        QVERIFY(!tools().set_axis("wght", 700));  // not a variable face
        QVERIFY(w->detail().specimen()->style().variations.empty());

        select("Inter");
        QVERIFY(tools().axes_section()->isVisible());
        QSlider* wght = tools().axis_slider("wght");
        QVERIFY(wght);
        QCOMPARE(*tools().axis_value("wght"), 400.0);
        QCOMPARE(tools().instance_picker()->currentText(), QString("Regular"));
        const QImage regular = specimen_shot();
        const QImage regular_chart = chart_shot();

        wght->setValue(wght->maximum());
        QCOMPARE(*tools().axis_value("wght"), 900.0);
        QCOMPARE(tools().instance_picker()->currentText(), QString("Black"));
        const QImage black = specimen_shot();
        QVERIFY2(weight(black) > weight(regular) * 13 / 10,
                 qPrintable(QString("%1 vs %2").arg(weight(black)).arg(weight(regular))));
        QVERIFY(weight(chart_shot()) > weight(regular_chart));

        // Past the ends: clamped, and drawn as at the end.
        QVERIFY(tools().set_axis("wght", 5000));
        QCOMPARE(*tools().axis_value("wght"), 900.0);
        QCOMPARE(specimen_shot(), black);
        QVERIFY(tools().set_axis("wght", -1e9));
        QCOMPARE(*tools().axis_value("wght"), 100.0);
        QCOMPARE(wght->value(), wght->minimum());
        QVERIFY(!tools().set_axis("wdth", 50));  // Inter has no width axis

        const int thin_italic = tools().instance_picker()->findText("Thin Italic");
        QVERIFY(thin_italic > 0);
        tools().pick_instance(thin_italic);
        QCOMPARE(*tools().axis_value("wght"), 100.0);
        QCOMPARE(*tools().axis_value("slnt"), -10.0);
        const QImage thin_italic_shot = specimen_shot();
        QVERIFY(weight(thin_italic_shot) < weight(regular));

        // The waterfall draws every size with the same coordinates.
        w->detail().waterfall_toggle()->click();
        QCOMPARE(w->detail().specimen()->line_count(), 9);
        const QImage fall_thin = specimen_shot();
        QVERIFY(fall_thin.height() > regular.height());
        tools().pick_instance(0);  // Default, which is Inter's "Regular"
        QCOMPARE(tools().instance_picker()->currentText(), QString("Regular"));
        const QImage fall_regular = specimen_shot();
        if (const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR"); !dir.isEmpty()) {
            tools().set_axis("wght", 760);
            tools().feature_toggle("ss01")->click();
            for (const char* theme : {"light", "dark"}) {
                w->session().settings().set_theme(theme);
                specimen_shot();
                w->right_card()->grab().save(
                    QStringLiteral("%1/axes-waterfall-%2.png").arg(dir, theme));
                w->detail().waterfall_toggle()->click();
                specimen_shot();
                w->right_card()->grab().save(QStringLiteral("%1/axes-%2.png").arg(dir, theme));
                w->detail().waterfall_toggle()->click();
            }
            w->session().settings().set_theme("light");
            tools().feature_toggle("ss01")->click();
            tools().pick_instance(0);
        }
        QVERIFY(weight(fall_regular) > weight(fall_thin));
        w->detail().waterfall_toggle()->click();
        QCOMPARE(specimen_shot(), regular);

        // Another face starts at its own defaults.
        select("DejaVu Sans");
        select("Inter");
        QCOMPARE(*tools().axis_value("wght"), 400.0);
    }

    // The tools list what the renderer's face applies, under the names the reader gives:
    // for sound fonts the same toggles, axes and instances as the reader's own reading.
    void tools_show_the_renderers_lists_by_the_readers_names_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::newRow("named sets") << QString::fromStdString(FIXTURES + "/quirelle-named-sets.ttf")
                                    << 0;
        QTest::newRow("swash features")
            << QString::fromStdString(FIXTURES + "/quirelle-swash-features.ttf") << 0;
        QTest::newRow("flex variable")
            << QString::fromStdString(FIXTURES + "/quirelle-flex-variable.ttf") << 0;
        QTest::newRow("Inter variable") << QStringLiteral(QUIRELLE_INTER_VARIABLE) << 0;
        QTest::newRow("DejaVu Sans") << QString::fromStdString(DEJAVU + "/DejaVuSans.ttf") << 0;
        QTest::newRow("a collection's face")
            << QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") << 3;
        QTest::newRow("not a font") << QString::fromStdString(FIXTURES + "/not-a-font.ttf") << 0;
    }
    void tools_show_the_renderers_lists_by_the_readers_names() {
        QFETCH(QString, path);
        QFETCH(int, index);
        app::SpecimenTools tools(w->session().filters(), w->fonts(), cache, nullptr);
        tools.set_face(render::FaceKey{path.toStdString(), index});
        const catalog::FaceDetails read =
            catalog::face_details(path.toStdString(), static_cast<unsigned>(index));

        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& f : rules::toggleable_features(read.features))
            expected.emplace_back(f.tag, f.label);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(toggles_of(tools), expected);
        QCOMPARE(tools.features_section()->isHidden(), expected.empty());

        QStringList names{QStringLiteral("Default")};
        for (const auto& instance : read.variations.instances)
            names << QString::fromStdString(instance.name);
        QCOMPARE(instances_of(tools), names);
        for (const auto& axis : read.variations.axes) {
            QSlider* slider = tools.axis_slider(axis.tag);
            QCOMPARE(slider != nullptr, !axis.hidden());
            if (!slider) continue;
            QCOMPARE(slider->minimum(), int(std::lround(axis.min * 100)));
            QCOMPARE(slider->maximum(), int(std::lround(axis.max * 100)));
            QCOMPARE(*tools.axis_value(axis.tag), axis.def);
        }
    }

    // A GSUB the shaper does not apply offers no toggles: the reader still finds its
    // FeatureList, but toggling liga or smcp would change nothing drawn.
    void tools_offer_only_features_the_shaper_applies() {
        QTemporaryDir dir;
        const QString path = with_unknown_gsub_version(
            QString::fromStdString(FIXTURES + "/quirelle-swash-features.ttf"),
            dir.filePath("gsub-v3.ttf"));
        QVERIFY(!path.isEmpty());
        const auto read = catalog::face_details(path.toStdString(), 0);
        QVERIFY(std::any_of(read.features.begin(), read.features.end(),
                            [](const catalog::FaceFeature& f) { return f.tag == "smcp"; }));

        app::SpecimenTools tools(w->session().filters(), w->fonts(), cache, nullptr);
        tools.set_face(render::FaceKey{path.toStdString(), 0});
        QVERIFY(!tools.feature_toggle("smcp"));
        QVERIFY(!tools.feature_toggle("ss03"));
        QVERIFY(!tools.feature_toggle("liga"));
        QVERIFY(tools.feature_toggle("kern"));  // GPOS is sound
        QCOMPARE(tools.feature_toggle("kern")->text(), QString("Kerning"));
        // And indeed the shaper ignores smcp there.
        const auto face = cache.face({path.toStdString(), 0});
        QVERIFY(face);
        render::TextStyle smcp = style_at(1000);
        smcp.features = {{render::tag("smcp"), 1}};
        QCOMPARE(render::shape(face.get(), u"a", smcp).glyphs,
                 render::shape(face.get(), u"a", style_at(1000)).glyphs);
    }

    // A file replaced at the same path shows the new file's tools, starting at its defaults.
    void tools_follow_a_replaced_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath("face.ttf");
        QVERIFY(QFile::copy(QString::fromStdString(FIXTURES + "/quirelle-named-sets.ttf"), path));
        render::FaceCache faces;
        faces.set_recheck_interval(std::chrono::milliseconds(0));
        app::SpecimenTools tools(w->session().filters(), w->fonts(), faces, nullptr);
        const render::FaceKey key{path.toStdString(), 0};
        tools.set_face(key);
        QVERIFY(tools.feature_toggle("ss01"));
        QVERIFY(!tools.axis_slider("wght"));

        QVERIFY(replace_file(QString::fromStdString(FIXTURES + "/quirelle-flex-variable.ttf"),
                             path));
        tools.set_face(key);
        QVERIFY(!tools.feature_toggle("ss01"));
        QVERIFY(tools.axis_slider("wght"));
        QCOMPARE(*tools.axis_value("wght"), 400.0);
        QCOMPARE(instances_of(tools), (QStringList{"Default", "Thin", "Black"}));
        // The same file again keeps the coordinates chosen.
        QVERIFY(tools.set_axis("wght", 700));
        tools.set_face(key);
        QCOMPARE(*tools.axis_value("wght"), 700.0);
    }

    // The glyph chart's cache knows a face by its file's identity and keeps only the last
    // few faces.
    void chart_cache_follows_files_and_stays_small() {
        QTemporaryDir dir;
        const QString path = dir.filePath("face.ttf");
        QVERIFY(QFile::copy(QString::fromStdString(FIXTURES + "/quirelle-polyglot.ttf"), path));
        app::ChartCache charts;
        const auto polyglot = charts.sections(path.toStdString(), 0);
        QCOMPARE(polyglot, catalog::glyph_chart(path.toStdString(), 0));
        QVERIFY(replace_file(QString::fromStdString(FIXTURES + "/quirelle-mathlet.ttf"), path));
        const auto mathlet = charts.sections(path.toStdString(), 0);
        QVERIFY(mathlet != polyglot);
        QCOMPARE(mathlet, catalog::glyph_chart(path.toStdString(), 0));
        QCOMPARE(charts.size(), std::size_t(1));

        const std::string many = FIXTURES + "/quirelle-many-40.ttc";
        for (int i = 0; i < 40; ++i) charts.sections(many, i);
        QCOMPARE(charts.size(), app::ChartCache::KEPT);
        QCOMPARE(charts.sections(many, 39), catalog::glyph_chart(many, 39));
    }

    void scripts_draw_ink_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("arabic") << QString::fromStdString(NOTO + "/NotoSansArabic-Regular.ttf")
                                << QString::fromUtf8("مرحبا بالعالم");
        QTest::newRow("devanagari")
            << QString::fromStdString(NOTO + "/NotoSansDevanagari-Regular.ttf")
            << QString::fromUtf8("नमस्ते दुनिया");
        QTest::newRow("latin serif") << QString::fromStdString(DEJAVU + "/DejaVuSerif.ttf")
                                     << QStringLiteral("Sphinx of black quartz");
    }
    void scripts_draw_ink() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        auto v = specimen(path.toStdString(), text);
        QVERIFY(ink(shot(*v)) > 400);
        // The same face without those characters draws nothing for them.
        auto latin = specimen(DEJAVU + "/DejaVuSerif.ttf", text);
        if (!text.startsWith('S')) QVERIFY(ink(shot(*latin)) < ink(shot(*v)) / 2);
    }

    void phrase_wraps_at_the_width() {
        const QString phrase = QStringLiteral("Sphinx of black quartz, judge my vow");
        auto v = specimen(DEJAVU + "/DejaVuSans.ttf", phrase, 900);
        QCOMPARE(v->line_count(), 1);
        const int one = v->heightForWidth(900);
        v->resize(220, v->heightForWidth(220));
        QVERIFY(v->line_count() >= 3);
        QVERIFY(v->heightForWidth(220) >= one + 2 * 37);
        // No line's ink runs past the right margin.
        const QImage img = shot(*v);
        for (int y = 0; y < img.height(); ++y)
            for (int x = img.width() - 12; x < img.width(); ++x)
                QCOMPARE(img.pixel(x, y), img.pixel(0, 0));
        // A word longer than the line stays whole on its own line.
        v->set_text(QStringLiteral("Supercalifragilistic"));
        v->resize(80, v->heightForWidth(80));
        QCOMPARE(v->line_count(), 1);
    }

    void unloadable_face_draws_an_empty_area() {
        for (const std::string& path :
             {FIXTURES + "/not-a-font.ttf", FIXTURES + "/truncated.ttf", std::string("/no/such")}) {
            auto v = specimen(path, QStringLiteral("Quartz"));
            QVERIFY(v->heightForWidth(360) > 20);
            QCOMPARE(ink(shot(*v)), 0);
            app::GlyphChart chart(cache, nullptr);
            chart.set_face(render::FaceKey{path, 0});
            chart.set_style(style_at(20));
            chart.set_sections({{"Alphabet", "A  B  C"}});
            chart.resize(300, 160);
            chart.grab();
            QVERIFY(chart.line_step() >= 1);
        }
    }

    // The chart wraps between characters, never inside a run, and scrolls to its end.
    void chart_wraps_and_scrolls() {
        app::GlyphChart chart(cache, nullptr);
        chart.set_background(Qt::white);
        chart.set_face(render::FaceKey{DEJAVU + "/DejaVuSans.ttf", 0});
        chart.set_style(style_at(20));
        QString many;
        for (char c = 'A'; c <= 'Z'; ++c) many += QString(c) + "  ";
        chart.set_sections({{"Alphabet", many.toStdString()}, {"Numbers", "0  1  2  3"}});
        chart.resize(200, 150);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.plain_text(), "ALPHABET\n" + many + "\n\nNUMBERS\n0  1  2  3");
        QVERIFY(chart.scrollbar()->maximum() > 0);
        QVERIFY(chart.scrollbar()->isVisible());
        const QImage top = shot(*chart.canvas());
        QVERIFY(ink(top) > 200);
        chart.scrollbar()->setValue(chart.scrollbar()->maximum());
        QVERIFY(shot(*chart.canvas()) != top);
    }
};

QUIRELLE_APP_TEST_MAIN(SpecimenTest)
#include "specimen_test.moc"
