// Draws the program's logo and icons at build time, so no binary art lives in the sources.
// Usage: quirelle-make-assets <assets folder> [<icon theme folder>]
// The icon theme folder (a hicolor tree) gets the icon at the usual sizes and as SVG.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

// Every icon is computed as one set of shapes and then rendered in two ways: painted into a
// bitmap, or written out as SVG markup. The geometry, fill colours and paint order must therefore
// stay the same in both renderers. The header wordmark is separate and uses fixed pixel positions.
// The save functions print their own error and return false, and main folds the results into the
// exit code, so one failed picture does not stop the rest.
const QColor kBlue("#0a7a90");
const QColor kDeep("#12243a");
const QColor kOrange("#f08306");
const QColor kPink("#ec7ea9");
const QColor kYellow("#ebb108");

// The icon's shapes at a given size, shared by the bitmaps and the scalable picture.
struct IconShapes {
    QRectF ground;
    qreal ground_radius;
    struct Bar {
        QRectF rect;
        QColor color;
    };
    std::vector<Bar> bars;
    QPainterPath letters;
};

// Every measure is a fraction of s, so the picture keeps its proportions at any size. With s = 256
// the ground starts at 10.24 and is 235.52 wide, with corners of 51.2.
IconShapes icon_shapes(qreal s) {
    IconShapes shapes;
    shapes.ground = QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    shapes.ground_radius = s * 0.2;
    // A lower-case "a" over three coloured bars: sample text over a list of fonts.
    const qreal bar_h = s * 0.07;
    const QColor bars[] = {kOrange, kYellow, kPink};
    // Bars start at 0.62, 0.72 and 0.82 of the height and are 0.6, 0.46 and 0.32 wide. A height of
    // 0.07 leaves a gap of 0.03 between them, and the last one ends at 0.89, inside the ground's
    // lower edge at 0.96.
    for (int i = 0; i < 3; ++i)
        shapes.bars.push_back({QRectF(s * 0.2, s * (0.62 + i * 0.1), s * (0.6 - i * 0.14), bar_h),
                               bars[i]});
    QFont f("DejaVu Serif");
    f.setPixelSize(int(s * 0.5));
    f.setBold(true);
    shapes.letters.addText(0, 0, f, "Aa");
    // The text was added with its baseline at the origin, so its box depends on the font.
    // Measuring the outline and moving its centre to (0.5 s, 0.36 s) keeps it centred above the
    // bars whatever font is found.
    const QRectF r = shapes.letters.boundingRect();
    shapes.letters.translate(s / 2 - r.center().x(), s * 0.36 - r.center().y());
    return shapes;
}

QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill the corners outside the rounded
    // ground would show garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const IconShapes shapes = icon_shapes(s);
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(shapes.ground, shapes.ground_radius, shapes.ground_radius);
    for (const auto& bar : shapes.bars) {
        p.setBrush(bar.color);
        // Half the height as radius gives the bars fully round ends.
        const qreal radius = bar.rect.height() / 2;
        p.drawRoundedRect(bar.rect, radius, radius);
    }
    p.setBrush(Qt::white);
    p.drawPath(shapes.letters);
    return img;
}

// Fixed notation with two decimals and a point in every locale, as SVG needs: 10.24 gives "10.24".
QString num(qreal v) {
    return QString::number(v, 'f', 2);
}

QString svg_path_data(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // A cubic curve takes three consecutive elements: e is the first control point,
            // followed by the second control point and the end point.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(end.x), num(end.y));
            // With the loop's own increment this steps over all three elements of the curve.
            i += 2;
        }
    }
    return d;
}

// The same icon as a scalable picture; the letters go in as outlines, so it does not
// depend on the fonts of the machine that shows it.
QByteArray icon_svg() {
    const qreal s = 256;
    const IconShapes shapes = icon_shapes(s);
    QString svg;
    // The gradient runs in user space from corner to corner of the whole picture, as in icon(),
    // not across the ground's own box. %1 is filled in at each place it occurs.
    svg += QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\">\n"
               "<defs><linearGradient id=\"ground\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
               "y1=\"0\" x2=\"%1\" y2=\"%1\"><stop offset=\"0\" stop-color=\"%2\"/>"
               "<stop offset=\"1\" stop-color=\"%3\"/></linearGradient></defs>\n")
               .arg(QString::number(int(s)), kBlue.name(), kDeep.name());
    // Appends to svg, so the order of calls is the stacking order. For s = 256 the first bar
    // becomes x 51.20, y 158.72, width 153.60, height 17.92, rx 8.96.
    const auto rect = [&](const QRectF& r, qreal radius, const QString& fill) {
        svg += QStringLiteral(
                   "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
                   .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()), num(radius), fill);
    };
    rect(shapes.ground, shapes.ground_radius, QStringLiteral("url(#ground)"));
    for (const auto& bar : shapes.bars) rect(bar.rect, bar.rect.height() / 2, bar.color.name());
    // The path's own fill rule is passed on so that the holes in the letters come out as the
    // painter draws them.
    svg += QStringLiteral("<path fill=\"#ffffff\" fill-rule=\"%1\" d=\"%2\"/>\n</svg>\n")
               .arg(shapes.letters.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                                  : QStringLiteral("nonzero"),
                    svg_path_data(shapes.letters));
    return svg.toUtf8();
}

QImage header_logo() {
    // The wordmark, letter-spaced, on a transparent ground so it sits on either theme.
    const int w = 168, h = 30;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    // The circles span x 1 to 17 and 10 to 26, so the pink one covers 7 pixels of the orange one's
    // width. Both are centred on y = 15, half the height.
    p.drawEllipse(QRectF(1, 7, 16, 16));
    p.setBrush(kPink);
    p.drawEllipse(QRectF(10, 7, 16, 16));
    QFont f("DejaVu Sans");
    f.setPixelSize(17);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3.5);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off for the circles; without this line the
    // wordmark would not appear.
    p.setPen(kPink);
    p.drawText(QRectF(34, 0, w - 34, h), Qt::AlignVCenter | Qt::AlignLeft, "TAMSREL");
    return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
    QImageWriter w(path, format);
    if (w.write(img)) return true;
    std::fprintf(stderr, "make-assets: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(w.errorString()));
    return false;
}

bool save_svg(const QByteArray& svg, const QString& path) {
    QFile f(path);
    // Truncate drops the rest of a longer older file, and comparing the byte count catches a short
    // write.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(svg) == svg.size()) return true;
    std::fprintf(stderr, "make-assets: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(f.errorString()));
    return false;
}

bool save_theme_icons(const QDir& theme) {
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        // "&& ok" comes last so that later sizes are still attempted after a failure; a folder
        // that cannot be made skips only its own icon.
        ok = theme.mkpath(dir) && save(icon(size), theme.filePath(dir + "/quirelle.png"), "png") && ok;
    }
    ok = theme.mkpath("scalable/apps") &&
         save_svg(icon_svg(), theme.filePath("scalable/apps/quirelle.svg")) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object picks its platform plugin; it lets the build run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, because Qt removes the options it recognises from
    // argc and argv.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: quirelle-make-assets <assets folder> [<icon theme folder>]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    bool ok = save(icon(256), out.filePath("tamsrel-icon.png"), "png");
    ok = save(header_logo(), out.filePath("tamsrel-logo-header.png"), "png") && ok;
    // The .ico carries the 64-pixel icon when the toolkit's icon plugin can write one; the
    // program treats the file as optional.
    if (QImageWriter::supportedImageFormats().contains("ico"))
        ok = save(icon(64), out.filePath("tamsrel.ico"), "ico") && ok;
    if (argc == 3) ok = save_theme_icons(QDir(QString::fromLocal8Bit(argv[2]))) && ok;
    return ok ? 0 : 1;
}
