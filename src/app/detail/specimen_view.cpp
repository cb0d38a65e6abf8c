/*
 * Shows a sample text in one font face, or in a fallback QFont when no face key is set, either
 * wrapped to the widget's width or repeated unwrapped at several sizes as a waterfall. Setters
 * store their value first and, where line geometry depends on it, call changed(), which drops the
 * cached layout. layout_for rebuilds that layout on demand, and the size hints, painting and
 * accessible interfaces read their lines from it, so they agree on where a line lies. For
 * assistive technology a factory supplies one interface for the widget, which in turn creates a
 * child interface for a waterfall line when asked.
 */
#include "detail/specimen_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // The end is added when the finder did not report it, so the result is never empty: an empty
    // text gives the single break 0.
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
    // With one unit per character and avail 5, "aa bb cc" has breaks 3, 6 and 8. "aa" and "aa bb"
    // fit, so fit becomes 6; "aa bb cc" does not, so "aa bb" is pushed and start moves to 6. Break
    // 8 is then tried again, "cc" fits, and the code after the loop pushes it.
    std::vector<QString> lines;
    const std::vector<qsizetype> breaks = break_points(paragraph);
    qsizetype start = 0, fit = -1;
    for (std::size_t i = 0; i < breaks.size();) {
        const qsizetype end = breaks[i];
        // Skips the lone break 0 of an empty paragraph, which would otherwise be measured as a
        // line.
        if (end <= start) {
            ++i;
            continue;
        }
        // The whole candidate is measured again at each break, not summed word by word, because
        // shaping and kerning can make a run's width differ from the sum of its parts. Trailing
        // white space is left out, so a space at the end never forces a wrap.
        const QString candidate = trimmed_end(QStringView(paragraph).mid(start, end - start));
        if (measure(candidate) <= avail) {
            fit = end;
            ++i;
            continue;
        }
        // Cuts at the last break that fitted. If none did, the first word alone is too wide, and
        // cutting at its end keeps the loop moving forward.
        const qsizetype cut = fit > start ? fit : end;
        lines.push_back(trimmed_end(QStringView(paragraph).mid(start, cut - start)));
        start = cut;
        fit = -1;
        // The break is used up only when the line ended there. After a cut at an earlier break, i
        // stays put so the same break is measured again from the new start.
        if (cut == end) ++i;
    }
    // Adds the remainder that fitted but was not yet pushed. An empty paragraph has no remainder
    // but still gives one empty line, so blank lines keep their height.
    if (start < paragraph.size() || lines.empty())
        lines.push_back(trimmed_end(QStringView(paragraph).mid(start)));
    return lines;
}

}  // namespace

// ---- Assistive technology ----
//
// The interfaces come from a factory when the toolkit asks for them; changes are announced
// only while a client listens.

namespace {

// Reading a drawn phrase: no caret and no selection; a character's place is the line it is
// drawn on.
class PhraseText : public QAccessibleTextInterface {
public:
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = phrase();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        // A negative end means up to the end of the text. Otherwise end is clamped to no less than
        // start, so the length passed to mid cannot be negative.
        end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(phrase().size()); }
    QRect characterRect(int offset) const override { return place_of(offset); }
    int offsetAtPoint(const QPoint& point) const override { return offset_at(point); }
    void scrollToSubstring(int, int) override {}
    // The whole phrase counts as one run without attributes, whatever offset is asked for.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

protected:
    virtual QString phrase() const = 0;
    // Screen coordinates.
    virtual QRect place_of(int offset) const = 0;
    virtual int offset_at(const QPoint& point) const = 0;
};

}  // namespace

// One line of a waterfall: the phrase at one size.
class WaterfallLineAccessible : public QAccessibleInterface, public PhraseText {
public:
    // Keeps only the index, not the size or text, so the same interface reports the current values
    // after the sizes or phrase change.
    WaterfallLineAccessible(SpecimenView* view, int line) : view_(view), line_(line) {}

    bool isValid() const override {
        // The QPointer turns null when the view is destroyed. An interface also goes invalid when
        // the waterfall is switched off or gets fewer sizes, yet it stays registered and can
        // become valid again.
        return view_ && view_->waterfall_ && line_ < static_cast<int>(view_->sizes_.size());
    }
    // A line has no QObject of its own, which is why SpecimenAccessible registers the interface
    // explicitly and finds it again by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return view_->line_name(line_);
        if (t == QAccessible::Value) return phrase();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = view_->line_rect(line_);
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !isValid() || !view_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast to the text interface must come before the conversion to void*: it is a second
        // base, so its address differs from that of the object itself.
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                               : nullptr;
    }

    const SpecimenView* view() const { return view_.data(); }
    int line() const { return line_; }

protected:
    QString phrase() const override {
        const auto& lines = view_->layout_for(view_->width()).lines;
        return line_ < static_cast<int>(lines.size()) ? lines[line_].text : QString();
    }
    // Every character reports the rectangle of the whole line; offset_at matches this by answering
    // 0 anywhere inside it.
    QRect place_of(int) const override { return rect(); }
    int offset_at(const QPoint& point) const override { return rect().contains(point) ? 0 : -1; }

private:
    QPointer<SpecimenView> view_;
    int line_ = 0;
};

// The widget's own interface. In wrapped mode it is one text without children; in waterfall mode
// each size is a child and its own value is the phrase of the first line.
class SpecimenAccessible : public QAccessibleWidget, public PhraseText {
public:
    explicit SpecimenAccessible(SpecimenView* view)
        : QAccessibleWidget(view, QAccessible::StaticText) {}
    ~SpecimenAccessible() override {
        // The registered line interfaces belong to the toolkit's registry and are released here by
        // id. Zero entries are slots that were never asked for.
        for (const QAccessible::Id id : lines_)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return view()->accessible_name();
        if (t == QAccessible::Value) return phrase();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override {
        return view()->waterfall_ ? static_cast<int>(view()->sizes_.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Slots are filled on request, so asking first for child 3 leaves 0 to 2 at zero. The
        // resize comes before the reference is taken, since growing the vector would invalidate
        // it.
        if (lines_.size() <= static_cast<std::size_t>(index)) lines_.resize(index + 1, 0);
        QAccessible::Id& id = lines_[index];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new WaterfallLineAccessible(view(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Interfaces of another kind, of another view, or of a line beyond the current sizes give
        // -1.
        const auto* line = dynamic_cast<const WaterfallLineAccessible*>(child);
        return line && line->view() == view() && line->line() < childCount() ? line->line()
                                                                              : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The coordinates are screen coordinates, as are the line rectangles. The search creates
        // the interfaces of the lines it passes.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* line = child(i); line->rect().contains(x, y)) return line;
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    QString phrase() const override {
        if (!view()->waterfall_) return view()->text_;
        const auto& lines = view()->layout_for(view()->width()).lines;
        return lines.empty() ? QString() : lines.front().text;
    }
    QRect place_of(int offset) const override {
        const int line = view()->waterfall_ ? 0 : line_of(offset);
        const QRect local = view()->line_rect(line);
        return local.isNull() ? QRect() : QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }
    int offset_at(const QPoint& point) const override {
        // In a waterfall the same phrase is drawn several times, so a point has no single offset
        // here; the child lines answer for their own rectangles.
        if (view()->waterfall_) return -1;
        const QPoint local = view()->mapFromGlobal(point);
        const std::vector<int> starts = line_starts();
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (view()->line_rect(static_cast<int>(i)).contains(local)) return starts[i];
        return -1;
    }

private:
    SpecimenView* view() const { return static_cast<SpecimenView*>(widget()); }
    // Where each wrapped line begins in the text: the lines are its pieces in order, with
    // the white space at their ends trimmed.
    std::vector<int> line_starts() const {
        std::vector<int> out;
        const QString& text = view()->text_;
        qsizetype at = 0;
        for (const auto& line : view()->layout_for(view()->width()).lines) {
            // Searching from the end of the previous line skips the trimmed white space and finds
            // the right occurrence of a repeated word. "aa bb cc" drawn as "aa bb" and "cc" gives
            // 0, then a search from 5 that finds 6.
            const qsizetype found = text.indexOf(line.text, at);
            if (found >= 0) at = found;
            out.push_back(static_cast<int>(at));
            at += line.text.size();
        }
        return out;
    }
    int line_of(int offset) const {
        const std::vector<int> starts = line_starts();
        int line = 0;
        for (std::size_t i = 0; i < starts.size() && starts[i] <= offset; ++i)
            line = static_cast<int>(i);
        return line;
    }

    mutable std::vector<QAccessible::Id> lines_;  // a waterfall line's interface, once asked for
};

namespace {

QAccessibleInterface* specimen_factory(const QString&, QObject* object) {
    // The toolkit offers a factory objects of other classes too; null leaves those to other
    // factories.
    if (auto* view = qobject_cast<SpecimenView*>(object)) return new SpecimenAccessible(view);
    return nullptr;
}

}  // namespace

void SpecimenView::install_accessible_factory() {
    // The static initialiser runs once, so every constructor can call this and the factory is
    // still installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(specimen_factory);
        return true;
    }();
    (void)installed;
}

QString SpecimenView::accessible_name() const {
    const QString what = subject_.isEmpty() ? QStringLiteral("Specimen") : subject_;
    if (waterfall_) return what + QStringLiteral(", waterfall");
    // A point size of zero or less is left out of the name. 24 points with no subject reads
    // "Specimen, 24 pt".
    return points_ > 0 ? QStringLiteral("%1, %2 pt").arg(what).arg(points_) : what;
}

QString SpecimenView::line_name(int line) const {
    const QString what = subject_.isEmpty() ? QStringLiteral("Specimen") : subject_;
    // The line must be an index into sizes_, as at() throws otherwise;
    // WaterfallLineAccessible::text checks isValid first.
    return QStringLiteral("%1, %2 px").arg(what).arg(sizes_.at(line));
}

QRect SpecimenView::line_rect(int line) const {
    const auto& lines = layout_for(width()).lines;
    if (line < 0 || line >= static_cast<int>(lines.size())) return {};
    const Line& l = lines[line];
    // Rounds outwards so the rectangle covers the whole line: top 10.4 with height 19.2 gives top
    // 10 and height 30 - 10 = 20. Its width is the room between the margins, not that of the text.
    const int top = static_cast<int>(std::floor(l.top));
    return QRect(margins_.left(), top, std::max(width() - margins_.left() - margins_.right(), 1),
                 static_cast<int>(std::ceil(l.top + l.height)) - top);
}

SpecimenView::SpecimenView(render::FaceCache& cache, QWidget* parent)
    : QWidget(parent), cache_(cache) {
    // The width hint is ignored, so the parent layout decides the width, and the height then
    // follows from heightForWidth.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without a valid background colour paintEvent fills nothing, so the toolkit has to paint what
    // lies beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    install_accessible_factory();
}

void SpecimenView::changed() {
    // No widget has a negative width, so -1 forces layout_for to rebuild. The geometry update is
    // needed because the height may change with the content.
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
    // With a face set, neither layout nor painting uses this font, and a later set_face lays out
    // again anyway.
    if (!face_) changed();
}

void SpecimenView::set_style(const render::TextStyle& style) {
    style_ = style;
    changed();
}

void SpecimenView::set_text(const QString& text) {
    if (text_ == text) return;
    const QString old = std::exchange(text_, text);
    changed();
    // Announced after the layout was dropped, so a client that reads back at once gets the new
    // lines. The event describes a replacement of the whole text from position 0.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, text_);
        QAccessible::updateAccessibility(&event);
    }
}

void SpecimenView::set_background(const QColor& colour) {
    background_ = colour;
    // The colour does not affect line geometry, so a repaint is enough and the layout is kept.
    update();
}

void SpecimenView::set_waterfall(bool on, const std::vector<int>& sizes) {
    // Must be worked out before the members are overwritten. Sizes count only while the waterfall
    // is on: switching off ignores the argument and keeps the old sizes.
    const bool same = on == waterfall_ && (!on || sizes == sizes_);
    waterfall_ = on;
    if (on) sizes_ = sizes;
    changed();
    if (!same && QAccessible::isActive()) {
        // Two events, because switching modes changes the name's ", waterfall" suffix and the
        // sizes decide which child lines exist.
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        QAccessibleEvent lines(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&lines);
    }
}

void SpecimenView::set_subject(const QString& face_name, int points) {
    // Subject and points appear only in accessible names and are not drawn, so neither layout nor
    // repaint is needed.
    if (face_name == subject_ && points == points_) return;
    subject_ = face_name;
    points_ = points;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void SpecimenView::set_label_style(const QFont& font, const QColor& colour) {
    label_font_ = font;
    label_colour_ = colour;
    // The label font's ascent and descent set a minimum height for waterfall lines, so the layout
    // depends on it.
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
    // At zero width each word would take a line of its own and the hint would be absurdly tall, so
    // 320 is used instead.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize SpecimenView::minimumSizeHint() const {
    // The minimum width is zero so the view can be made narrower, while the height still holds all
    // lines at the current width.
    return {0, heightForWidth(width() > 0 ? width() : 320)};
}

int SpecimenView::line_count() const {
    return static_cast<int>(layout_for(width()).lines.size());
}

const SpecimenView::Layout& SpecimenView::layout_for(int width) const {
    // Holds one layout, for the last width asked. The returned reference is to that cache, so a
    // call with another width or a setter overwrites what it points to; do not keep it across
    // either.
    if (layout_.width == width) return layout_;
    layout_ = Layout{};
    layout_.width = width;
    const int avail = std::max(width - margins_.left() - margins_.right(), 1);
    if (waterfall_)
        lay_out_waterfall(layout_, avail);
    else
        lay_out_wrapped(layout_, avail);
    // Without lines, as in a waterfall with no sizes, only the margins count. With margins of 8
    // and two lines of 19.2, the last line ends at 46.4, and the height is 47 + 8 = 55.
    qreal bottom = margins_.top();
    if (!layout_.lines.empty()) bottom = layout_.lines.back().top + layout_.lines.back().height;
    layout_.height = static_cast<int>(std::ceil(bottom)) + margins_.bottom();
    return layout_;
}

void SpecimenView::lay_out_wrapped(Layout& out, int avail) const {
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF metrics(fallback_);
    qreal top = margins_.top();
    // Each paragraph yields at least one line, so even an empty text has the height of one line.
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
            // Moved only now, since the shaping above still reads t.
            line.text = std::move(t);
            top += line.height;
            out.lines.push_back(std::move(line));
        }
    }
}

void SpecimenView::lay_out_waterfall(Layout& out, int /*avail*/) const {
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF labels(label_font_);
    // Only the first paragraph is shown. Without a newline indexOf gives -1, and left with a
    // negative length returns the whole text.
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
        // Label and phrase share a baseline, so a small size still needs room for the label. With
        // an ascent of 7.2, a descent of 2.4 and label metrics of 11 and 3, the line is 11 + 3 + 6
        // = 20 high.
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
    // The layout is keyed by width and needs no reset here; the repaint picks up the new wrapping
    // and right alignment.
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
        // The direction is decided once for the whole text, so all wrapped lines align to the same
        // side.
        const bool rtl = text_.isRightToLeft();
        qreal label_w = 0;
        if (waterfall_) {
            const QFontMetricsF labels(label_font_);
            for (const int size : sizes_)
                label_w =
                    std::max(label_w, labels.horizontalAdvance(QStringLiteral("%1 px").arg(size)));
            // The widest label plus a gap sets one column, so all phrases start at the same x
            // whatever their size.
            label_w += 10;
        }
        p.setRenderHint(QPainter::TextAntialiasing);
        for (const Line& line : laid.lines) {
            // Line tops only increase, so no later line can be visible either.
            if (line.top > height()) break;
            qreal x = left + label_w;
            const qreal room = avail - label_w;
            if (waterfall_) {
                p.setFont(label_font_);
                p.setPen(label_colour_);
                p.drawText(QPointF(left, line.baseline), QStringLiteral("%1 px").arg(line.size));
            }
            if (face_) {
                // The label is already drawn by now; only the phrase is left out, in the room the
                // layout reserved.
                if (!face) continue;
                render::TextStyle style = style_;
                // Must be the size the line was shaped with in lay_out_waterfall.
                if (waterfall_) style.pixel_size = line.size;
                // Aligns the line to the right: a room of 300 and an advance of 220 shift it by
                // 80. A line wider than the room starts at the left edge. Waterfall phrases stay
                // beside their labels.
                if (rtl && !waterfall_) x = left + std::max<qreal>(0, room - line.shaped.advance);
                render::draw(p, *face, line.shaped, QPointF(x, line.baseline), room, style);
            } else {
                QFont font = fallback_;
                if (waterfall_) font.setPixelSize(static_cast<int>(line.size));
                p.setFont(font);
                p.setPen(style_.colour);
                // Saved and restored around the clip, which would otherwise cut off the next
                // line's label.
                p.save();
                // Set before x is shifted for right-to-left text, so the clip covers exactly the
                // line's room.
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
