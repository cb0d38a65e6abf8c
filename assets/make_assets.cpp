// Draws the program's logo and icons at build time, so no binary art lives in the sources.
// Usage: quirelle-make-assets <output folder>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor kBlue("#0a7a90");
const QColor kDeep("#12243a");
const QColor kOrange("#f08306");
const QColor kPink("#ec7ea9");
const QColor kYellow("#ebb108");

QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);

    // A lower-case "a" over three coloured bars: sample text over a list of fonts.
    const qreal bar_h = s * 0.07;
    const QColor bars[] = {kOrange, kYellow, kPink};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(bars[i]);
        p.drawRoundedRect(QRectF(s * 0.2, s * (0.62 + i * 0.1), s * (0.6 - i * 0.14), bar_h),
                          bar_h / 2, bar_h / 2);
    }
    QFont f("DejaVu Serif");
    f.setPixelSize(int(s * 0.5));
    f.setBold(true);
    QPainterPath path;
    path.addText(0, 0, f, "Aa");
    const QRectF r = path.boundingRect();
    path.translate(s / 2 - r.center().x(), s * 0.36 - r.center().y());
    p.setBrush(Qt::white);
    p.drawPath(path);
    return img;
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
    p.drawEllipse(QRectF(1, 7, 16, 16));
    p.setBrush(kPink);
    p.drawEllipse(QRectF(10, 7, 16, 16));
    QFont f("DejaVu Sans");
    f.setPixelSize(17);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3.5);
    p.setFont(f);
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quirelle-make-assets <output folder>\n");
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
    return ok ? 0 : 1;
}
