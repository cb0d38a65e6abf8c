/*
 * Draws and drives a scrolling list of font families: a header strip with sort chips and a compare
 * button, a canvas, and a scrollbar. refresh_list turns the session's filtered families into the
 * rows of layout_; painting, hit testing, keys and the accessibility readers then work from those
 * rows until the next refresh. User actions mostly change the session, whose signals come back
 * through the listeners set up in the constructor and cause either a refresh or a plain redraw.
 * scroll_y_ holds the scroll offset: code that moves it keeps it in range and then copies it to
 * the scrollbar. Rows point into the catalog's family records, so after the catalog is replaced
 * refresh_list must run before a row's family is read.
 */
#include "window/font_list.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

#include "model/session.h"
#include "render/text_render.h"
#include "rules/detail_logic.h"
#include "rules/filtering.h"
#include "rules/scroll.h"
#include "support/event_hook.h"
#include "window/font_list_accessible.h"

namespace quirelle::app {

namespace {

// A string_view need not end in a null character, so the length is passed along with the pointer.
QColor hex(std::string_view c) {
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

// Anchored text: the text's box (ascent + descent) centred on y.
int baseline_for(const QFontMetrics& fm, int y_centre) {
    // drawText wants the baseline, not the centre. With ascent 12, descent 4 and centre 20 the
    // baseline is 24, so the box runs from 12 to 28, evenly around 20.
    return y_centre + (fm.ascent() - fm.descent()) / 2;
}

// This helper and the two below measure with the painter's current font, so the caller sets the
// font before the call, not after.
void text_left(QPainter& p, int x, int y_centre, const QString& text) {
    p.drawText(x, baseline_for(p.fontMetrics(), y_centre), text);
}

// x is where the text ends, so the start moves left by the text's advance width.
void text_right(QPainter& p, int x, int y_centre, const QString& text) {
    const QFontMetrics fm = p.fontMetrics();
    p.drawText(x - fm.horizontalAdvance(text), baseline_for(fm, y_centre), text);
}

void text_centre(QPainter& p, int x, int y_centre, const QString& text) {
    const QFontMetrics fm = p.fontMetrics();
    p.drawText(x - fm.horizontalAdvance(text) / 2, baseline_for(fm, y_centre), text);
}

// The badge's text: the category's label, or an unknown key in title case.
QString badge_text(const std::string& category) {
    // An empty category is treated as the key "other"; paint makes the same substitution when it
    // picks the badge colour, so text and colour agree.
    const std::string_view key =
        category.empty() ? std::string_view("other") : std::string_view(category);
    const std::string_view label = rules::category_label(key);
    if (!label.empty())
        return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    // Lower-casing comes first so that only word starts end up as capitals. A character that is
    // not a letter starts a new word: "semi-slab" becomes "Semi-Slab", and "3d" becomes "3D".
    QString out = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toLower();
    bool start = true;
    for (auto& ch : out) {
        if (ch.isLetter()) {
            if (start) ch = ch.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    return out;
}

}  // namespace

// The list's drawing surface: painting, pointer, wheel, key and resize events go to the list.
class ListCanvas : public QWidget {
public:
    explicit ListCanvas(FontList& list) : QWidget(&list), list_(list) {
        // Focus comes from Tab, a press on a family row and the pointer entering while no
        // text entry has it; a press on a header or on empty space leaves it where it is.
        setFocusPolicy(Qt::TabFocus);
        // Qt does not clear the background for an opaque widget, so each paint has to cover the
        // whole canvas. FontList::paint does this with its opening fill, before its first return.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, move events arrive only while a button is held. Enter events do not
        // depend on it, so enterEvent still works.
        setMouseTracking(false);
        setProperty("drawn", true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        guarded("paint list", [&] {
            list_.paint(p);
            if (hasFocus()) {
                // The keyboard is on the list: a frame in the accent colour, both themes.
                p.setClipping(false);
                // The pen is 2 wide and centred on its path, so a rectangle inset by 1 covers the
                // outermost two pixels. With no inset, half of the frame would fall outside the
                // widget.
                p.setPen(QPen(theme_color(list_.session_.settings().theme(), "blue"), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
            }
        });
    }
    // The focus frame is drawn by the list.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    // A taller canvas lowers the largest valid offset, so the offset is clamped before redraw
    // hands the new range and page step to the scrollbar.
    void resizeEvent(QResizeEvent*) override {
        guarded("list resize", [this] {
            list_.clamp_scroll();
            list_.redraw();
        });
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) list_.on_click(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) list_.on_double(e);
    }
    // The event is accepted even when the list is already at its end, so a parent does not scroll
    // in its place.
    void wheelEvent(QWheelEvent* e) override {
        list_.on_wheel(e);
        e->accept();
    }
    // The pointer entering the list gives it the keyboard focus, unless the user is typing
    // elsewhere: a pointer drifting over the list must not send their f or u to it.
    void enterEvent(QEnterEvent*) override {
        if (!typing_focus()) setFocus(Qt::MouseFocusReason);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The list's own keys run first; a key they act on stops here.
        if (guarded("list key", [&] { return list_.canvas_key(e); })) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);  // passes the key on to the window
    }

private:
    FontList& list_;
};

// Tells whether keys belong to a text field or a combo box, which use letters, arrows and paging
// themselves. With no focus widget the casts give null and the answer is false.
bool typing_focus() {
    const QWidget* w = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w);
}

FontList::FontList(Session& session, const UiFonts& fonts, std::shared_ptr<render::FaceCache> faces,
                   QWidget* parent)
    : QWidget(parent), session_(session), fonts_(fonts), faces_(std::move(faces)) {
    // A function-local static is initialised once per process, so building a second FontList does
    // not install the accessibility factory again.
    static const bool factory = [] {
        QAccessible::installFactory(font_list_accessible);
        return true;
    }();
    (void)factory;
    tag(this, "panel");
    // A plain QWidget subclass does not paint its style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    // Read once here and then used by both the row layout and the painter; the two must agree or
    // samples would not fit their rows.
    pixels_per_point_ = screen_pixels_per_point(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* header = new QFrame(this);
    tag(header, "panel");
    // Ignored lets the list become narrower than the header's contents; otherwise the chips and
    // the button would set a minimum width for the whole list.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* lh = hbox(header, 14, 12, 14, 8);
    auto* sort_label = new QLabel(QStringLiteral("SORT"), header);
    sort_label->setFont(fonts_.section);
    tag(sort_label, "panel", "muted");
    lh->addWidget(sort_label, 0, Qt::AlignVCenter);
    lh->addSpacing(8);
    sort_row_ = new QFrame(header);
    tag(sort_row_, "panel");
    // sort_button adds its chips to this layout through sort_row_->layout(), so it has to exist
    // before rebuild_sort_row runs.
    hbox(sort_row_, 0, 0, 0, 0);
    rebuild_sort_row();
    lh->addWidget(sort_row_, 0, Qt::AlignVCenter);
    lh->addStretch(1);
    // The text is empty for now; count_pins fills it in at the end of the constructor.
    compare_ = flat_button(header, QString(), fonts_.small, 8, 3);
    compare_->setToolTip(QStringLiteral(
        "The pinned families side by side (C pins the selected one) · Ctrl+Shift+C"));
    tag(compare_, "panel2", "ink");
    tag_active(compare_, "blue", "on_accent");
    connect(compare_, &QPushButton::clicked, this,
            [this] { guarded("compare", [this] { emit compareRequested(); }); });
    lh->addWidget(compare_, 0, Qt::AlignVCenter);
    grid->addWidget(header, 0, 0, 1, 2);

    canvas_ = new ListCanvas(*this);
    tag(canvas_, "panel");
    grid->addWidget(canvas_, 1, 0);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    // Using the bar with the mouse leaves the keyboard focus where it was.
    scroll_->setFocusPolicy(Qt::NoFocus);
    tag(scroll_, "panel");
    // valueChanged also fires when sync_scrollbar sets the bar from code; on_scrollbar tells the
    // two cases apart by a flag.
    connect(scroll_, &QScrollBar::valueChanged, this,
            [this](int v) { guarded("scroll", [this, v] { on_scrollbar(v); }); });
    // The scrollbar's wheel goes to the list's wheel handler.
    hook(scroll_, [this](QEvent* e) {
        if (e->type() != QEvent::Wheel) return false;
        on_wheel(static_cast<QWheelEvent*>(e));
        return true;
    });
    grid->addWidget(scroll_, 1, 1);
    // All spare room goes to the canvas cell; the header keeps its own height and the scrollbar
    // its own width.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    // The listeners fall into two groups. Changes that can affect which families are shown, their
    // order or their height run refresh_list; changes that affect only pixels, such as the preview
    // text or the selection, call redraw and keep the rows. The constructor itself does not lay
    // out the list.
    auto refresh = [this] { refresh_list(); };
    listen(&session_.family_catalog(), &FamilyCatalog::catalogChanged, this, "list", [this] {
        font_cache_.clear();  // the toolkit may have learnt or forgotten fonts
        refresh_list();
    });
    listen(&session_.filters(), &Filters::filterChanged, this, "list", [this](Filter field) {
        // A chip's colours are fixed when it is built, so a new sort order needs new chips.
        if (field == Filter::sort) rebuild_sort_row();
        refresh_list();
    });
    listen(&session_.filters(), &Filters::sizeChanged, this, "list", refresh);
    listen(&session_.annotations(), &Annotations::favoritesChanged, this, "list", refresh);
    listen(&session_.annotations(), &Annotations::licensesChanged, this, "list", refresh);
    listen(&session_.annotations(), &Annotations::notesChanged, this, "list", refresh);
    listen(&session_.annotations(), &Annotations::usageChanged, this, "list", refresh);
    listen(&session_.selection(), &Selection::draftSaved, this, "list",
           [this] { redraw(); });  // the notes mark
    listen(&session_.filters(), &Filters::previewChanged, this, "list", [this] { redraw(); });
    listen(&session_.filters(), &Filters::listFeaturesChanged, this, "list", [this] { redraw(); });
    listen(&session_.family_catalog(), &FamilyCatalog::loadingChanged, this, "list",
           [this] { redraw(); });
    listen(&session_.selection(), &Selection::selectionChanged, this, "list", [this] {
        redraw();
        announce_selection(*this);
    });
    auto count_pins = [this] {
        compare_->setText(QStringLiteral("Compare (%1)").arg(session_.pin_board().pins().size()));
    };
    // The signal reports later changes only, so the first count is written by hand.
    count_pins();
    listen(&session_.pin_board(), &PinBoard::pinsChanged, this, "list", count_pins);
}

void FontList::rebuild_sort_row() {
    clear_children(sort_row_);
    for (std::string_view name : rules::SORTS) sort_button(std::string(name));
}

// Builds one chip, in the accent colours if its label is the current sort. A chip does not change
// its own look when clicked: the filterChanged listener rebuilds the row.
void FontList::sort_button(const std::string& label) {
    const theme::Theme& t = session_.settings().theme();
    const bool on = session_.filters().choices().sort == label;
    auto* b = chip_button(sort_row_, qs(label), fonts_.small, t, on ? t.blue : t.panel2,
                          on ? t.on_accent : t.ink, 4);
    b->setProperty("chip", qs(label));
    b->setProperty("selected", on);
    // The label is captured by value because the connection outlives this call and its reference
    // parameter.
    connect(b, &QPushButton::clicked, this,
            [this, label] { guarded("sort", [&] { session_.filters().set_sort(label); }); });
    auto* box = static_cast<QBoxLayout*>(sort_row_->layout());
    box->addWidget(b);
    box->addSpacing(4);
}

// Rebuilds the rows and then everything that depends on them, in this order: caches, scroll range,
// accessibility, selection, drawing, status. Later steps read what earlier ones stored, so new
// steps should go after the layout they rely on.
void FontList::refresh_list() {
    guarded("refresh_list", [this] {
        const std::vector<const catalog::FamilyRecord*> shown =
            session_.filters().filtered(session_.family_catalog(), session_.annotations());
        const rules::FamilyIndex& index = session_.family_catalog().index();
        layout_ = rules::layout_list(
            shown,
            {session_.filters().choices().category, session_.filters().choices().sort,
             preview_size(), pixels_per_point_},
            [&](const catalog::FamilyRecord& f) {
                // A position beyond the stored ratios gives the default line ratio. paint uses the
                // same fallback, so a row's height and its sample's position come from the same
                // number.
                const std::size_t i = index.position_of(&f);
                return i < index.ratio.size() ? index.ratio[i] : rules::DEFAULT_LINE_RATIO;
            });
        // row_faces_ is keyed by record address. After a catalog change an old address may be gone
        // or belong to another family, so the map is emptied before the new generation is recorded
        // and before anything asks for a face.
        if (laid_out_for_ != session_.family_catalog().generation()) row_faces_.clear();
        laid_out_for_ = session_.family_catalog().generation();
        // The new list may be much shorter than the old one, which would leave the offset beyond
        // its end.
        clamp_scroll();
        announce_rows_changed(*this);

        const auto& selected = session_.selection().selected();
        const bool still_shown =
            selected &&
            std::any_of(layout_.rows.begin(), layout_.rows.end(), [&](const rules::ListRow& r) {
                return r.kind == rules::RowKind::family && r.label == *selected;
            });
        // A selection that was filtered out moves to the first shown family, or is cleared when
        // nothing is shown. This comes after layout_ is replaced, so a selectionChanged listener
        // finds the new rows.
        if (!still_shown)
            session_.selection().select(
                shown.empty() ? std::nullopt : std::optional<std::string>(shown.front()->name));
        redraw();
        emit refreshed(shown.size());
        // Installed means all families less those found only in library folders: 420 families with
        // 20 library-only ones read as 400 installed.
        session_.set_status(QStringLiteral("%1 shown  ·  %2 installed  ·  %3 favorites")
                                .arg(shown.size())
                                .arg(session_.family_catalog().families().size() -
                                     session_.family_catalog().library_only().size())
                                .arg(session_.annotations().favorites().size()));
    });
}

// update() only schedules a paint, so several redraws while one event is handled cost a single
// repaint.
void FontList::redraw() {
    sync_scrollbar();
    canvas_->update();
}

// While this is false, paint draws no rows, and clicks and arrow moves do nothing; refresh_list
// makes it true again.
bool FontList::rows_current() const {
    // Rows point into the session's families: when that list has been replaced and
    // refresh_list has not run yet, the rows are of the old records.
    return laid_out_for_ == session_.family_catalog().generation();
}

QFont FontList::font_for(const QString& family, int size) {
    const auto key = std::make_tuple(family, size);
    // Fonts are returned by value, so a caller's copy survives when the cache is emptied.
    if (const auto it = font_cache_.find(key); it != font_cache_.end()) return it->second;
    // The cache is bounded by dropping it whole: the check comes before the insert, so it holds at
    // most 161 fonts.
    if (font_cache_.size() > 160) font_cache_.clear();
    QFont f(family);
    // Qt rejects point sizes of zero or less, hence the floor of 1.
    f.setPointSize(std::max(size, 1));
    // QFont never refuses a family: an unknown one draws in the toolkit's substitute.
    font_cache_.emplace(key, f);
    return f;
}

// The face a row draws: the one the face picker opens on (the regular face).
const catalog::FaceRef* FontList::list_face(const catalog::FamilyRecord& family) {
    // Null means there is no font file to draw from; paint then falls back to a toolkit font. The
    // result points to a face of the catalog, so it must not be kept past a catalog change.
    if (family.faces.empty()) return nullptr;
    // Chosen once per catalog, not on every paint.
    if (const auto it = row_faces_.find(&family); it != row_faces_.end()) return it->second;
    const std::string choice = rules::initial_weight(rules::weight_values(family), nullptr);
    return row_faces_[&family] = rules::face_for_weight(family, choice);
}

// Layout and painting both take the size from here, which keeps row heights in step with the text
// drawn in them.
int FontList::preview_size() const {
    return rules::preview_size_from(session_.filters().size());
}

// Draws each row in layers: selection box, star, name and words, sample, a cover box over the
// sample's end, then the badge and marks on top. The order matters, since the cover box would hide
// a badge drawn before it.
void FontList::paint(QPainter& p) {
    const theme::Theme& t = session_.settings().theme();
    auto color = [&t](const char* token) { return theme_color(t, token); };
    // The floors keep positions measured from the right edge usable on a tiny canvas: at W = 200
    // the cover box starts at 104, still right of the sample's start at 48.
    const int W = std::max(canvas_->width(), 200);
    const int H = std::max(canvas_->height(), 100);
    p.fillRect(QRect(0, 0, W, H), color("panel"));
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto& families = session_.family_catalog().families();
    // The message appears only while there are no families yet; a reload with families present
    // goes on to the list.
    if (session_.family_catalog().loading() && families.empty()) {
        p.setFont(fonts_.title);
        p.setPen(color("muted"));
        text_centre(p, W / 2, H / 2, QStringLiteral("Reading installed fonts…"));
        return;
    }
    // Stale rows are not drawn, as their family pointers may dangle. Only the filled panel shows
    // until the refresh brings another paint.
    if (!layout_.rows.empty() && !rows_current()) return;
    if (layout_.rows.empty()) {
        p.setFont(fonts_.ui);
        p.setPen(color("muted"));
        text_centre(p, W / 2, H / 2, QStringLiteral("No fonts match these filters."));
        return;
    }

    // No row's face is evicted by the rows drawn after it in this paint.
    const render::FaceCache::Paint painting(*faces_);
    const QString sample = qs(rules::sample_text(session_.filters().preview()));
    const int size = preview_size();
    const rules::FamilyIndex& index = session_.family_catalog().index();
    const auto& selected = session_.selection().selected();
    const QColor muted = color("muted"), ink = color("ink"), line = color("line"),
                 panel = color("panel"), panel2 = color("panel2"), blue = color("blue"),
                 star = color("star"), marks_ink = color("extras");

    // One style serves all the rows. Colour and size stay the same, but the features are emptied
    // and refilled for each face, so one row's choices do not leak into the next.
    render::TextStyle style;
    // Points become pixels here: a size of 24 at 1.5 pixels per point gives 36.
    style.pixel_size = size * pixels_per_point_;
    std::vector<render::Feature> list_features;
    // OpenType feature tags are four characters long; entries of another length are skipped before
    // tag_of sees them.
    for (const auto& s : session_.filters().list_features())
        if (s.tag.size() == 4) list_features.push_back({render::tag_of(s.tag), s.value});

    for (const auto& row : layout_.rows) {
        if (!rules::row_near_band(row, scroll_y_, H)) continue;
        // From list to canvas coordinates: a row at y 1000 with the offset at 960 is drawn at 40.
        // The result is negative for a row that is partly scrolled off the top.
        const int top = row.y - scroll_y_;
        if (row.kind == rules::RowKind::header) {
            p.setFont(fonts_.section);
            p.setPen(muted);
            text_left(p, 16, top + 18, qs(row.label));
            p.setPen(line);
            p.drawLine(16, top + rules::HEAD_H - 4, W - 16, top + rules::HEAD_H - 4);
            continue;
        }
        const catalog::FamilyRecord& f = *row.family;
        const bool is_selected = selected && *selected == f.name;
        const int h = row.height;
        if (is_selected) {
            p.setPen(QPen(blue, 2));
            p.setBrush(panel2);
            p.drawRect(
                QRectF(5, top + 5, W - 10, h - 10));  // a 2-pixel outline inside x 4..W-4, y 4..h-4
            p.setBrush(Qt::NoBrush);
        }
        const std::size_t at = index.position_of(&f);
        const double ratio = at < index.ratio.size() ? index.ratio[at] : rules::DEFAULT_LINE_RATIO;
        // S is the sample's centre measured from the row's top. The star uses it too, so both stay
        // level at any preview size.
        const int S = rules::sample_centre(ratio, size, pixels_per_point_);
        const bool fav = session_.annotations().is_favorite(f.name);

        p.setFont(fonts_.title);
        p.setPen(fav ? star : muted);
        // on_click decides by STAR_ZONE whether a press hits the star, so moving the star's x
        // means checking that constant as well.
        text_centre(p, 22, top + S, fav ? QStringLiteral("★") : QStringLiteral("☆"));

        p.setFont(fonts_.small);
        p.setPen(muted);
        const QString name = qs(f.name);
        text_left(p, 48, top + 16, name);
        // Words after the name: where the family comes from and what its files say.
        int after = 48 + p.fontMetrics().horizontalAdvance(name) + 10;
        // Each word moves the start of the next one along. With a name 100 wide the first word
        // starts at 158; if that word is 70 wide, the next starts at 238.
        auto word = [&](const QColor& colour, const QString& text) {
            p.setPen(colour);
            text_left(p, after, top + 16, text);
            after += p.fontMetrics().horizontalAdvance(text) + 10;
        };
        const FamilyCatalog& catalog = session_.family_catalog();
        // From a library folder: browsable, not installed.
        if (catalog.is_library_only(f.name)) word(blue, QStringLiteral("not installed"));
        if (catalog.restricted().contains(f.name)) word(marks_ink, QStringLiteral("no embedding"));
        if (catalog.duplicated().contains(f.name)) word(muted, QStringLiteral("copies"));

        // The sample may run past the right edge; the cover box hides its end, and the clip
        // keeps it out of the margin beyond the box.
        p.save();
        p.setClipRect(QRect(0, top, W - 6, h));
        if (const catalog::FaceRef* face = list_face(f)) {
            // From the file itself: nothing per family goes through Qt's font matching.
            style.colour = ink;
            // If the cache returns no face, the sample stays blank but the rest of the row is
            // still drawn. The toolkit branch below serves families for which list_face gives
            // null.
            if (const auto loaded = faces_->face({face->path, face->index})) {
                // The list's feature choices, each only for a face that has the feature.
                style.features.clear();
                for (const render::Feature& feature : list_features)
                    if (render::has_feature(*loaded, feature.tag))
                        style.features.push_back(feature);
                const render::ShapedLine line = render::shape(loaded.get(), sample, style);
                // The same centring as baseline_for, but with the shaped line's own ascent and
                // descent and without rounding to whole pixels.
                const qreal baseline = top + S + (line.ascent - line.descent) / 2;
                render::draw(p, *loaded, line, QPointF(48, baseline), W - 6 - 48, style);
            }
        } else {
            p.setFont(font_for(session_.family_catalog().toolkit_name(f.name), size));
            p.setPen(ink);
            text_left(p, 48, top + S, sample);
        }
        p.restore();

        // With W = 400 the box spans 304 to 394, exactly up to the clip's edge and just short of
        // the selection outline. It takes the row's own background colour, so it is invisible
        // except where it cuts the sample.
        p.fillRect(QRect(W - 96, top + 8, 90, h - 16), is_selected ? panel2 : panel);

        const auto cat = t.cat_color(f.category.empty() ? std::string_view("other")
                                                        : std::string_view(f.category));
        p.setFont(fonts_.small);
        // A category without a colour in the theme is drawn muted.
        p.setPen(cat ? hex(*cat) : muted);
        text_right(p, W - 16, top + 18, badge_text(f.category));

        QStringList marks;
        if (f.has_extras) marks << QStringLiteral("extras");
        if (f.has_multi_script) marks << QStringLiteral("scripts");
        if (session_.annotations().has_notes(f.name)) marks << QStringLiteral("notes");
        if (!marks.isEmpty()) {
            p.setPen(marks_ink);
            text_right(p, W - 16, top + 40, marks.join(QStringLiteral(" · ")));
        }
    }
}

// ---- Scrolling, selection and keys: they redraw, never lay the list out again ----

int FontList::view_h() const {
    // At least 1, so that paging still moves and the bar's page step is not zero while the canvas
    // has no height.
    return std::max(canvas_->height(), 1);
}

int FontList::max_scroll() const {
    return rules::max_scroll(layout_.total_h, view_h());
}

// Has to run after any change to the offset, the list's total height or the canvas height.
void FontList::clamp_scroll() {
    scroll_y_ = rules::clamp_scroll(scroll_y_, layout_.total_h, view_h());
}

void FontList::scroll_to(int y) {
    scroll_y_ = y;
    clamp_scroll();
    redraw();
}

// setRange and setValue can both emit valueChanged. The flag covers both calls; without it
// on_scrollbar would take the bar's half-updated value for a user's scroll and overwrite
// scroll_y_.
void FontList::sync_scrollbar() {
    // The bar works in list pixels: its thumb spans [scroll_y, scroll_y + V) of total_h.
    syncing_scrollbar_ = true;
    // The range goes first because setValue clamps to the range in force: with an old maximum of
    // 500, an offset of 900 would be cut to 500.
    scroll_->setRange(0, max_scroll());
    scroll_->setPageStep(view_h());
    scroll_->setSingleStep(rules::WHEEL_STEP);
    scroll_->setValue(scroll_y_);
    syncing_scrollbar_ = false;
}

// The scrollbar's commands (arrows, track, drag) arrive as its new value.
void FontList::on_scrollbar(int value) {
    if (syncing_scrollbar_) return;
    scroll_y_ = value;
    clamp_scroll();
    sync_scrollbar();
    canvas_->update();
}

// Moves by one canvas height: with a view of 600, paging down from 200 aims for 800 before
// clamping. It returns false while a text field has the focus, so the key can reach that field;
// otherwise it returns true, even at the end of the list.
bool FontList::page(int direction) {
    if (typing_focus()) return false;
    scroll_y_ += direction * view_h();
    clamp_scroll();
    redraw();
    return true;
}

bool FontList::jump_edge(int end) {
    if (typing_focus()) return false;
    // Both targets lie within the range by definition, so no clamp is needed.
    scroll_y_ = end == 1 ? max_scroll() : 0;
    redraw();
    return true;
}

// The canvas and the scrollbar both send their wheel events here and share wheel_rest_, a member
// so that its value lasts from one event to the next.
void FontList::on_wheel(QWheelEvent* event) {
    guarded("wheel", [&] {
        // Whole notches of 120 scroll 72 pixels each.
        scroll_y_ +=
            rules::wheel_scroll(rules::whole_notches(event->angleDelta().y(), wheel_rest_));
        clamp_scroll();
        redraw();
    });
}

// y is in list coordinates, so callers add the scroll offset first. The result is null past the
// rows or while they are stale, and otherwise points into layout_, where the next refresh_list
// invalidates it.
const rules::ListRow* FontList::row_at(int y) const {
    if (!rows_current()) return nullptr;
    const int i = rules::row_at(layout_.rows, y);
    return i < 0 ? nullptr : &layout_.rows[static_cast<std::size_t>(i)];
}

void FontList::on_click(QMouseEvent* event) {
    guarded("click", [&] {
        const QPointF pos = event->position();
        const rules::ListRow* row = row_at(scroll_y_ + static_cast<int>(pos.y()));
        if (!row || row->kind != rules::RowKind::family) return;
        // The name is copied before anything changes: toggling a favorite can run refresh_list
        // through its listener, which replaces the rows that row points into.
        const std::string name(row->label);
        canvas_->setFocus(Qt::MouseFocusReason);
        // The zone runs the full height of the row, not just around the star, and includes its
        // right edge.
        if (pos.x() <= rules::STAR_ZONE) {
            session_.annotations().toggle_favorite(name);
        } else {
            select(name);
        }
    });
}

// A widget gets a double click as press, release, double click, release: the second press
// arrives only as this event. The first press has already toggled in the star zone (so this
// second toggle leaves the mark as it was) or selected the family (which this then toggles).
void FontList::on_double(QMouseEvent* event) {
    guarded("double click", [&] {
        const rules::ListRow* row = row_at(scroll_y_ + static_cast<int>(event->position().y()));
        if (row && row->kind == rules::RowKind::family)
            session_.annotations().toggle_favorite(std::string(row->label));
    });
}

// Returns true only if a target row was found and selected. Callers treat false as a key that was
// not used.
bool FontList::move_selection(int delta) {
    if (typing_focus() || !rows_current()) return false;
    return guarded("move selection", [&] {
        const auto& selected = session_.selection().selected();
        const auto target = rules::move_target(
            layout_.rows, selected ? std::optional<std::string_view>(*selected) : std::nullopt,
            delta);
        if (!target) return false;
        // The target is a view, so it becomes an owned string before select changes the session's
        // own copy of the name.
        select(std::string(*target));
        // The row is found by the session's current selection rather than by the target, so the
        // list scrolls to what is really selected.
        for (const auto& r : layout_.rows) {
            if (r.kind == rules::RowKind::family && session_.selection().selected() &&
                r.label == *session_.selection().selected()) {
                ensure_visible(r.y, r.height);
                break;
            }
        }
        return true;
    });
}

// Redraws on its own account, so the canvas is updated even if the session sends no
// selectionChanged.
void FontList::select(const std::string& name) {
    session_.selection().select(name);
    redraw();
}

void FontList::ensure_visible(int y, int h) {
    scroll_y_ = rules::ensure_visible(y, h, scroll_y_, view_h());
    clamp_scroll();
    redraw();
}

bool FontList::canvas_key(QKeyEvent* event) {
    // Ctrl, Alt and Meta combinations are left to the window, so Ctrl+Shift+C is not taken for the
    // plain C that pins. Shift alone is let through.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
        case Qt::Key_F:
            // F and C count as handled even with nothing selected, so those keys do not travel on
            // to the window.
            guarded("favorite", [&] {
                if (session_.selection().selected())
                    session_.annotations().toggle_favorite(*session_.selection().selected());
            });
            return true;
        case Qt::Key_U:
            guarded("stamp", [&] { session_.stamp_active_project(); });
            return true;
        case Qt::Key_C:
            guarded("pin", [&] {
                if (session_.selection().selected())
                    session_.pin_board().toggle_pin(*session_.selection().selected());
            });
            return true;
        // When there is no row to move to this returns false, and the canvas then passes the key
        // on.
        case Qt::Key_Down:
            return move_selection(1);
        case Qt::Key_Up:
            return move_selection(-1);
        default:
            return false;
    }
}

// Scrolling and selection keys for the window as a whole. Each action checks typing_focus itself
// and returns false while the user types, which leaves the key to the text field.
bool FontList::window_key(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            return move_selection(1);
        case Qt::Key_Up:
            return move_selection(-1);
        case Qt::Key_PageUp:
            return page(-1);
        case Qt::Key_PageDown:
            return page(1);
        case Qt::Key_Home:
            return jump_edge(0);
        case Qt::Key_End:
            return jump_edge(1);
        default:
            return false;
    }
}

// ---- What assistive technology reads ----

QString FontList::row_name(std::size_t row) const {
    if (row >= layout_.rows.size()) return {};
    const rules::ListRow& r = layout_.rows[row];
    if (r.kind == rules::RowKind::header) {
        // Headings are drawn upper-cased; a reader says the words, not the letters.
        const QString text = qs(std::string(r.label)).toLower();
        // "SANS SERIF" is read as "Sans serif". An empty label is returned as it is, because
        // front() needs at least one character.
        return text.isEmpty() ? text : text.front().toUpper() + text.mid(1);
    }
    return qs(std::string(r.label));
}

// Not const, since list_face may add to its cache. Stale rows give an empty text because the
// family pointer is read below.
QString FontList::row_description(std::size_t row) {
    if (row >= layout_.rows.size() || !rows_current()) return {};
    const rules::ListRow& r = layout_.rows[row];
    if (r.kind == rules::RowKind::header) return QStringLiteral("heading");
    const catalog::FamilyRecord& f = *r.family;
    const catalog::FaceRef* face = list_face(f);
    return qs(rules::row_description(
        f, {.favorite = session_.annotations().is_favorite(f.name),
            .library_only = session_.family_catalog().is_library_only(f.name),
            .noted = session_.annotations().has_notes(f.name),
            .license = session_.annotations().license_status(f),
            .face = face ? std::string_view(face->subfamily) : std::string_view{},
            .restricted = session_.family_catalog().restricted().contains(f.name),
            .duplicated = session_.family_catalog().duplicated().contains(f.name)}));
}

// The kind is checked as well as the label, so a heading that happens to spell the selected
// family's name does not count as selected.
bool FontList::row_selected(std::size_t row) const {
    const auto& selected = session_.selection().selected();
    return row < layout_.rows.size() && selected &&
           layout_.rows[row].kind == rules::RowKind::family && layout_.rows[row].label == *selected;
}

// Empty when nothing is selected or when the selected family has no row in the present layout.
std::optional<std::size_t> FontList::selected_row() const {
    const auto& selected = session_.selection().selected();
    if (!selected) return std::nullopt;
    for (std::size_t i = 0; i < layout_.rows.size(); ++i)
        if (layout_.rows[i].kind == rules::RowKind::family && layout_.rows[i].label == *selected)
            return i;
    return std::nullopt;
}

// Does what a click on the family's name does and also scrolls it into view, but leaves the
// keyboard focus alone. Headings cannot be activated.
bool FontList::activate_row(std::size_t row) {
    if (row >= layout_.rows.size() || !rows_current()) return false;
    const rules::ListRow& r = layout_.rows[row];
    if (r.kind != rules::RowKind::family) return false;
    // Position and height are copied out because r refers into layout_, and select can set off
    // listeners before they are used.
    const int y = r.y, h = r.height;
    select(std::string(r.label));
    ensure_visible(y, h);
    return true;
}

}  // namespace quirelle::app
