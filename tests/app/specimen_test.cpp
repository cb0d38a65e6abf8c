// The specimen and glyph chart widgets drawing from real font files (Noto Arabic and
// Devanagari, DejaVu, a damaged file): ink where the face has the text, wrapping at the
// width, an empty area for a face that cannot be loaded.

#include <QScrollBar>
#include <QtTest>

#include "app_fixture.h"
#include "glyph_chart.h"
#include "render/face_cache.h"
#include "specimen_view.h"

using namespace quirelle;

namespace {

const std::string NOTO = QUIRELLE_NOTO_DIR;
const std::string DEJAVU = QUIRELLE_DEJAVU_DIR;
const std::string FIXTURES = QUIRELLE_FIXTURE_FONTS;

// Pixels that differ from the background colour.
int ink(const QImage& image) {
    const QRgb bg = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != bg;
    return n;
}

QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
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
