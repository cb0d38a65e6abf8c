// Side by side, for a dozen faces of the machine's fonts: each phrase drawn from the face's
// file by the renderer (upper line) and by Qt's own text engine given the same face, font
// merging off (lower line). Writes render-compare.png into the folder given (default /tmp)
// and prints which face Qt resolved, so a difference in face is seen, not guessed.

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "face_cache.h"
#include "text_render.h"

namespace {

// Each entry names one face twice: file and index lead the renderer to it, family and style lead
// Qt to it. The pairs must agree, or the two lines of a row compare different fonts.
struct Sample {
    const char* file;
    // Position within a collection file such as the .ttc below; 0 for a file holding a single
    // face.
    int index;
    const char* family;  // as the toolkit names it
    const char* style;
    const char* text;
};

// One row of the picture per entry, in this order. The image height and the loop both follow the
// array's size, so an entry can be added here alone.
const Sample SAMPLES[] = {
    {"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", 0, "Noto Serif", "Regular",
     "Sphinx of black quartz, judge my vow — ﬁne ﬂour 1234"},
    {"/usr/share/fonts/truetype/noto/NotoSans-CondensedBlack.ttf", 0, "Noto Sans",
     "Condensed Black", "Sphinx of black quartz, judge my vow"},
    {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf", 0, "Noto Naskh Arabic",
     "Regular", "نص حكيم له سر قاطع وذو شأن عظيم"},
    {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", 0, "Noto Sans Devanagari",
     "Regular", "ऋषियों को सताने वाले दुष्ट राक्षसों के राजा"},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, "Noto Sans CJK JP", "Regular",
     "いろはにほへと 色は匂へど 天地玄黄"},
    {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", 0, "Noto Color Emoji", "Regular",
     "😀🎉🦊🌍❤️👍🏽🇫🇷"},
    {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", 0, "Standard Symbols PS",
     "Regular", "abgdpS ∀x∈ℝ: ∑ αβγ ≤ √∞ ∂∇"},
    {"/usr/share/fonts/opentype/urw-base35/D050000L.otf", 0, "D050000L", "Regular",
     "✓✔✗❤➔☎✈ 3456no"},
    {"/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf", 0, "Z003", "Medium Italic",
     "Sphinx of black quartz, judge my vow"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, "DejaVu Sans Mono", "Book",
     "fn main() { let x = 0x1F; } // ->"},
    {"/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", 0, "Noto Sans Thai", "Regular",
     "เป็นมนุษย์สุดประเสริฐเลิศคุณค่า"},
    {"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf", 0, "Noto Sans Hebrew", "Regular",
     "דג סקרן שט בים מאוכזב"},
    {"/usr/share/fonts/opentype/inter/Inter-Bold.otf", 0, "Inter", "Bold",
     "Sphinx of black quartz, judge my vow 1/2 ffi"},
};

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the font database is used. It also removes the options Qt recognises from
    // argc and argv, so argv[1] below is the folder even when one of those came first.
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    // ROW is 110: within a row the label's baseline is at 10, the renderer's at 42 and Qt's at 78,
    // which leaves 32 pixels for descenders before the next row.
    constexpr int PX = 28, WIDTH = 980, ROW = 3 * PX + 26;
    const int count = int(std::size(SAMPLES));
    QImage image(WIDTH, ROW * count + 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    quirelle::render::FaceCache cache;
    quirelle::render::TextStyle style;
    style.pixel_size = PX;
    style.colour = Qt::black;
    QFont label_font(QStringLiteral("DejaVu Sans"));
    label_font.setPixelSize(11);
    for (int i = 0; i < count; ++i) {
        const Sample& s = SAMPLES[i];
        const int top = 10 + i * ROW;
        const QString text = QString::fromUtf8(s.text);
        // The 12 points only satisfy the call; the pixel size set next replaces them, so both
        // engines draw at PX.
        QFont qt = QFontDatabase::font(QString::fromUtf8(s.family), QString::fromUtf8(s.style), 12);
        qt.setPixelSize(PX);
        // With merging on, Qt would fill characters the face lacks from other fonts, hiding the
        // gaps this comparison should show.
        qt.setStyleStrategy(QFont::NoFontMerging);
        // QFontInfo reports the font actually matched, whereas the QFont would only repeat what
        // was requested.
        const QFontInfo info(qt);
        // The previous round left the sample's font and a black pen on the painter, so both are
        // set again for the label.
        p.setFont(label_font);
        p.setPen(Qt::darkGray);
        p.drawText(10, top + 10,
                   QStringLiteral("%1 %2 — Qt resolved: %3 %4")
                       .arg(QString::fromUtf8(s.family), QString::fromUtf8(s.style), info.family(),
                            info.styleName()));
        // The width of 960 keeps a 10 pixel margin on both sides.
        const auto drawn = quirelle::render::draw_line(
            p, cache, {s.file, s.index}, QPointF(10, top + 14 + PX), WIDTH - 20, text, style);
        p.setFont(qt);
        p.setPen(Qt::black);
        // This overload takes the baseline too, 36 pixels under the renderer's, so glyph positions
        // can be compared straight down from the same left edge.
        p.drawText(QPointF(10, top + 14 + 2 * PX + 8), text);
        std::printf("%-22s %-16s loaded=%d drawn=%d missing=%d  Qt: %s %s\n", s.family, s.style,
                    drawn.loaded, drawn.drawn, drawn.missing, qPrintable(info.family()),
                    qPrintable(info.styleName()));
    }
    // The painter would otherwise stay active on the image until main returns; painting has to
    // finish before the save.
    p.end();
    const QString path = out + QStringLiteral("/render-compare.png");
    image.save(path);
    std::printf("%s\n", qPrintable(path));
    // No pass or fail is computed: the picture and the printed lines are judged by eye.
    return 0;
}
