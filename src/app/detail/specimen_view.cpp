#include "detail/specimen_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "support/guard.h"

namespace quirelle::app {

namespace {

// Where a line may break: the line-break opportunities of the text, its end included.
std::vector<qsizetype> break_points(const QString& text) {
    std::vector<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.toStart();
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        out.push_back(at);
    if (out.empty() || out.back() != text.size()) out.push_back(text.size());
    return out;
}

QString trimmed_end(QStringView text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace()) --n;
    return text.left(n).toString();
}

// Greedy word wrap: each line as long as fits `avail` by `measure`, a word wider than the
// whole line alone on its line.
template <class Measure>
std::vector<QString> wrap(const QString& paragraph, qreal avail, Measure measure) {
    std::vector<QString> lines;
    const std::vector<qsizetype> breaks = break_points(paragraph);
    qsizetype start = 0, fit = -1;
    for (std::size_t i = 0; i < breaks.size();) {
        const qsizetype end = breaks[i];
        if (end <= start) {
            ++i;
            continue;
        }
        const QString candidate = trimmed_end(QStringView(paragraph).mid(start, end - start));
        if (measure(candidate) <= avail) {
            fit = end;
            ++i;
            continue;
        }
        const qsizetype cut = fit > start ? fit : end;
        lines.push_back(trimmed_end(QStringView(paragraph).mid(start, cut - start)));
        start = cut;
        fit = -1;
        if (cut == end) ++i;
    }
    if (start < paragraph.size() || lines.empty())
        lines.push_back(trimmed_end(QStringView(paragraph).mid(start)));
    return lines;
}

}  // namespace

SpecimenView::SpecimenView(render::FaceCache& cache, QWidget* parent)
    : QWidget(parent), cache_(cache) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SpecimenView::changed() {
    layout_.width = -1;
    updateGeometry();
    update();
}

void SpecimenView::set_face(std::optional<render::FaceKey> key) {
    face_ = std::move(key);
    changed();
}

void SpecimenView::set_fallback_font(const QFont& font) {
    fallback_ = font;
    if (!face_) changed();
}

void SpecimenView::set_style(const render::TextStyle& style) {
    style_ = style;
    changed();
}

void SpecimenView::set_text(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    changed();
}

void SpecimenView::set_background(const QColor& colour) {
    background_ = colour;
    update();
}

void SpecimenView::set_waterfall(bool on, const std::vector<int>& sizes) {
    waterfall_ = on;
    if (on) sizes_ = sizes;
    changed();
}

void SpecimenView::set_label_style(const QFont& font, const QColor& colour) {
    label_font_ = font;
    label_colour_ = colour;
    changed();
}

void SpecimenView::set_margins(const QMargins& margins) {
    margins_ = margins;
    changed();
}

int SpecimenView::heightForWidth(int width) const {
    return layout_for(width).height;
}

QSize SpecimenView::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize SpecimenView::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : 320)};
}

int SpecimenView::line_count() const {
    return static_cast<int>(layout_for(width()).lines.size());
}

const SpecimenView::Layout& SpecimenView::layout_for(int width) const {
    if (layout_.width == width) return layout_;
    layout_ = Layout{};
    layout_.width = width;
    const int avail = std::max(width - margins_.left() - margins_.right(), 1);
    if (waterfall_)
        lay_out_waterfall(layout_, avail);
    else
        lay_out_wrapped(layout_, avail);
    qreal bottom = margins_.top();
    if (!layout_.lines.empty()) bottom = layout_.lines.back().top + layout_.lines.back().height;
    layout_.height = static_cast<int>(std::ceil(bottom)) + margins_.bottom();
    return layout_;
}

void SpecimenView::lay_out_wrapped(Layout& out, int avail) const {
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF metrics(fallback_);
    qreal top = margins_.top();
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
        std::vector<QString> texts;
        if (face_)
            texts = wrap(paragraph, avail, [&](const QString& t) {
                return render::shape(face.get(), t, style_).advance;
            });
        else
            texts = wrap(paragraph, avail,
                         [&](const QString& t) { return metrics.horizontalAdvance(t); });
        for (QString& t : texts) {
            Line line;
            line.top = top;
            if (face_) {
                line.shaped = render::shape(face.get(), t, style_);
                // A face that could not be loaded keeps a line's room, empty.
                const qreal ascent = face ? line.shaped.ascent : style_.pixel_size * 0.9;
                const qreal descent = face ? line.shaped.descent : style_.pixel_size * 0.3;
                line.baseline = top + ascent;
                line.height = ascent + descent;
            } else {
                line.baseline = top + metrics.ascent();
                line.height = metrics.lineSpacing();
            }
            line.text = std::move(t);
            top += line.height;
            out.lines.push_back(std::move(line));
        }
    }
}

void SpecimenView::lay_out_waterfall(Layout& out, int /*avail*/) const {
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF labels(label_font_);
    const QString phrase = trimmed_end(QStringView(text_).left(text_.indexOf(QLatin1Char('\n'))));
    constexpr qreal GAP = 6;
    qreal top = margins_.top();
    for (const int size : sizes_) {
        Line line;
        line.size = size;
        line.top = top;
        line.text = phrase;
        qreal ascent = 0, descent = 0;
        if (face_) {
            render::TextStyle style = style_;
            style.pixel_size = size;
            line.shaped = render::shape(face.get(), phrase, style);
            ascent = face ? line.shaped.ascent : size * 0.9;
            descent = face ? line.shaped.descent : size * 0.3;
        } else {
            QFont font = fallback_;
            font.setPixelSize(size);
            const QFontMetricsF m(font);
            ascent = m.ascent();
            descent = m.descent();
        }
        ascent = std::max(ascent, labels.ascent());
        descent = std::max(descent, labels.descent());
        line.baseline = top + ascent;
        line.height = ascent + descent + GAP;
        top += line.height;
        out.lines.push_back(std::move(line));
    }
}

void SpecimenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void SpecimenView::paintEvent(QPaintEvent*) {
    guarded("specimen", [this] {
        QPainter p(this);
        if (background_.isValid()) p.fillRect(rect(), background_);
        const Layout& laid = layout_for(width());
        const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
        const int left = margins_.left();
        const int avail = std::max(width() - left - margins_.right(), 1);
        const bool rtl = text_.isRightToLeft();
        qreal label_w = 0;
        if (waterfall_) {
            const QFontMetricsF labels(label_font_);
            for (const int size : sizes_)
                label_w =
                    std::max(label_w, labels.horizontalAdvance(QStringLiteral("%1 px").arg(size)));
            label_w += 10;
        }
        p.setRenderHint(QPainter::TextAntialiasing);
        for (const Line& line : laid.lines) {
            if (line.top > height()) break;
            qreal x = left + label_w;
            const qreal room = avail - label_w;
            if (waterfall_) {
                p.setFont(label_font_);
                p.setPen(label_colour_);
                p.drawText(QPointF(left, line.baseline), QStringLiteral("%1 px").arg(line.size));
            }
            if (face_) {
                if (!face) continue;
                render::TextStyle style = style_;
                if (waterfall_) style.pixel_size = line.size;
                if (rtl && !waterfall_) x = left + std::max<qreal>(0, room - line.shaped.advance);
                render::draw(p, *face, line.shaped, QPointF(x, line.baseline), room, style);
            } else {
                QFont font = fallback_;
                if (waterfall_) font.setPixelSize(static_cast<int>(line.size));
                p.setFont(font);
                p.setPen(style_.colour);
                p.save();
                p.setClipRect(QRectF(x, line.top, room, line.height));
                if (rtl && !waterfall_)
                    x = left +
                        std::max<qreal>(0, room - QFontMetricsF(font).horizontalAdvance(line.text));
                p.drawText(QPointF(x, line.baseline), line.text);
                p.restore();
            }
        }
    });
}

}  // namespace quirelle::app
