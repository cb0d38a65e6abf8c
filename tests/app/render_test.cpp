// Drawing from a face of a font file: real fonts into a QImage on the offscreen platform.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <chrono>
#include <cstdio>

#include "face_cache.h"
#include "text_render.h"

using namespace quirelle::render;

namespace {

const QString FIXTURES = QStringLiteral(QUIRELLE_FIXTURE_FONTS);
const std::string DEJAVU = QUIRELLE_DEJAVU_DIR "/DejaVuSans.ttf";
const std::string NOTO = QUIRELLE_NOTO_DIR;

std::string fixture(const char* name) {
    return (FIXTURES + "/" + name).toStdString();
}

QImage blank(int w = 400, int h = 120) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Pixels that are not the white background, within a rectangle.
int ink(const QImage& image, QRect r = {}) {
    if (r.isNull()) r = image.rect();
    r &= image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

// Clearly coloured pixels (neither grey nor black).
int coloured(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int hi = std::max({c.red(), c.green(), c.blue()});
            const int lo = std::min({c.red(), c.green(), c.blue()});
            if (hi - lo > 80) ++n;
        }
    return n;
}

TextStyle sized(qreal pixel_size, QColor colour = Qt::black) {
    TextStyle style;
    style.pixel_size = pixel_size;
    style.colour = colour;
    return style;
}

struct Drawn {
    QImage image;
    DrawResult result;
};

Drawn draw_into(FaceCache& cache, const FaceKey& key, const QString& text, TextStyle style,
                qreal width = 380, QPointF baseline = {10, 80}) {
    Drawn d{blank(), {}};
    QPainter p(&d.image);
    d.result = draw_line(p, cache, key, baseline, width, text, style);
    return d;
}

// Everything written to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_.open();
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        QFile f(file_.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

int font_matches = 0;

// What a face of a single-face file holds in the cache: its own bytes and its file's.
std::size_t held(const std::shared_ptr<const Face>& face) {
    return face->cost() + face->data_bytes();
}

std::size_t file_size(const std::string& path) {
    return static_cast<std::size_t>(QFileInfo(QString::fromStdString(path)).size());
}

// Puts a copy of `from` at `to` the way an install replaces a file: through a new name.
bool replace_file(const QString& from, const QString& to) {
    const QString next = to + QStringLiteral(".next");
    QFile::remove(next);
    return QFile::copy(from, next) && QFile::remove(to) && QFile::rename(next, to);
}

}  // namespace

#ifndef _WIN32
// fontconfig's matcher, counted: drawing a face from its file must not ask fontconfig for
// anything (at 20,000 installed fonts one match costs milliseconds). Qt calls this symbol
// through the dynamic linker, so the executable's definition comes first.
extern "C" void* FcFontMatch(void* config, void* pattern, void* result) {
    ++font_matches;
    using Fn = void* (*)(void*, void*, void*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "FcFontMatch"));
    return next ? next(config, pattern, result) : nullptr;
}
#endif

Q_DECLARE_METATYPE(quirelle::render::Feature)

class RenderTest : public QObject {
    Q_OBJECT

private slots:
    // Ink lands on the line: above the baseline mostly, from the pen start, not past the width.
    void inkOnTheLine_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << QString::fromStdString(DEJAVU) << "Sphinx of black quartz";
        QTest::newRow("arabic") << QString::fromStdString(NOTO + "/NotoSansArabic-Regular.ttf")
                                << QString::fromUtf8("مرحبا بالعالم");
        QTest::newRow("devanagari")
            << QString::fromStdString(NOTO + "/NotoSansDevanagari-Regular.ttf")
            << QString::fromUtf8("नमस्ते दुनिया");
        QTest::newRow("thai") << QString::fromStdString(NOTO + "/NotoSansThai-Regular.ttf")
                              << QString::fromUtf8("สวัสดีชาวโลก");
    }
    void inkOnTheLine() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        FaceCache cache;
        const Drawn d = draw_into(cache, {path.toStdString(), 0}, text, sized(30));
        QVERIFY(d.result.loaded);
        QCOMPARE(d.result.missing, 0);
        QVERIFY(d.result.advance > 30);
        const int all = ink(d.image);
        QVERIFY2(all > 300, qPrintable(QString::number(all)));
        // Within the line's box from the pen start to the advance, ascent over descent.
        const QRect line(10, 80 - int(d.result.ascent) - 2, int(d.result.advance) + 4,
                         int(d.result.ascent + d.result.descent) + 4);
        QCOMPARE(ink(d.image, line), all);
    }

    void noFontconfigPerFace() {
        const std::pair<std::string, QString> lines[] = {
            {DEJAVU, "Quartz"},
            {QUIRELLE_DEJAVU_DIR "/DejaVuSerif.ttf", "Quartz"},
            {NOTO + "/NotoSansArabic-Regular.ttf", QString::fromUtf8("مرحبا")}};
        FaceCache cache;
        const int before = font_matches;
        for (const auto& [path, text] : lines)
            QVERIFY(draw_into(cache, {path, 0}, text, sized(20)).result.drawn > 0);
        QCOMPARE(font_matches - before, 0);
    }

    // Device pixel ratio and painter transforms: the same line, twice the size in pixels.
    void scaledDevices_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("painter_scale");
        QTest::newRow("device pixel ratio 2") << 2.0 << 1.0;
        QTest::newRow("painter scaled 2") << 1.0 << 2.0;
    }
    void scaledDevices() {
        QFETCH(qreal, dpr);
        QFETCH(qreal, painter_scale);
        FaceCache cache;
        const Drawn plain = draw_into(cache, {DEJAVU, 0}, "Hamburg", sized(20), 180, {10, 40});
        QImage image = blank(800, 240);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.scale(painter_scale, painter_scale);
        draw_line(p, cache, {DEJAVU, 0}, {10, 40}, 180, u"Hamburg", sized(20));
        p.end();
        const int one = ink(plain.image), two = ink(image);
        QVERIFY2(two > 3 * one && two < 5 * one, qPrintable(QString("%1 %2").arg(one).arg(two)));
        QCOMPARE(ink(image, {0, 0, 800, 40}), 0);     // nothing above the ascent
        QCOMPARE(ink(image, {400, 0, 400, 240}), 0);  // nor past the width, doubled
        QVERIFY(ink(image, {20, 40, 360, 40}) > one);
    }

    void clippedToTheWidth() {
        FaceCache cache;
        const Drawn d = draw_into(cache, {DEJAVU, 0}, "WWWWWWWWWWWWWWWWWWWW", sized(30), 100);
        QVERIFY(d.result.advance > 300);
        QVERIFY(ink(d.image, {10, 0, 100, 120}) > 500);
        QCOMPARE(ink(d.image, {110, 0, 290, 120}), 0);
    }

    void penColour() {
        FaceCache cache;
        const Drawn d =
            draw_into(cache, {DEJAVU, 0}, "Hamburgefonstiv", sized(40, QColor(200, 0, 0)));
        // Solid stems come out in the pen colour.
        int red = 0;
        for (int y = 0; y < d.image.height(); ++y)
            for (int x = 0; x < d.image.width(); ++x)
                if (d.image.pixel(x, y) == qRgb(200, 0, 0)) ++red;
        QVERIFY2(red > 100, qPrintable(QString::number(red)));
    }

    // Joined forms: the glyphs of a word differ from each letter shaped alone, and they come
    // out in visual order (right to left: the last letter's glyph first).
    void arabicJoins() {
        FaceCache cache;
        auto face = cache.face({NOTO + "/NotoSansArabic-Regular.ttf", 0});
        QVERIFY(face);
        const QString word = QString::fromUtf8("بيت");
        const ShapedLine joined = shape(face.get(), word, sized(30));
        QCOMPARE(joined.glyphs.size(), std::size_t(3));
        for (int i = 0; i < 3; ++i) {
            const ShapedLine alone = shape(face.get(), word.mid(i, 1), sized(30));
            QCOMPARE(alone.glyphs.size(), std::size_t(1));
            const std::size_t visual = 2 - i;
            QCOMPARE(joined.clusters[visual], std::uint32_t(i));
            QVERIFY2(joined.glyphs[visual] != alone.glyphs[0], qPrintable(QString::number(i)));
        }
        const ShapedLine utf8 = shape_utf8(face.get(), "بيت", sized(30));
        QCOMPARE(utf8.glyphs, joined.glyphs);
    }

    // Characters the face lacks draw nothing and take nothing from another font.
    void lackingGlyphsDrawWhatIsThere() {
        FaceCache cache;
        const Drawn mixed = draw_into(cache, {DEJAVU, 0}, QString::fromUtf8("A漢字B"), sized(30));
        QCOMPARE(mixed.result.missing, 2);
        QCOMPARE(mixed.result.drawn, 2);
        const Drawn none = draw_into(cache, {DEJAVU, 0}, QString::fromUtf8("漢字"), sized(30));
        QVERIFY(none.result.loaded);
        QCOMPARE(ink(none.image), 0);
    }

    // Colour bitmaps (CBDT) in colour, at the strike's size and scaled either way.
    void emojiInColour_data() {
        QTest::addColumn<qreal>("pixel_size");
        QTest::newRow("small") << qreal(20);
        QTest::newRow("list") << qreal(40);
        QTest::newRow("strike") << qreal(109);
    }
    void emojiInColour() {
        QFETCH(qreal, pixel_size);
        FaceCache cache;
        const Drawn d = draw_into(cache, {NOTO + "/NotoColorEmoji.ttf", 0}, QString::fromUtf8("😀🌍"),
                                  sized(pixel_size), 380, {10, 115});
        QVERIFY(d.result.loaded);
        QCOMPARE(d.result.drawn, 2);
        const int c = coloured(d.image);
        QVERIFY2(c > pixel_size * pixel_size / 2, qPrintable(QString::number(c)));
    }

    // Faces that cannot be loaded: nothing drawn, no crash, one line on stderr however often
    // they are asked for.
    void badFaces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::newRow("not a font") << FIXTURES + "/not-a-font.ttf" << 0;
        QTest::newRow("truncated") << FIXTURES + "/truncated.ttf" << 0;
        QTest::newRow("missing file") << FIXTURES + "/no-such-file.ttf" << 0;
        QTest::newRow("index past the collection") << FIXTURES + "/quirelle-trio.ttc" << 3;
        QTest::newRow("negative index") << QString::fromStdString(DEJAVU) << -1;
    }
    void badFaces() {
        QFETCH(QString, path);
        QFETCH(int, index);
        FaceCache cache;
        const FaceKey key{path.toStdString(), index};
        StderrCapture err;
        for (int i = 0; i < 3; ++i) {
            const Drawn d = draw_into(cache, key, "Hamburgefonstiv", sized(30));
            QVERIFY(!d.result.loaded);
            QCOMPARE(ink(d.image), 0);
        }
        QVERIFY(cache.failed(key));
        QCOMPARE(cache.face_count(), std::size_t(0));
        const QString log = err.text();
        QCOMPARE(log.count(QStringLiteral("quirelle: cannot draw from")), 1);
        QVERIFY(log.contains(path));
    }

    // A failed face is not read again while its file stays as it was; once the file changes
    // (or is forgotten) it is read again, and draws.
    void failedFaceIsRetriedOnlyWhenItsFileChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath("late.ttf");
        const FaceKey key{path.toStdString(), 0};
        QVERIFY(QFile::copy(FIXTURES + "/not-a-font.ttf", path));
        FaceCache cache;
        cache.set_recheck_interval(std::chrono::milliseconds(0));
        {
            StderrCapture err;
            for (int i = 0; i < 3; ++i) QVERIFY(!cache.face(key));
            QCOMPARE(err.text().count(QStringLiteral("quirelle: cannot draw from")), 1);
        }
        QVERIFY(replace_file(QString::fromStdString(DEJAVU), path));
        QVERIFY(cache.face(key));
        QVERIFY(!cache.failed(key));

        // A file that is not there yet: failed until it appears.
        const FaceKey later{dir.filePath("later.ttf").toStdString(), 0};
        {
            StderrCapture err;
            QVERIFY(!cache.face(later));
        }
        QVERIFY(QFile::copy(QString::fromStdString(DEJAVU), dir.filePath("later.ttf")));
        QVERIFY(cache.face(later));

        // Forgotten failures are tried again at once, whatever the recheck interval.
        const FaceKey broken{dir.filePath("broken.ttf").toStdString(), 0};
        QVERIFY(QFile::copy(FIXTURES + "/truncated.ttf", dir.filePath("broken.ttf")));
        cache.set_recheck_interval(std::chrono::hours(1));
        {
            StderrCapture err;
            QVERIFY(!cache.face(broken));
        }
        QVERIFY(replace_file(QString::fromStdString(DEJAVU), dir.filePath("broken.ttf")));
        QVERIFY(!cache.face(broken));  // not looked at again within the interval
        cache.forget({broken.path});
        QVERIFY(!cache.failed(broken));
        QVERIFY(cache.face(broken));
    }

    // A file replaced at the same path (an install's Replace) draws its new glyphs: found by
    // the recheck of its stamp, or at once when forgotten.
    void replacedFileDrawsItsNewGlyphs_data() {
        QTest::addColumn<bool>("forget");
        QTest::newRow("stamp rechecked") << false;
        QTest::newRow("forgotten") << true;
    }
    void replacedFileDrawsItsNewGlyphs() {
        QFETCH(bool, forget);
        QTemporaryDir dir;
        const QString path = dir.filePath("face.ttf");
        const FaceKey key{path.toStdString(), 0};
        QVERIFY(QFile::copy(QString::fromStdString(DEJAVU), path));
        FaceCache cache;
        cache.set_recheck_interval(forget ? std::chrono::milliseconds(std::chrono::hours(1))
                                          : std::chrono::milliseconds(0));
        const Drawn sans = draw_into(cache, key, "iiiiiiii", sized(30));
        QVERIFY(sans.result.loaded);
        const std::shared_ptr<const Face> old_face = cache.face(key);

        QVERIFY(replace_file(QStringLiteral(QUIRELLE_DEJAVU_DIR "/DejaVuSansMono.ttf"), path));
        if (forget) cache.forget({key.path, "/not/cached.ttf"});
        const Drawn mono = draw_into(cache, key, "iiiiiiii", sized(30));
        QVERIFY(mono.result.loaded);
        QVERIFY2(mono.result.advance > sans.result.advance * 1.5,
                 qPrintable(QString("%1 %2").arg(mono.result.advance).arg(sans.result.advance)));
        QVERIFY(cache.face(key) != old_face);
        QCOMPARE(cache.face_count(), std::size_t(1));
        QCOMPARE(cache.bytes_in_use(), held(cache.face(key)));
        // Whoever still holds the old face draws with it as before.
        QImage image = blank();
        QPainter p(&image);
        draw(p, *old_face, shape(old_face.get(), u"iiii", sized(30)), {10, 80}, 380, sized(30));
        p.end();
        QVERIFY(ink(image) > 50);
    }

    // Bounded by bytes, least recently used first, and a face in use outlives its eviction.
    void cacheBudgetAndLru() {
        const FaceKey a{QUIRELLE_DEJAVU_DIR "/DejaVuSerif.ttf", 0};
        const FaceKey b{QUIRELLE_DEJAVU_DIR "/DejaVuSansMono.ttf", 0};
        const FaceKey c{QUIRELLE_DEJAVU_DIR "/DejaVuSans-Bold.ttf", 0};
        std::size_t cost_a, cost_b, cost_c;
        {
            FaceCache sizing;
            cost_a = held(sizing.face(a));
            cost_b = held(sizing.face(b));
            cost_c = held(sizing.face(c));
            QCOMPARE(sizing.bytes_in_use(), cost_a + cost_b + cost_c);
        }
        QVERIFY(cost_a > 300000 && cost_b > 300000 && cost_c > 600000);

        FaceCache cache(cost_a + cost_b + cost_c - 1);
        QVERIFY(cache.face(a));
        const std::shared_ptr<const Face> held_b = cache.face(b);
        QVERIFY(cache.face(a));  // a is now more recent than b
        QVERIFY(cache.face(c));
        QVERIFY(cache.bytes_in_use() <= cache.budget());
        QVERIFY(cache.contains(a));
        QVERIFY(!cache.contains(b));
        QVERIFY(cache.contains(c));
        QCOMPARE(cache.bytes_in_use(), cost_a + cost_c);

        // The evicted face still draws for whoever holds it.
        QImage image = blank();
        QPainter p(&image);
        const TextStyle style = sized(30);
        draw(p, *held_b, shape(held_b.get(), u"Mono", style), {10, 80}, 380, style);
        p.end();
        QVERIFY(ink(image) > 100);

        // A smaller budget trims at once; the most recent face stays even when it alone is
        // over the budget.
        cache.set_budget(cost_c);
        QVERIFY(!cache.contains(a));
        QVERIFY(cache.contains(c));
        cache.set_budget(1);
        QCOMPARE(cache.face_count(), std::size_t(1));
        QVERIFY(cache.face(a));
        QCOMPARE(cache.face_count(), std::size_t(1));
        QVERIFY(cache.contains(a));
    }

    // Rendered glyphs count against the budget: drawing screens of lines never leaves the
    // cache above it once the next face is asked for.
    void renderedGlyphsCount() {
        const FaceKey a{QUIRELLE_DEJAVU_DIR "/DejaVuSerif.ttf", 0};
        const FaceKey b{QUIRELLE_DEJAVU_DIR "/DejaVuSansMono.ttf", 0};
        FaceCache cache;
        const std::size_t loaded = cache.face(a)->cost();
        draw_into(cache, a, "Sphinx of black quartz, judge my vow", sized(40));
        cache.face(b);
        QVERIFY(cache.face(a)->cost() > loaded + 20 * 40 * 40);
        QCOMPARE(cache.bytes_in_use(), held(cache.face(a)) + held(cache.face(b)));

        FaceCache tight(held(cache.face(a)) + 1);
        draw_into(tight, a, "Sphinx of black quartz, judge my vow", sized(40));
        draw_into(tight, b, "Sphinx", sized(40));
        QVERIFY(tight.face(a));
        QVERIFY(tight.bytes_in_use() <= tight.budget());
        QVERIFY(!tight.contains(b));
    }

    // Decoded colour images count against the budget like rendered glyphs.
    void colourImagesCount() {
        const FaceKey emoji{NOTO + "/NotoColorEmoji.ttf", 0};
        FaceCache cache;
        const std::size_t loaded = cache.face(emoji)->cost();
        draw_into(cache, emoji, QString::fromUtf8("😀🌍🎉"), sized(40));
        // Each PNG decodes to its strike's size (136 by 128), four bytes a pixel.
        const std::size_t images = cache.face(emoji)->cost() - loaded;
        QVERIFY2(images >= 3 * 128 * 128 * 4, qPrintable(QString::number(images)));
        QCOMPARE(cache.bytes_in_use(), held(cache.face(emoji)));
    }

    // The faces of a collection share one reading of the file: its bytes count once, not
    // once per face, so a screen of CJK collections stays within the budget.
    void collectionFacesShareTheFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("faces");
        QTest::newRow("forty faces") << FIXTURES + "/quirelle-many-40.ttc" << 40;
        QTest::newRow("Noto Sans CJK") << QStringLiteral(QUIRELLE_NOTO_CJK_DIR
                                                         "/NotoSansCJK-Regular.ttc")
                                       << 10;
        QTest::newRow("Noto Serif CJK")
            << QStringLiteral(QUIRELLE_NOTO_CJK_DIR "/NotoSerifCJK-Bold.ttc") << 5;
    }
    void collectionFacesShareTheFile() {
        QFETCH(QString, path);
        QFETCH(int, faces);
        FaceCache cache;
        std::size_t own = 0;
        for (int i = 0; i < faces; ++i) {
            const auto face = cache.face({path.toStdString(), i});
            QVERIFY(face);
            QCOMPARE(face->data_bytes(), file_size(path.toStdString()));
            own += face->cost();
        }
        QVERIFY(!cache.face({path.toStdString(), faces}));  // no such face
        QCOMPARE(cache.face_count(), std::size_t(faces));
        QCOMPARE(cache.bytes_in_use(), file_size(path.toStdString()) + own);
        QVERIFY(cache.bytes_in_use() <= cache.budget());
        // Each face still draws from its own tables.
        if (faces == 40) return;
        const Drawn first = draw_into(cache, {path.toStdString(), 0}, QString::fromUtf8("永和"),
                                      sized(40));
        const Drawn last = draw_into(cache, {path.toStdString(), faces - 1},
                                     QString::fromUtf8("永和"), sized(40));
        QCOMPARE(first.result.drawn, 2);
        QCOMPARE(last.result.drawn, 2);
        QVERIFY(ink(first.image) > 200 && ink(last.image) > 200);
    }

    // While a paint lives, no face it asked for is evicted however far it runs over the
    // budget; when it ends the cache is within the budget again.
    void paintKeepsItsFaces() {
        const FaceKey keys[] = {{QUIRELLE_DEJAVU_DIR "/DejaVuSerif.ttf", 0},
                                {QUIRELLE_DEJAVU_DIR "/DejaVuSansMono.ttf", 0},
                                {QUIRELLE_DEJAVU_DIR "/DejaVuSans-Bold.ttf", 0},
                                {DEJAVU, 0}};
        FaceCache cache(1);
        {
            const FaceCache::Paint paint(cache);
            for (const FaceKey& key : keys) draw_into(cache, key, "Quartz", sized(20));
            {
                const FaceCache::Paint nested(cache);
                draw_into(cache, keys[0], "Quartz", sized(20));
            }
            for (const FaceKey& key : keys) QVERIFY(cache.contains(key));
            QCOMPARE(cache.face_count(), std::size_t(4));
        }
        QCOMPARE(cache.face_count(), std::size_t(1));  // the face asked for last stays
        QVERIFY(cache.contains(keys[0]));
        // Outside a paint, each call keeps only the face it returns over the budget.
        draw_into(cache, keys[1], "Quartz", sized(20));
        draw_into(cache, keys[2], "Quartz", sized(20));
        QCOMPARE(cache.face_count(), std::size_t(1));
        QVERIFY(cache.contains(keys[2]));
    }

    // Each face of a collection draws its own glyphs: face 0 a tall bar, face 1 a low slab.
    void collectionIndexPicksTheFace() {
        const std::string pair = fixture("render/ink-bar-and-slab.ttc");
        FaceCache cache;
        const TextStyle style = sized(100);
        const Drawn bar = draw_into(cache, {pair, 0}, "I", style, 380, {10, 110});
        const Drawn slab = draw_into(cache, {pair, 1}, "I", style, 380, {10, 110});
        QVERIFY(bar.result.loaded && slab.result.loaded);
        // Bar: x 30..40, y 40..110. Slab: x 10..60, y 95..110.
        QVERIFY(ink(bar.image, {30, 45, 10, 40}) > 300);
        QCOMPARE(ink(bar.image, {45, 0, 355, 120}), 0);
        QCOMPARE(ink(slab.image, {0, 0, 400, 90}), 0);
        QVERIFY(ink(slab.image, {12, 97, 46, 11}) > 400);
        // The other faces of collections load too (their glyphs are empty).
        QVERIFY(cache.face({fixture("quirelle-trio.ttc"), 2}));
        QVERIFY(cache.face({fixture("quirelle-many-40.ttc"), 39}));
    }

    // Feature settings reach the shaper, default-on features included.
    void features_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Feature>>("features");
        QTest::addColumn<int>("glyphs");
        QTest::addColumn<qreal>("advance");  // at 1000 px = font units
        QTest::newRow("liga on by default") << "fi" << QList<Feature>{} << 1 << 500.0;
        QTest::newRow("liga off") << "fi" << QList<Feature>{{tag("liga"), 0}} << 2 << 1000.0;
        QTest::newRow("liga off in a range")
            << "fifi" << QList<Feature>{{tag("liga"), 0, 2, 4}} << 3 << 1500.0;
        // locl (on by default) turns b into a.alt and moves a by 10, so kern has no pair.
        QTest::newRow("locl on by default") << "ab" << QList<Feature>{} << 2 << 1010.0;
        QTest::newRow("kern on") << "ab" << QList<Feature>{{tag("locl"), 0}} << 2 << 980.0;
        QTest::newRow("kern off") << "ab" << QList<Feature>{{tag("locl"), 0}, {tag("kern"), 0}} << 2
                                  << 1000.0;
        QTest::newRow("smcp on") << "a" << QList<Feature>{{tag("smcp"), 1}} << 1 << 500.0;
    }
    void features() {
        QFETCH(QString, text);
        QFETCH(QList<Feature>, features);
        QFETCH(int, glyphs);
        QFETCH(qreal, advance);
        FaceCache cache;
        auto face = cache.face({fixture("quirelle-swash-features.ttf"), 0});
        QVERIFY(face);
        TextStyle style = sized(1000);
        style.features.assign(features.begin(), features.end());
        const ShapedLine line = shape(face.get(), text, style);
        QCOMPARE(int(line.glyphs.size()), glyphs);
        QCOMPARE(line.advance, advance);
        const ShapedLine plain = shape(face.get(), text, sized(1000));
        if (!features.isEmpty())
            QVERIFY(line.glyphs != plain.glyphs || line.advance != plain.advance);
    }

    // Axis coordinates change the outlines drawn: at wght 900 the bar is four times as wide.
    void variationChangesInk() {
        const FaceKey flex{fixture("render/ink-flex-variable.ttf"), 0};
        FaceCache cache;
        TextStyle style = sized(100);
        const int plain = ink(draw_into(cache, flex, "I", style, 380, {10, 110}).image);
        style.variations = {{tag("wght"), 100}};
        const int thin = ink(draw_into(cache, flex, "I", style, 380, {10, 110}).image);
        style.variations = {{tag("wght"), 900}};
        const Drawn heavy = draw_into(cache, flex, "I", style, 380, {10, 110});
        const int black = ink(heavy.image);
        QVERIFY2(plain > 500, qPrintable(QString::number(plain)));
        QVERIFY2(std::abs(thin - plain) < plain / 10,
                 qPrintable(QString("%1 %2").arg(thin).arg(plain)));
        QVERIFY2(black > 3 * thin, qPrintable(QString("%1 %2").arg(black).arg(thin)));
        // An axis the face lacks changes nothing.
        style.variations = {{tag("wdth"), 50}};
        const int other = ink(draw_into(cache, flex, "I", style, 380, {10, 110}).image);
        QVERIFY(std::abs(other - plain) < plain / 10);
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
