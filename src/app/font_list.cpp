// The font list: layout, drawing, preview phrase and size.

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "guard.h"
#include "list_canvas.h"
#include "quirelle_app.h"
#include "view/scroll.h"

namespace quirelle::app {

namespace {

QColor hex(std::string_view c) {
    // The length is passed along because a string_view need not end in a null character.
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

// Tk-style anchors: the text's box (ascent + descent) centred on y.
int baseline_for(const QFontMetrics& fm, int y_centre) {
    // With ascent 12, descent 4 and centre 50 the baseline is 54: the box runs from 42 to 58,
    // centred on 50.
    return y_centre + (fm.ascent() - fm.descent()) / 2;
}

void text_left(QPainter& p, int x, int y_centre, const QString& text) {
    p.drawText(x, baseline_for(p.fontMetrics(), y_centre), text);
}

// `x` is the right edge. The width is measured in the painter's current font, so the font must be
// set before the call.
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
    // An empty category counts as "other", the same substitution _paint_list makes when it picks
    // the badge's colour.
    const std::string_view key =
        category.empty() ? std::string_view("other") : std::string_view(category);
    const std::string_view label = view::category_label(key);
    if (!label.empty())
        return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    // Lower-cased first, then the first letter after each non-letter is raised: "slab-serif"
    // becomes "Slab-Serif", and "3d" becomes "3D".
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

// Filters, lays out, repairs the scroll position and the selection, then redraws. Each step uses
// what the one before it left, so the order matters.
void QuirelleApp::refresh_list() {
    guarded("refresh_list", [this] {
        // Must come first: it also rebuilds _family_index for a new catalog and stores the glyph
        // code points that _sync_glyph_hint reads below.
        const std::vector<const catalog::FamilyRecord*> shown = filtered();
        const auto& ratios = _family_index.ratio;
        const catalog::FamilyRecord* base = families.data();
        layout = view::layout_list(
            shown, {var_category.get(), var_sort.get(), _preview_size(), _tk_scaling},
            [&](const catalog::FamilyRecord& f) {
                // The records in `shown` point into `families`, so the distance from its start is
                // the index into the ratios: the third family gives 2. An index outside the table
                // gets the default ratio.
                const auto i = static_cast<std::size_t>(&f - base);
                return i < ratios.size() ? ratios[i] : view::DEFAULT_LINE_RATIO;
            });
        // The new layout may be shorter than the old scroll offset.
        _clamp_scroll();

        // Only family rows count, as a group header could carry the same label as a family.
        const bool still_shown =
            selected &&
            std::any_of(layout.rows.begin(), layout.rows.end(), [&](const view::ListRow& r) {
                return r.kind == view::RowKind::family && r.label == *selected;
            });
        if (!still_shown) {
            // Called while `selected` still names the old family; the lines below overwrite that
            // name.
            if (selected) _save_note();
            if (shown.empty()) {
                selected.reset();
            } else {
                selected = shown.front()->name;
            }
            // Runs for an emptied selection too, not only for a newly chosen family.
            _load_detail();
        }
        _redraw();
        // Counts families. layout.rows also holds the headers and would give too high a figure.
        _sync_glyph_hint(shown.size());
        _set_status(QStringLiteral("%1 shown  ·  %2 installed  ·  %3 favorites")
                        .arg(shown.size())
                        .arg(families.size())
                        .arg(_favs.size()));
    });
}

void QuirelleApp::_redraw() {
    _sync_scrollbar();
    // update() only queues a paint, so several redraws within one event become a single one.
    if (canvas) canvas->update();
}

// Tries the lower-cased name exactly, then a name that extends the other by whole words, in either
// direction. "inter" and "inter display" match, but "inter" and "interstate" do not, because the
// next character must be a space. The first such entry in the map wins; with none, the family's
// own name is used.
QString QuirelleApp::_tk_name(const std::string& family) const {
    if (family.empty()) return QStringLiteral("Segoe UI");
    const std::string key = view::lower(family);
    if (const auto it = tk_names.find(key); it != tk_names.end()) return qs(it->second);
    for (const auto& [name, form] : tk_names) {
        if ((name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
             name[key.size()] == ' ') ||
            (key.size() > name.size() && key.compare(0, name.size(), name) == 0 &&
             key[name.size()] == ' '))
            return qs(form);
    }
    return qs(family);
}

QFont QuirelleApp::_font(const QString& family, int size, bool bold, bool italic) {
    const auto key = std::make_tuple(family, size, bold, italic);
    if (const auto it = _font_cache.find(key); it != _font_cache.end()) return it->second;
    // Checked only after a miss, so the cache reaches at most 161 fonts before it is emptied.
    // Fonts are returned by value, so clearing it leaves the callers' copies intact.
    if (_font_cache.size() > 160) _font_cache.clear();
    QFont f(family);
    // QFont rejects point sizes of zero and below.
    f.setPointSize(std::max(size, 1));
    f.setBold(bold);
    f.setItalic(italic);
    // QFont never refuses a family: an unknown one draws in the toolkit's substitute.
    _font_cache.emplace(key, f);
    return f;
}

int QuirelleApp::_preview_size() const {
    return view::preview_size_from(var_size.get());
}

std::vector<std::string> QuirelleApp::_presets() const {
    std::string custom;
    try {
        custom = store->get_setting("custom_phrase", "");
    } catch (const std::exception&) {
        // the presets stay usable without the saved phrase
    }
    return view::presets(custom);
}

void QuirelleApp::_cycle_preset() {
    // No position is kept: the phrase now in the entry decides which one follows.
    var_preview.set(view::next_preset(var_preview.get(), _presets()));
}

// The argument is ignored in favour of _preview_size(), the figure the layout uses. Size changes
// row heights, so the list is laid out again. That may also change the selection, so `selected` is
// tested afterwards.
void QuirelleApp::_on_size(int) {
    const int s = _preview_size();
    if (size_value) size_value->setText(QString::number(s));
    phrase_font.setPointSize(s);
    if (preview_entry) preview_entry->setFont(phrase_font);
    refresh_list();
    if (selected) _apply_preview_fonts();
}

// The phrase changes no row height: no layout, only a redraw.
void QuirelleApp::_on_preview_text(const std::string&) {
    _redraw();
    _apply_preview_fonts();
}

// Ignores the dirty rectangle and paints the whole visible band, with the background first.
void QuirelleApp::_paint_list(QPainter& p, const QRect&) {
    const int W = std::max(canvas->width(), 200);
    const int H = std::max(canvas->height(), 100);
    p.fillRect(QRect(0, 0, W, H), color("panel"));
    p.setRenderHint(QPainter::TextAntialiasing);
    // Only the first load shows this; a reload with families present keeps drawing the list.
    if (_loading && families.empty()) {
        p.setFont(ui_title);
        p.setPen(color("muted"));
        text_centre(p, W / 2, H / 2, QStringLiteral("Reading installed fonts…"));
        return;
    }
    // Rows point into families: when that list has been replaced and refresh_list has not
    // run yet, draw nothing rather than read the old records.
    if (!layout.rows.empty() && !_family_index.built_for(families)) return;
    if (layout.rows.empty()) {
        p.setFont(ui);
        p.setPen(color("muted"));
        text_centre(p, W / 2, H / 2, QStringLiteral("No fonts match these filters."));
        return;
    }

    const QString sample = qs(view::sample_text(var_preview.get()));
    const int size = _preview_size();
    const QColor muted = color("muted"), ink = color("ink"), line = color("line"),
                 panel = color("panel"), panel2 = color("panel2"), blue = color("blue"),
                 star = color("star"), pink = color("pink");

    for (const auto& row : layout.rows) {
        if (!view::row_near_band(row, scroll_y, H)) continue;
        // Rows are stored in list coordinates: a row at 1200 with the list scrolled by 1000 is
        // drawn at 200.
        const int top = row.y - scroll_y;
        if (row.kind == view::RowKind::header) {
            p.setFont(ui_section);
            p.setPen(muted);
            text_left(
                p, 16, top + 18,
                QString::fromUtf8(row.label.data(), static_cast<qsizetype>(row.label.size())));
            p.setPen(line);
            p.drawLine(16, top + view::HEAD_H - 4, W - 16, top + view::HEAD_H - 4);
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
        // The same lookup as in refresh_list. The two must agree, or the sample would be centred
        // for a different height than its row was given.
        const double ratio =
            static_cast<std::size_t>(&f - families.data()) < _family_index.ratio.size()
                ? _family_index.ratio[static_cast<std::size_t>(&f - families.data())]
                : view::DEFAULT_LINE_RATIO;
        const int S = view::sample_centre(ratio, size, _tk_scaling);

        p.setFont(ui_title);
        p.setPen(_favs.contains(f.name) ? star : muted);
        text_centre(p, 22, top + S,
                    _favs.contains(f.name) ? QStringLiteral("★") : QStringLiteral("☆"));

        p.setFont(ui_small);
        p.setPen(muted);
        text_left(p, 48, top + 16, qs(f.name));

        // The sample may run past the right edge; the cover box hides its end, and the clip
        // keeps it out of the margin beyond the box.
        p.save();
        // In a canvas 600 wide the clip ends at 594, exactly where the cover box (504 to 594)
        // ends.
        p.setClipRect(QRect(0, top, W - 6, h));
        p.setFont(_font(_tk_name(f.name), size));
        p.setPen(ink);
        text_left(p, 48, top + S, sample);
        p.restore();

        // Painted after the sample and before the badge and marks, which stand on it. It takes the
        // row's own background, so the box itself does not show.
        p.fillRect(QRect(W - 96, top + 8, 90, h - 16), is_selected ? panel2 : panel);

        const auto cat = t->cat_color(f.category.empty() ? std::string_view("other")
                                                         : std::string_view(f.category));
        p.setFont(ui_small);
        p.setPen(cat ? hex(*cat) : muted);
        text_right(p, W - 16, top + 18, badge_text(f.category));

        QStringList marks;
        if (f.has_extras) marks << QStringLiteral("extras");
        if (f.has_multi_script) marks << QStringLiteral("scripts");
        if (_noted.contains(f.name)) marks << QStringLiteral("notes");
        if (!marks.isEmpty()) {
            p.setPen(pink);
            text_right(p, W - 16, top + 40, marks.join(QStringLiteral(" · ")));
        }
    }
}

}  // namespace quirelle::app
