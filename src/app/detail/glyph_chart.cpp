/*
 * Draws sections of characters as a scrolling chart in the chosen face, or in a toolkit font when
 * no face is set, and offers the same content to assistive technology. Setters only mark the
 * layout and the scroll bar stale; lay_out() then builds the painted lines and one box per
 * character run, both measured from the top of the whole content. The scroll bar's value is the
 * one link between those positions and the canvas. Code that moves or reads the bar early calls
 * sync_if_stale() first, so that its range fits the current layout. ChartCache keeps recently used
 * section lists, so a file is not examined again while it stays unchanged.
 */
#include "detail/glyph_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>

#include "charnames.h"
#include "rules/detail_logic.h"
#include "rules/glyph_names.h"
#include "rules/scroll.h"
#include "support/guard.h"

namespace quirelle::app {

namespace {

// Pixels left free on each side of the content: a canvas 300 wide leaves 280 for a line.
constexpr int MARGIN = 10;

}  // namespace

// The drawing surface beside the scroll bar. It holds no state of its own and hands painting,
// wheel and keys to the chart, whose private members it uses.
class ChartCanvas : public QWidget {
public:
    ChartCanvas(GlyphChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
        // Qt does not erase the canvas before a paint event with this set; the fill at the start
        // of paint() covers the previous frame once a background colour is given.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        guarded("glyph chart", [this] {
            QPainter p(this);
            chart_.paint(p);
            if (hasFocus() && chart_.focus_colour_.isValid()) {
                p.setPen(QPen(chart_.focus_colour_, 2));
                p.setBrush(Qt::NoBrush);
                // The pen is 2 wide and centred on the rectangle's edge, so the one-pixel inset
                // keeps the whole ring inside: at width 200 it covers 0 to 2 and 198 to 200.
                p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
            }
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        guarded("glyph chart wheel", [&] { chart_.on_wheel(e); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        guarded("glyph chart keys", [&] {
            // Keys the chart has no use for go to the base class, which ignores them so that they
            // reach the parent widget.
            if (!chart_.on_key(e->key())) QWidget::keyPressEvent(e);
        });
    }
    // The focus ring is part of the painting, so gaining or losing focus needs a repaint.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // A new width changes where lines break and a new height changes the scroll range, so the
        // bar is synced at once and not through the timer.
        guarded("glyph chart", [this] { chart_.sync_bar(); });
    }

private:
    GlyphChart& chart_;
};

// The cache is kept as a reference and has to outlive the chart.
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
    install_accessible_factory();
}

void GlyphChart::changed() {
    // A selection sets face, style, sections and fonts one after another: lay out once,
    // after the last of them, not once per setter.
    laid_out_ = false;
    canvas_->update();
    // One timer is enough for a burst of setters: while bar_stale_ is set, further calls only mark
    // the layout. The timer is bound to this object, so it does not fire after the chart is
    // destroyed.
    if (bar_stale_) return;
    bar_stale_ = true;
    QTimer::singleShot(0, this, [this] { guarded("glyph chart", [this] { sync_if_stale(); }); });
}

void GlyphChart::sync_if_stale() {
    if (bar_stale_) sync_bar();
}

// changed() comes first: entries_changed() may make a client ask for the children at once, and the
// count must then come from a new layout.
void GlyphChart::set_sections(Sections sections) {
    sections_ = std::move(sections);
    changed();
    entries_changed();
}

void GlyphChart::set_idle_text(const QString& text) {
    idle_ = text;
    changed();
    entries_changed();
}

// Entries are not announced as changed here. Each run gives one entry with or without a face, so
// the indexes and texts stay the same and only the boxes move.
void GlyphChart::set_face(std::optional<render::FaceKey> key) {
    face_ = std::move(key);
    changed();
}

void GlyphChart::set_fallback_font(const QFont& font) {
    fallback_ = font;
    // With a face set, this font affects neither measuring nor drawing; set_face() starts a new
    // layout itself when the face goes.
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

// A colour changes no measurement, so a repaint is enough and the layout stays.
void GlyphChart::set_background(const QColor& colour) {
    background_ = colour;
    canvas_->update();
}

void GlyphChart::set_focus_colour(const QColor& colour) {
    focus_colour_ = colour;
    canvas_->update();
}

// Returns whether the key was used. The scroll keys count as used even at either end, where the
// bar holds the value within its range.
bool GlyphChart::on_key(int key) {
    sync_if_stale();
    // A page keeps one line of the previous view: a canvas 200 high with lines of 24 moves by 176.
    // A canvas lower than two lines still moves by one.
    const int page = std::max(canvas_->height() - line_step(), line_step());
    switch (key) {
        case Qt::Key_Up:
            bar_->setValue(bar_->value() - line_step());
            return true;
        case Qt::Key_Down:
            bar_->setValue(bar_->value() + line_step());
            return true;
        case Qt::Key_PageUp:
            bar_->setValue(bar_->value() - page);
            return true;
        case Qt::Key_PageDown:
            bar_->setValue(bar_->value() + page);
            return true;
        case Qt::Key_Home:
            bar_->setValue(bar_->minimum());
            return true;
        case Qt::Key_End:
            bar_->setValue(bar_->maximum());
            return true;
        default:
            return false;
    }
}

void GlyphChart::scroll_to_top() {
    bar_->setValue(0);
}

// Built from the sections and not from the layout, so the lines break as in the data, whatever the
// canvas width.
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
    // Constness is cast away because lay_out() only refreshes cached measurements. They have to be
    // current before glyph_line_ is read.
    const_cast<GlyphChart*>(this)->lay_out();
    // The scroll bar counts in whole pixels, so a line of 23.4 gives a step of 24.
    return std::max(static_cast<int>(std::ceil(glyph_line_)), 1);
}

// Does nothing while neither the inputs nor the canvas width changed, so callers ask for it freely
// before they read items_, entries_ or total_h_. Otherwise both lists are rebuilt, and pointers
// into them go stale.
void GlyphChart::lay_out() {
    const int width = canvas_->width();
    if (laid_out_ && laid_width_ == width) return;
    laid_out_ = true;
    laid_width_ = width;
    items_.clear();
    entries_.clear();
    const qreal avail = std::max(width - 2 * MARGIN, 1);
    const QFontMetricsF heads(heading_font_);
    qreal top = MARGIN;
    // The idle text is laid out as a heading with section -1, as it belongs to no section.
    int section = -1;
    // The heading is painted as `shown`, in capitals for a section, while its entry keeps the
    // title as given for screen readers.
    auto heading = [&](const QString& title, const QString& shown) {
        Item item;
        item.heading = true;
        item.text = shown;
        item.top = top;
        item.baseline = top + heads.ascent();
        const QRectF box(MARGIN, top, heads.horizontalAdvance(shown), heads.lineSpacing());
        entries_.push_back({true, section, title, box});
        top += heads.lineSpacing();
        items_.push_back(std::move(item));
    };

    // This can be null although face_ is set, when the cache has no face to give. The layout then
    // uses estimates, and paint() leaves the character lines blank.
    const std::shared_ptr<const render::Face> face = face_ ? cache_.face(*face_) : nullptr;
    const QFontMetricsF metrics(fallback_);
    qreal ascent = metrics.ascent();
    glyph_line_ = metrics.lineSpacing();
    if (face_) {
        const render::ShapedLine probe = render::shape(face.get(), u" ", style_);
        // Without a loaded face the measures come from the pixel size: at 20 the baseline lies 18
        // below the line's top and the line is 24 high.
        ascent = face ? probe.ascent : style_.pixel_size * 0.9;
        glyph_line_ = face ? probe.ascent + probe.descent : style_.pixel_size * 1.2;
    }
    glyph_line_ = std::max<qreal>(glyph_line_, 1);
    // Runs stand two spaces apart, measured in the font that draws them.
    const qreal gap = face_ ? render::shape(face.get(), u"  ", style_).advance
                            : metrics.horizontalAdvance(QStringLiteral("  "));

    if (sections_.empty()) heading(idle_, idle_);
    for (const auto& [title, chars] : sections_) {
        if (++section > 0) top += heads.lineSpacing();  // a blank line between sections
        const QString name = QString::fromStdString(title);
        heading(name, name.toUpper());
        for (const QString& paragraph : QString::fromStdString(chars).split(QLatin1Char('\n'))) {
            // Characters come spaced out: each run between spaces is shaped on its own and
            // a line breaks between runs, never inside one.
            Item line;
            qreal x = 0;
            // Closes the current line and moves `top` to the next one. It also runs after the last
            // run of a paragraph, so an empty paragraph still takes up one blank line.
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
                    // With 280 available, a gap of 12 and x at 250, a run of 20 would reach 282
                    // and starts a new line. At x = 0 there is no break, so a run wider than the
                    // canvas gets a line to itself. The break has to come before the box is made,
                    // because it changes both `top` and x.
                    if (x > 0 && x + gap + shaped.advance > avail) finish();
                    if (x > 0) x += gap;
                    for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
                        line.glyphs.glyphs.push_back(shaped.glyphs[i]);
                        // shape() measures each run from its own start, so its glyphs are shifted
                        // to the run's place in the line.
                        line.glyphs.positions.push_back(shaped.positions[i] + QPointF(x, 0));
                    }
                    const QRectF box(MARGIN + x, top, shaped.advance, glyph_line_);
                    entries_.push_back({false, section, run, box});
                    x += shaped.advance;
                    line.glyphs.advance = x;
                } else {
                    const qreal w = metrics.horizontalAdvance(run);
                    if (x > 0 && x + gap + w > avail) finish();
                    if (x > 0) {
                        x += gap;
                        // The whole line is drawn as one string here, so the gap has to be in the
                        // text as well as in x.
                        line.text += QStringLiteral("  ");
                    }
                    const QRectF box(MARGIN + x, top, w, glyph_line_);
                    entries_.push_back({false, section, run, box});
                    line.text += run;
                    x += w;
                }
            }
            finish();
        }
    }
    // `top` began at the upper margin, so this adds only the lower one: 512.4 becomes 513 + 10 =
    // 523.
    total_h_ = static_cast<int>(std::ceil(top)) + MARGIN;
}

// Fits the bar to the layout: content 523 high in a view of 200 gives a range of 0 to 323. The
// flag is cleared first, so a later change can start a new timer.
void GlyphChart::sync_bar() {
    bar_stale_ = false;
    lay_out();
    const int view_h = std::max(canvas_->height(), 1);
    // A smaller range can move the value and emit valueChanged; that is held back, and the
    // update() below repaints once for all the changes.
    const QSignalBlocker block(bar_);
    bar_->setRange(0, std::max(total_h_ - view_h, 0));
    bar_->setPageStep(view_h);
    bar_->setSingleStep(line_step());
    canvas_->update();
}

void GlyphChart::on_wheel(QWheelEvent* event) {
    sync_if_stale();
    // wheel_rest_ is a member, so what it holds lasts from one wheel event to the next. An event
    // may come to no lines at all, and the bar then stays put.
    const int lines =
        rules::glyph_wheel_lines(rules::whole_notches(event->angleDelta().y(), wheel_rest_));
    if (lines != 0) bar_->setValue(bar_->value() + lines * line_step());
    // Accepted even when nothing moved, so that a surrounding scroll area does not scroll with the
    // chart.
    event->accept();
}

// Syncing inside a paint may call update(), which only queues another frame and does not recurse;
// the flag is clear by then, so it ends there.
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
        // Items are stored from top to bottom, so the first one below the view ends the loop.
        if (top > view_h) break;
        // Items store no height, and a heading may be taller than a glyph line, so at least 40 is
        // assumed. With lines of 24 and a scroll of 300, an item at 250 is skipped and one at 265
        // is still drawn.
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

// ---- Assistive technology ----
//
// The chart is a list whose items are its entries. Item interfaces are made when a client
// asks for them and dropped when the entries change; nothing is made or sent while no
// client listens.

// A heading or a character of the chart.
class ChartEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Refers to its entry by index and remembers the generation that index belongs to. Once the
    // sections or the idle text change, isValid() turns false and the item answers with empty
    // values.
    ChartEntryAccessible(GlyphChart* chart, int index)
        : chart_(chart), index_(index), generation_(chart->entries_generation_) {}

    bool isValid() const override {
        // The order matters: entry() uses chart_ without a check, so the pointer has to be tested
        // first.
        return chart_ && chart_->entries_generation_ == generation_ && entry() != nullptr;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return chart_ ? chart_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(chart_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        const GlyphChart::Entry* e = isValid() ? entry() : nullptr;
        if (!e) return {};
        // A heading is named by its title and a run by its characters' labels. A run also gives
        // its section as the description and the bare characters as the value.
        if (t == QAccessible::Name) return e->heading ? e->text : character_name(e->text);
        if (t == QAccessible::Description && !e->heading && e->section >= 0)
            return QString::fromStdString(chart_->sections_[e->section].first);
        if (t == QAccessible::Value && !e->heading) return e->text;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const GlyphChart::Entry* e = isValid() ? entry() : nullptr;
        if (!e) return {};
        const QRect box = on_canvas(*e);
        // The size is taken over as it is; only the corner is converted to screen coordinates.
        return QRect(chart_->canvas_->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override {
        const GlyphChart::Entry* e = isValid() ? entry() : nullptr;
        return e && e->heading ? QAccessible::Heading : QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const GlyphChart::Entry* e = isValid() ? entry() : nullptr;
        if (!e || !chart_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.readOnly = true;
        s.offscreen = !chart_->canvas_->rect().intersects(on_canvas(*e));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The result is an untyped pointer, so the cast has to pick the action base here; a plain
        // `this` could be a different address.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }

    // Moving to an entry brings it into view: the way to reach characters below the band.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString& name) override {
        // The entry is only scrolled into view; the chart keeps no focused entry, and keyboard
        // focus does not move.
        if (name == setFocusAction() && isValid()) chart_->show_entry(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const GlyphChart* chart() const { return chart_.data(); }
    int index() const { return index_; }

private:
    const GlyphChart::Entry* entry() const {
        chart_->lay_out();
        return index_ < static_cast<int>(chart_->entries_.size()) ? &chart_->entries_[index_]
                                                                  : nullptr;
    }
    QRect on_canvas(const GlyphChart::Entry& e) const {
        // Entry boxes are measured from the top of the content: with a scroll of 100, a box at 130
        // lies at 30 on the canvas.
        return e.box.translated(0, -chart_->bar_->value()).toAlignedRect();
    }
    // "A U+0041  latin capital letter a", as the glyph box offers characters.
    static QString character_name(const QString& text) {
        QStringList names;
        for (const char32_t cp : text.toUcs4())
            names << QString::fromStdString(rules::offer_label(cp, charnames::system_names()));
        return names.join(QStringLiteral(", "));
    }

    QPointer<GlyphChart> chart_;
    int index_ = 0;
    unsigned generation_ = 0;
};

class GlyphChartAccessible : public QAccessibleWidget {
public:
    explicit GlyphChartAccessible(GlyphChart* chart)
        : QAccessibleWidget(chart, QAccessible::List) {}
    // The items are registered with QAccessible, which owns them, so they have to be deleted
    // through it by id.
    ~GlyphChartAccessible() override { drop_entries(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && chart()->accessibleName().isEmpty())
            return QStringLiteral("Glyph chart");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override {
        chart()->lay_out();
        return static_cast<int>(chart()->entries_.size());
    }
    // Makes an item on first request and returns the same one for that index afterwards. Items of
    // an earlier generation are deleted here, at the next request, and not when the sections
    // change; until then isValid() marks them as outdated.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (generation_ != chart()->entries_generation_) {
            drop_entries();
            generation_ = chart()->entries_generation_;
        }
        const auto found = entries_.find(index);
        if (found != entries_.end()) return QAccessible::accessibleInterface(found->second);
        const QAccessible::Id id =
            QAccessible::registerAccessibleInterface(new ChartEntryAccessible(chart(), index));
        entries_.emplace(index, id);
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* entry = dynamic_cast<const ChartEntryAccessible*>(child);
        // An item of another chart or of an earlier generation has no place in this list and gives
        // -1.
        return entry && entry->chart() == chart() && entry->isValid() ? entry->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The scroll is added to turn a point on the canvas into a position in the content, where
        // the boxes are measured. A point in a gap or margin matches no box and gives null.
        const QPoint at =
            chart()->canvas_->mapFromGlobal(QPoint(x, y)) + QPoint(0, chart()->bar_->value());
        chart()->lay_out();
        const auto& entries = chart()->entries_;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].box.contains(at)) return child(static_cast<int>(i));
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

private:
    GlyphChart* chart() const { return static_cast<GlyphChart*>(widget()); }
    // Uses only the stored ids and not the widget, so the destructor can call it whatever state
    // the chart is in.
    void drop_entries() const {
        for (const auto& [index, id] : entries_) QAccessible::deleteAccessibleInterface(id);
        entries_.clear();
    }

    mutable std::map<int, QAccessible::Id> entries_;  // the items asked for, by index
    mutable unsigned generation_ = 0;
};

namespace {

QAccessibleInterface* chart_factory(const QString&, QObject* object) {
    // For other objects the factory returns null, which leaves them to Qt's other factories.
    if (auto* chart = qobject_cast<GlyphChart*>(object)) return new GlyphChartAccessible(chart);
    return nullptr;
}

}  // namespace

void GlyphChart::install_accessible_factory() {
    // Factories are global to the program; the static makes the first chart install this one and
    // later charts skip it.
    static const bool installed = [] {
        QAccessible::installFactory(chart_factory);
        return true;
    }();
    (void)installed;
}

void GlyphChart::entries_changed() {
    // Raised even while no client listens, since items made earlier may still exist and have to
    // become invalid. It comes before the event, so a client that asks straight away gets new
    // items.
    ++entries_generation_;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void GlyphChart::show_entry(int index) {
    sync_if_stale();
    lay_out();
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    const QRectF& box = entries_[index].box;
    const int view_h = std::max(canvas_->height(), 1);
    int scroll = bar_->value();
    // Scrolls just far enough to leave a margin, and not at all if the entry is in view. In a view
    // of 200 scrolled to 100, a box from 295 to 319 ends below 290, so the scroll becomes 319 + 10
    // - 200 = 129.
    if (box.top() < scroll + MARGIN)
        scroll = static_cast<int>(std::floor(box.top())) - MARGIN;
    else if (box.bottom() > scroll + view_h - MARGIN)
        scroll = static_cast<int>(std::ceil(box.bottom())) + MARGIN - view_h;
    bar_->setValue(scroll);
}

// The list runs from most to least recently used and holds one entry for a path and index. The
// result is a copy, so it stays valid when its entry is dropped later.
std::vector<catalog::ChartSection> ChartCache::sections(const std::string& path, int index) {
    // Taken before the file is examined: if the file changes in between, the stored stamp no
    // longer matches at the next call and the sections are built again.
    const render::FileStamp stamp =
        path.empty() ? render::FileStamp{} : render::FileStamp::of(path);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->path != path || it->index != index) continue;
        if (it->stamp == stamp) {
            // Moves the entry to the front without copying it, so it is the last to be dropped.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().sections;
        }
        // The file changed since its sections were built. The erased iterator cannot be advanced,
        // and no second entry can match, so the search stops.
        entries_.erase(it);
        break;
    }
    entries_.push_front(
        {path, index, stamp,
         catalog::glyph_chart(path.empty() ? std::nullopt : std::optional<std::string>(path),
                              index)});
    // One entry is added at a time, so dropping the least recently used one is enough to stay
    // within the limit.
    if (entries_.size() > KEPT) entries_.pop_back();
    return entries_.front().sections;
}

}  // namespace quirelle::app
