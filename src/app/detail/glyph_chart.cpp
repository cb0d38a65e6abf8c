#include "detail/glyph_chart.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "support/guard.h"
#include "rules/detail_logic.h"
#include "rules/scroll.h"

namespace quirelle::app {

namespace {

constexpr int MARGIN = 10;

}  // namespace

class ChartCanvas : public QWidget {
public:
    ChartCanvas(GlyphChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        guarded("glyph chart", [this] {
            QPainter p(this);
            chart_.paint(p);
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        guarded("glyph chart wheel", [&] { chart_.on_wheel(e); });
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        guarded("glyph chart", [this] { chart_.sync_bar(); });
    }

private:
    GlyphChart& chart_;
};

GlyphChart::GlyphChart(render::FaceCache& cache, QWidget* parent) : QWidget(parent), cache_(cache) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    canvas_ = new ChartCanvas(*this, this);
    bar_ = new QScrollBar(Qt::Vertical, this);
    lay->addWidget(canvas_, 1);
    lay->addWidget(bar_);
    connect(bar_, &QScrollBar::valueChanged, this,
            [this] { guarded("glyph chart scroll", [this] { canvas_->update(); }); });
}

void GlyphChart::changed() {
    // A selection sets face, style, sections and fonts one after another: lay out once,
    // after the last of them, not once per setter.
    laid_out_ = false;
    canvas_->update();
    if (bar_stale_) return;
    bar_stale_ = true;
    QTimer::singleShot(0, this, [this] { guarded("glyph chart", [this] { sync_if_stale(); }); });
}

void GlyphChart::sync_if_stale() {
    if (bar_stale_) sync_bar();
}

void GlyphChart::set_sections(Sections sections) {
    sections_ = std::move(sections);
    changed();
}

void GlyphChart::set_idle_text(const QString& text) {
    idle_ = text;
    changed();
}

void GlyphChart::set_face(std::optional<render::FaceKey> key) {
    face_ = std::move(key);
    changed();
}

void GlyphChart::set_fallback_font(const QFont& font) {
    fallback_ = font;
    if (!face_) changed();
}

void GlyphChart::set_style(const render::TextStyle& style) {
    style_ = style;
    changed();
}

void GlyphChart::set_heading_style(const QFont& font, const QColor& colour) {
    heading_font_ = font;
    heading_colour_ = colour;
    changed();
}

void GlyphChart::set_background(const QColor& colour) {
    background_ = colour;
    canvas_->update();
}

void GlyphChart::scroll_to_top() {
    bar_->setValue(0);
}

QString GlyphChart::plain_text() const {
    if (sections_.empty()) return idle_;
    QString out;
    for (const auto& [title, chars] : sections_) {
        if (!out.isEmpty()) out += QStringLiteral("\n\n");
        out += QString::fromStdString(title).toUpper() + QLatin1Char('\n') +
               QString::fromStdString(chars);
    }
    return out;
}

int GlyphChart::line_step() const {
    const_cast<GlyphChart*>(this)->lay_out();
    return std::max(static_cast<int>(std::ceil(glyph_line_)), 1);
}

void GlyphChart::lay_out() {
    const int width = canvas_->width();
    if (laid_out_ && laid_width_ == width) return;
    laid_out_ = true;
    laid_width_ = width;
    items_.clear();
    const qreal avail = std::max(width - 2 * MARGIN, 1);
    const QFontMetricsF heads(heading_font_);
    qreal top = MARGIN;
    auto heading = [&](const QString& text) {
        Item item;
        item.heading = true;
        item.text = text;
        item.top = top;
        item.baseline = top + heads.ascent();
        top += heads.lineSpacing();
        items_.push_back(std::move(item));
    };

    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF metrics(fallback_);
    qreal ascent = metrics.ascent();
    glyph_line_ = metrics.lineSpacing();
    if (face_) {
        const render::ShapedLine probe = render::shape(face.get(), u" ", style_);
        ascent = face ? probe.ascent : style_.pixel_size * 0.9;
        glyph_line_ = face ? probe.ascent + probe.descent : style_.pixel_size * 1.2;
    }
    glyph_line_ = std::max<qreal>(glyph_line_, 1);
    const qreal gap = face_ ? render::shape(face.get(), u"  ", style_).advance
                            : metrics.horizontalAdvance(QStringLiteral("  "));

    if (sections_.empty()) heading(idle_);
    bool first = true;
    for (const auto& [title, chars] : sections_) {
        if (!first) top += heads.lineSpacing();  // a blank line between sections
        first = false;
        heading(QString::fromStdString(title).toUpper());
        for (const QString& paragraph : QString::fromStdString(chars).split(QLatin1Char('\n'))) {
            // Characters come spaced out: each run between spaces is shaped on its own and
            // a line breaks between runs, never inside one.
            Item line;
            qreal x = 0;
            auto finish = [&] {
                line.top = top;
                line.baseline = top + ascent;
                top += glyph_line_;
                items_.push_back(std::move(line));
                line = Item{};
                x = 0;
            };
            for (const QString& run : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (face_) {
                    const render::ShapedLine shaped = render::shape(face.get(), run, style_);
                    if (x > 0 && x + gap + shaped.advance > avail) finish();
                    if (x > 0) x += gap;
                    for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
                        line.glyphs.glyphs.push_back(shaped.glyphs[i]);
                        line.glyphs.positions.push_back(shaped.positions[i] + QPointF(x, 0));
                    }
                    x += shaped.advance;
                    line.glyphs.advance = x;
                } else {
                    const qreal w = metrics.horizontalAdvance(run);
                    if (x > 0 && x + gap + w > avail) finish();
                    if (x > 0) {
                        x += gap;
                        line.text += QStringLiteral("  ");
                    }
                    line.text += run;
                    x += w;
                }
            }
            finish();
        }
    }
    total_h_ = static_cast<int>(std::ceil(top)) + MARGIN;
}

void GlyphChart::sync_bar() {
    bar_stale_ = false;
    lay_out();
    const int view_h = std::max(canvas_->height(), 1);
    const QSignalBlocker block(bar_);
    bar_->setRange(0, std::max(total_h_ - view_h, 0));
    bar_->setPageStep(view_h);
    bar_->setSingleStep(line_step());
    canvas_->update();
}

void GlyphChart::on_wheel(QWheelEvent* event) {
    sync_if_stale();
    const int lines =
        rules::glyph_wheel_lines(rules::whole_notches(event->angleDelta().y(), wheel_rest_));
    if (lines != 0) bar_->setValue(bar_->value() + lines * line_step());
    event->accept();
}

void GlyphChart::paint(QPainter& p) {
    sync_if_stale();
    lay_out();
    if (background_.isValid()) p.fillRect(canvas_->rect(), background_);
    const int scroll = bar_->value();
    const int view_h = canvas_->height();
    const qreal avail = std::max(canvas_->width() - 2 * MARGIN, 1);
    const render::FaceCache::Paint painting(cache_);
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Item& item : items_) {
        const qreal top = item.top - scroll;
        if (top > view_h) break;
        if (top + std::max<qreal>(glyph_line_, 40) < 0) continue;
        const QPointF at(MARGIN, item.baseline - scroll);
        if (item.heading) {
            p.setFont(heading_font_);
            p.setPen(heading_colour_);
            p.drawText(at, item.text);
        } else if (face_) {
            if (face) render::draw(p, *face, item.glyphs, at, avail, style_);
        } else {
            p.setFont(fallback_);
            p.setPen(style_.colour);
            p.drawText(at, item.text);
        }
    }
}

std::vector<catalog::ChartSection> ChartCache::sections(const std::string& path, int index) {
    const render::FileStamp stamp = path.empty() ? render::FileStamp{} : render::FileStamp::of(path);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->path != path || it->index != index) continue;
        if (it->stamp == stamp) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().sections;
        }
        entries_.erase(it);
        break;
    }
    entries_.push_front(
        {path, index, stamp,
         catalog::glyph_chart(path.empty() ? std::nullopt : std::optional<std::string>(path),
                              index)});
    if (entries_.size() > KEPT) entries_.pop_back();
    return entries_.front().sections;
}

}  // namespace quirelle::app
