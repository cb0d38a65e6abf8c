// The detail panel: the selected family's summary, face picker, specimen, glyph chart and
// pills, and the choice of a drawable font for one face of a family.

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "catalog/chart.h"
#include "event_hook.h"
#include "guard.h"
#include "quirelle_app.h"
#include "view/chip_flow.h"
#include "view/detail_logic.h"
#include "view/scroll.h"

namespace quirelle::app {

namespace {

// Which named text style ("g" glyphs, "h" headings) a run of the glyph box carries.
constexpr int GLYPH_STYLE_PROPERTY = QTextFormat::UserProperty + 1;

// Margins are given as left, top, right, bottom. The layout is installed on the widget as it is
// made, so the widget must not have one yet.
QVBoxLayout* vbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

QHBoxLayout* hbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

// The length is passed along because a string_view need not end in a null character.
QString hex(std::string_view colour) {
    return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()));
}

// Lays the pills out from the left and wraps them at the host's real width, each at its own
// size: the panel's width (and its scrollbar) decide the rows, not an estimate made before
// the panel was laid out, and a pill is never squeezed below its text. A pill keeps 6 pixels
// to its right and 2 above and below.
class PillFlow : public QLayout {
public:
    // Giving the parent to QLayout installs this as its layout, so making the object is all that
    // is needed.
    explicit PillFlow(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // Deletes the layout items, which belong to the layout, but not the labels they stand for;
    // those belong to their parent widget. The class is named in the call because virtual dispatch
    // no longer reaches a derived class in a destructor.
    ~PillFlow() override {
        while (QLayoutItem* item = PillFlow::takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // give null and not fail.
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr;
    }
    // The caller owns the item it gets. Later items move down one place, which is why taking index
    // 0 again and again empties the list.
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same code that setGeometry places with, so the height asked for and the
    // rows drawn agree for a given width.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    // As wide as the widest pill and one row high: pills of 40 and 90 by 20 pixels give 90 by 24.
    // The height for more rows comes from heightForWidth.
    QSize minimumSize() const override {
        QSize widest;
        for (QLayoutItem* item : items_) widest = widest.expandedTo(item->sizeHint());
        return items_.empty() ? QSize() : widest + QSize(0, 2 * GAP_Y);
    }
    // The width of all pills in a single row, gaps included: 40 and 90 give 46 + 96 = 142.
    QSize sizeHint() const override {
        int width = 0;
        for (QLayoutItem* item : items_) width += item->sizeHint().width() + GAP_X;
        return {width, minimumSize().height()};
    }
    // The base call records the rectangle, which geometry() later returns; place then moves the
    // pills inside it.
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    static constexpr int GAP_X = 6, GAP_Y = 2;

    // Places the items in `rect` (or only measures); gives the height used.
    int place(const QRect& rect, bool apply) const {
        if (items_.empty()) return 0;
        // Kept in the order of items_, because the rows come back as indexes that are used on
        // items_ below.
        std::vector<int> widths;
        widths.reserve(items_.size());
        for (QLayoutItem* item : items_) widths.push_back(item->sizeHint().width() + GAP_X);
        // The gap after the last pill of a row may run past the edge; the pill may not.
        const auto rows =
            view::flow_rows(widths, rect.width() + GAP_X, view::Overflow::new_row_unless_empty);
        int y = rect.y();
        for (const auto& row : rows) {
            int x = rect.x(), height = 0;
            for (std::size_t i : row) {
                const QSize hint = items_[i]->sizeHint();
                // Only a pill wider than the whole panel is cut to it.
                if (apply)
                    items_[i]->setGeometry(
                        QRect(x, y + GAP_Y, std::min(hint.width(), rect.width()), hint.height()));
                x += hint.width() + GAP_X;
                height = std::max(height, hint.height());
            }
            // The tallest pill sets the row's height, with a gap above and below: two rows of 20
            // pixel pills use 48.
            y += height + 2 * GAP_Y;
        }
        return y - rect.y();
    }

    std::vector<QLayoutItem*> items_;
};

// Clears `_loading_detail` however filling the panel ends.
struct LoadingGuard {
    // Set to false at the end and not to its former value, so two guards on one flag must not be
    // nested: the inner one would end the loading state early.
    bool& flag;
    explicit LoadingGuard(bool& f) : flag(f) { flag = true; }
    ~LoadingGuard() { flag = false; }
};

}  // namespace

// ---- Building ----

void QuirelleApp::_build_detail(QWidget* parent) {
    // A layout already on the parent has to be a QVBoxLayout, because the cast does not check it.
    auto* outer =
        parent->layout() ? static_cast<QVBoxLayout*>(parent->layout()) : vbox(parent, 0, 0, 0, 0);

    // Everything above the save bar scrolls; the bar stays on the card's bottom edge.
    auto* upper = new QFrame(parent);
    _tag(upper, "panel");
    vbox(upper, 14, 14, 14, 0);
    // Widgets that should scroll take this content widget as their parent; those of the save bar
    // take the bar.
    QWidget* content = _scrollable(upper);
    outer->addWidget(upper, 1);

    auto* bar = new QFrame(parent);
    _tag(bar, "panel");
    auto* bar_lay = vbox(bar, 14, 8, 14, 14);
    // "&&" shows one "&": a single one would mark a mnemonic.
    save_btn = _flat_button(bar, QStringLiteral("Save notes && licence"), ui_bold, 12, 10);
    _tag(save_btn, "orange", "on_primary");
    _tag_active(save_btn, "yellow", "on_primary");
    connect(save_btn, &QPushButton::clicked, this,
            [this] { guarded("save", [this] { _on_save_click(); }); });
    bar_lay->addWidget(save_btn);
    bar_lay->addSpacing(6);
    save_status = new QLabel(bar);
    save_status->setFont(ui_small);
    save_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    save_status->setWordWrap(true);
    _tag(save_status, "panel", "muted");
    bar_lay->addWidget(save_status);
    outer->addWidget(bar, 0);

    auto* lay = vbox(content, 0, 0, 0, 0);
    // Adds the label to the column as it is made, so the calls must stand in the order the
    // headings appear. The builders of the later sections get the same function.
    const FieldLabel field_label = [this, content, lay](const QString& text) {
        auto* label = new QLabel(text, content);
        label->setFont(ui_section);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        _tag(label, "panel", "muted");
        lay->addWidget(label);
        return label;
    };

    // Head row: name and favorite star.
    auto* head = new QFrame(content);
    _tag(head, "panel");
    auto* head_lay = hbox(head, 0, 0, 0, 0);
    detail_name = new QLabel(QString::fromUtf8(view::PICK_A_FONT), head);
    detail_name->setFont(ui_bold);
    detail_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail_name->setWordWrap(true);
    // The width hint is ignored, so a long family name wraps in the room there is instead of
    // widening the panel.
    detail_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _tag(detail_name, "panel", "ink");
    head_lay->addWidget(detail_name, 1);
    QFont star_font(_ui_family(), 16);
    fav_btn = _flat_button(head, QStringLiteral("☆"), star_font, 0, 0);
    // The width is taken from the font and not from the text, so changing between the two stars
    // does not shift the name. An average width of 9 gives 9 * 2 + 8 = 26 pixels.
    fav_btn->setFixedWidth(QFontMetrics(star_font).averageCharWidth() * 2 + 8);
    _tag(fav_btn, "panel", "star");
    _tag_active(fav_btn, "panel", "star");
    connect(fav_btn, &QPushButton::clicked, this,
            [this] { guarded("favorite", [this] { _toggle_selected_favorite(); }); });
    head_lay->addWidget(fav_btn, 0, Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(head);

    lay->addSpacing(2);
    detail_meta = new QLabel(content);
    detail_meta->setFont(ui_small);
    detail_meta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail_meta->setWordWrap(true);
    _tag(detail_meta, "panel", "muted");
    lay->addWidget(detail_meta);
    lay->addSpacing(8);

    field_label(QStringLiteral("WEIGHT"));
    lay->addSpacing(4);
    weight_combo = new QComboBox(content);
    weight_combo->setEditable(false);
    weight_combo->setFont(ui);
    weight_combo->addItem(QStringLiteral("Regular"));
    bind_combo_text(weight_combo, var_weight);
    // QComboBox sends activated for a user's choice and not when code changes the index, so
    // filling the list does not come through here.
    connect(weight_combo, &QComboBox::activated, this, [this](int index) {
        guarded("weight", [&] {
            // Choosing the item already shown still counts as a choice.
            if (!_loading_detail) var_weight.set(ss(weight_combo->itemText(index)));
            _on_weight();
        });
    });
    lay->addWidget(weight_combo);
    lay->addSpacing(10);

    specimen = new QLabel(QString::fromUtf8(FOX), content);
    specimen->setFont(ui_title);
    specimen->setWordWrap(true);
    specimen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    specimen->setContentsMargins(12, 10, 12, 10);
    specimen->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _tag(specimen, "panel2", "ink");
    lay->addWidget(specimen);
    lay->addSpacing(8);

    field_label(QStringLiteral("ALPHABET  ·  SYMBOLS  ·  EXTRA GLYPHS"));
    lay->addSpacing(4);
    auto* glyph_frame = new QFrame(content);
    _tag(glyph_frame, "panel");
    auto* glyph_lay = hbox(glyph_frame, 0, 0, 0, 0);
    glyphs = new QTextEdit(glyph_frame);
    glyphs->setReadOnly(true);
    glyphs->setFont(ui);
    glyphs->setFrameShape(QFrame::NoFrame);
    glyphs->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // This margin, at top and bottom, is the 20 in the fixed height below.
    glyphs->document()->setDocumentMargin(10);
    // A bar that is there from the start keeps the text width the same for short and long charts,
    // so the lines do not wrap anew when it would appear.
    glyphs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    glyphs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for eight lines of the interface font: a line spacing of 18 gives 144 + 20 + 2 = 166
    // pixels. The chart's own font may be larger and then shows fewer lines.
    glyphs->setFixedHeight(QFontMetrics(ui).lineSpacing() * 8 + 20 + 2);
    glyphs->viewport()->setCursor(Qt::ArrowCursor);
    _tag(glyphs, "panel2", "ink");
    _tag(glyphs->viewport(), "panel2");
    _tag(glyphs->verticalScrollBar(), "panel");
    _ring(glyphs);
    // The type is tested before the cast, which is valid for wheel events alone; other events are
    // answered with false.
    hook(glyphs->viewport(), [this](QEvent* e) {
        if (e->type() != QEvent::Wheel) return false;
        return _on_glyph_wheel(static_cast<QWheelEvent*>(e));
    });
    glyph_lay->addWidget(glyphs);
    lay->addWidget(glyph_frame);
    lay->addSpacing(8);

    chip_host = new QFrame(content);
    _tag(chip_host, "panel");
    // With the width hint ignored, the panel sets the width and PillFlow answers with the height
    // its rows need.
    chip_host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new PillFlow(chip_host);
    lay->addWidget(chip_host);
    lay->addSpacing(6);

    extras_label = new QLabel(content);
    extras_label->setFont(ui_small);
    extras_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    extras_label->setWordWrap(true);
    extras_label->setMaximumWidth(360);
    _tag(extras_label, "panel", "ink");
    lay->addWidget(extras_label);
    lay->addSpacing(8);

    _build_tracking_detail(content, field_label);
    _build_notes(content, field_label);
    // Takes up spare height at the end, so the sections stay together at the top of a tall panel.
    lay->addStretch(1);

    // Stands after the section builders because boxes that are still null are skipped, and one
    // made later would stay open for typing.
    _set_editors_enabled(false);  // until a family is selected
    _sync_save_label();
}

// ---- Filling ----

void QuirelleApp::_load_detail() {
    const catalog::FamilyRecord* family = _current_family();
    // Reached with nothing selected and also when the selected name is no longer in the list. The
    // chart and save label calls look up the state themselves and so show their idle form.
    if (!family) {
        detail_name->setText(QString::fromUtf8(view::PICK_A_FONT));
        detail_meta->clear();
        extras_label->clear();
        fav_btn->setText(QStringLiteral("☆"));
        _set_editors_enabled(false);
        _fill_glyph_chart();
        _sync_save_label();
        return;
    }
    _set_editors_enabled(true);
    // Copies: a store call below may not outlive a rebuilt family list, but names do.
    const std::string name = family->name;
    {
        // While the flag is set _on_weight returns early, so the weight put in below is not taken
        // for a user's choice and does not redraw the chart halfway through.
        LoadingGuard loading(_loading_detail);

        detail_name->setText(qs(name));
        fav_btn->setText(_favs.contains(name) ? QStringLiteral("★") : QStringLiteral("☆"));
        detail_meta->setText(qs(view::detail_meta_text(*family)));

        const std::vector<std::string> values = _weight_values(*family);
        const auto remembered = _weight_choice.find(name);
        // A family not visited before passes a null pointer, one visited before its remembered
        // weight. The result is stored again below, so the next visit starts from what was really
        // shown.
        const std::string choice = view::initial_weight(
            values, remembered == _weight_choice.end() ? nullptr : &remembered->second);
        {
            // Clearing and adding entries moves the current index, and listeners would see those
            // passing values. The final choice is handed to var_weight once, after the block.
            const QSignalBlocker block(weight_combo);
            weight_combo->clear();
            for (const auto& v : values) weight_combo->addItem(qs(v));
            weight_combo->setCurrentText(qs(choice));
        }
        var_weight.set(choice);
        _weight_choice[name] = choice;

        _render_pills();
        extras_label->setText(qs(view::extras_text(*family)));

        // A note in _notes is used first and the store is asked on a miss. Licences have no such
        // second step: a family missing from _licenses gets an empty record and so blank boxes.
        store::Note note;
        if (const auto it = _notes.find(name); it != _notes.end())
            note = it->second;
        else
            note = store->get_note(name);
        store::LicenseRecord record;
        if (const auto it = _licenses.find(name); it != _licenses.end()) record = it->second;

        var_license_source.set(record.source);
        var_license_note.set(record.note);
        _render_license();
        _refresh_license_sources();

        // Emptied so that a project name typed for the previous family is not left standing for
        // this one.
        var_project.set("");
        _render_project_chips();

        var_tags.set(note.tags);
        notes->clear();
        notes->setPlainText(qs(note.body));

        _refresh_project_lists();
        project_hint->setText(qs(view::tags_in_use_text(store->all_tags())));
    }
    // Cleared after the boxes are filled, since setPlainText sends change signals, and a note just
    // loaded must not count as edited.
    _notes_dirty = false;
    // From here on the calls read var_weight through _current_face, so they must follow the block
    // that sets it.
    _apply_preview_fonts();
    _fill_glyph_chart();
    _sync_save_label();
}

std::vector<std::string> QuirelleApp::_weight_values(const catalog::FamilyRecord& family) const {
    return view::_weight_values(family);
}

// Gives a pointer into families, valid until that list changes, or null when nothing is selected
// or the name is gone. The search compares exact names and takes the first match.
const catalog::FamilyRecord* QuirelleApp::_current_family() const {
    if (!selected) return nullptr;
    for (const auto& f : families)
        if (f.name == *selected) return &f;
    return nullptr;
}

// Depends on var_weight as well as on the selection, so after a change of family it is meaningful
// only once the new weight is set.
const catalog::FaceRef* QuirelleApp::_current_face() const {
    const catalog::FamilyRecord* family = _current_family();
    return family ? view::face_for_weight(*family, var_weight.get()) : nullptr;
}

std::pair<std::string, std::string> QuirelleApp::_style_parts(const std::string& subfamily) const {
    const view::StyleParts parts = view::_style_parts(subfamily);
    return {std::string(parts.weight), std::string(parts.slant)};
}

// The face itself when the toolkit knows it by family and style name (fontconfig lists a
// face such as "Condensed Black Italic" as a style of its family, not as a family); else
// the candidate names, and the family with the weight and slant its name implies.
QFont QuirelleApp::_styled_font(const std::string& family, const std::string& subfamily, int size,
                                const std::string& full_name) {
    const QString base = _tk_name(family);
    // A blank style cannot be matched against the font database, so it goes straight to the choice
    // by name at the end.
    if (!view::trim(subfamily).empty()) {
        // Qt splits a family by foundry ("Nimbus Sans [URW ]", "Nimbus Sans [UKWN]"), each
        // with some of the styles: look through all of them, same name before same traits.
        QString plain = base;
        // "Nimbus Sans [URW ]" becomes "Nimbus Sans". The closing bracket is required so that a
        // name with a bracket in the middle stays whole, and a position above 0 so that the result
        // is never empty.
        if (const auto at = plain.indexOf(QLatin1String(" [")); at > 0 && plain.endsWith(']'))
            plain.truncate(at);
        // found and names grow together in take, so the index match_style returns for a name also
        // picks its family and style.
        std::vector<std::pair<QString, QString>> found;  // (family, style)
        std::vector<std::string> names;
        auto take = [&](const QString& fam) {
            for (const QString& style : QFontDatabase::styles(fam)) {
                found.emplace_back(fam, style);
                names.push_back(ss(style));
            }
        };
        // The family as named is listed first, and the loop leaves it out so that its styles are
        // not entered twice.
        if (QFontDatabase::hasFamily(base)) take(base);
        // The bracket in the prefix keeps other families out: for "Nimbus Sans" it accepts "Nimbus
        // Sans [UKWN]" but not "Nimbus Sans Narrow".
        for (const QString& fam : QFontDatabase::families())
            if (fam != base && (fam == plain || fam.startsWith(plain + QLatin1String(" ["))))
                take(fam);
        if (const auto i = view::match_style(subfamily, names)) {
            const auto& [fam, style] = found[*i];
            // The size is set once more with a floor of 1, because Qt does not accept a point size
            // of 0 or less.
            QFont f = QFontDatabase::font(fam, style, size);
            f.setPointSize(std::max(size, 1));
            return f;
        }
    }
    // The fallback works on names alone. The first function turns a candidate into the toolkit's
    // name for it, the second tells whether a lowered name is among tk_names.
    const view::FontPick pick = view::pick_styled_font(
        family, subfamily, full_name,
        [this](std::string_view name) { return ss(_tk_name(std::string(name))); },
        [this](std::string_view lowered) { return tk_names.contains(std::string(lowered)); });
    return _font(qs(pick.family), size, pick.bold, pick.italic);
}

// The style comes from the face, else from the weight box, else it is "Regular", so _styled_font
// gets a style even for a family without a matching face. Without a family it is the title font.
QFont QuirelleApp::_preview_font(int size) {
    const catalog::FamilyRecord* family = _current_family();
    if (!family) return ui_title;
    const catalog::FaceRef* face = _current_face();
    std::string subfamily = face ? face->subfamily : std::string();
    if (subfamily.empty()) subfamily = var_weight.get();
    if (subfamily.empty()) subfamily = "Regular";
    return _styled_font(family->name, subfamily, size, face ? face->full_name : std::string());
}

void QuirelleApp::_apply_preview_fonts() {
    // The specimen and the glyph box are tested one by one, so a call before the panel is built
    // does nothing, and one without a glyph box still updates the specimen.
    if (!specimen) return;
    const int size = view::specimen_points(var_size.get());
    specimen->setText(qs(view::preview_phrase(var_preview.get())));
    specimen->setFont(_preview_font(size));
    if (!glyphs) return;

    QTextCharFormat g;
    // The chart's size is derived from the specimen's, so one size setting moves both.
    g.setFont(_preview_font(view::chart_points(size)));
    g.setForeground(color("ink"));
    // The mark travels with the text, and the loop below uses it to tell glyphs from headings at
    // the next change of font or colour.
    g.setProperty(GLYPH_STYLE_PROPERTY, QStringLiteral("g"));
    QTextCharFormat h;
    h.setFont(ui_section);
    h.setForeground(color("muted"));
    h.setProperty(GLYPH_STYLE_PROPERTY, QStringLiteral("h"));
    // The wheel handler scrolls by this many pixels a line, so it is renewed with the font; the
    // floor of 1 keeps the wheel working when a font reports no line height.
    _glyph_line_step = std::max(QFontMetrics(g.font()).lineSpacing(), 1);

    // Restyle what the box shows, run by run, as a text widget's named styles would.
    QTextDocument* doc = glyphs->document();
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QString style = frag.charFormat().property(GLYPH_STYLE_PROPERTY).toString();
            if (style.isEmpty()) continue;
            // Setting the start and then the end with KeepAnchor selects the run: position 10 and
            // length 5 select 10 to 15.
            cursor.setPosition(frag.position());
            cursor.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            // setCharFormat replaces the whole format, mark included. Both new formats carry their
            // mark, so the run can be found again; text without one was skipped above.
            cursor.setCharFormat(style == QLatin1String("g") ? g : h);
        }
    }
    glyphs->setCurrentCharFormat(g);
    // Kept on the widget for _fill_glyph_chart, which writes new text with the same two formats.
    glyphs->setProperty("glyph_format_g", QVariant::fromValue(QTextFormat(g)));
    glyphs->setProperty("glyph_format_h", QVariant::fromValue(QTextFormat(h)));
}

void QuirelleApp::_fill_glyph_chart() {
    if (!glyphs) return;
    const catalog::FamilyRecord* family = _current_family();
    std::vector<catalog::ChartSection> sections;
    if (family) {
        const catalog::FaceRef* face = _current_face();
        // The index is part of the key because one font file can hold several faces. Without a
        // face or path the key is an empty path and 0, which such families share.
        const std::pair<std::string, int> key{face ? face->path : std::string(),
                                              face ? face->index : 0};
        if (const auto it = _chart_cache.find(key); it != _chart_cache.end()) {
            sections = it->second;
        } else {
            // An empty path is passed as nullopt. The result is cached with the key, so going back
            // to a weight does not read the font again.
            sections = catalog::glyph_chart(
                key.first.empty() ? std::nullopt : std::optional<std::string>(key.first),
                key.second);
            _chart_cache.emplace(key, sections);
        }
    }
    // Must run before the two formats are read below: it builds them from the current face, and
    // older ones would draw the new chart in the previous family's font.
    _apply_preview_fonts();

    const QTextCharFormat g =
        glyphs->property("glyph_format_g").value<QTextFormat>().toCharFormat();
    const QTextCharFormat h =
        glyphs->property("glyph_format_h").value<QTextFormat>().toCharFormat();
    glyphs->clear();
    QTextCursor cursor(glyphs->document());
    if (!family) {
        cursor.insertText(QString::fromUtf8(view::GLYPH_IDLE_TEXT), h);
    } else {
        bool first = true;
        for (const auto& [title, chars] : sections) {
            // The blank line goes between sections and not before the first. Two sections come out
            // as heading, line break, characters, blank line, heading, line break, characters.
            if (!first) cursor.insertText(QStringLiteral("\n\n"), h);
            first = false;
            cursor.insertText(qs(title).toUpper() + QLatin1Char('\n'), h);
            cursor.insertText(qs(chars), g);
        }
    }
    // Both the cursor and the bar go back to the top, so a new chart does not open at the place
    // where the last one was left.
    glyphs->moveCursor(QTextCursor::Start);
    glyphs->verticalScrollBar()->setValue(0);
}

void QuirelleApp::_on_weight() {
    // Leaves changes made during loading to _load_detail, which stores the weight and redraws once
    // itself.
    if (_loading_detail || !selected) return;
    _weight_choice[*selected] = var_weight.get();
    _apply_preview_fonts();
    // The chart is filled again and not just restyled, because another face of the family may hold
    // other glyphs.
    _fill_glyph_chart();
}

bool QuirelleApp::_on_glyph_wheel(QWheelEvent* event) {
    // _glyph_wheel_rest goes in with each event, so the count of notches can depend on earlier
    // ones. Qt reports 120 for a usual notch, and finer devices send smaller steps.
    const int lines =
        view::glyph_wheel_lines(view::whole_notches(event->angleDelta().y(), _glyph_wheel_rest));
    QScrollBar* bar = glyphs->verticalScrollBar();
    // With 3 lines and a step of 20 the bar moves 60 pixels down; a negative count moves it up.
    // The scroll bar itself keeps the value within its range.
    if (lines != 0) bar->setValue(bar->value() + lines * _glyph_line_step);
    // Accepted even when nothing moved, so that the panel around the box does not scroll once the
    // chart is at its end.
    event->accept();
    return true;
}

// The boxes keep showing the last family when nothing is selected; typing there could
// never be saved, so they take no input until a family is selected again.
void QuirelleApp::_set_editors_enabled(bool on) {
    // Project and source are typed into the line edit inside a combo box, which is null for a box
    // that cannot be edited. Null entries are skipped, so this may run before the boxes exist.
    for (QLineEdit* box :
         {tags_entry, license_note, project_combo ? project_combo->lineEdit() : nullptr,
          license_source ? license_source->lineEdit() : nullptr})
        if (box) box->setReadOnly(!on);
    if (notes) notes->setReadOnly(!on);
}

// ---- Pills ----

void QuirelleApp::_pill(QWidget* parent, const QString& text, const std::string& fill) {
    auto* pill = new QLabel(text, parent);
    pill->setFont(ui_small);
    // The text colour is worked out from the fill, so a pill stays readable on light and dark
    // fills. The padding is part of the label's size hint, by which PillFlow breaks the rows.
    pill->setStyleSheet(QStringLiteral("background-color: %1; color: %2; padding: 3px 8px;")
                            .arg(hex(fill), hex(theme::contrast_on(fill, *t))));
    // The parent must have a layout already; for chip_host that is the PillFlow made in
    // _build_detail.
    parent->layout()->addWidget(pill);
}

void QuirelleApp::_render_pills() {
    if (!chip_host) return;
    // Cleared before the family is looked up, so the old pills go even when nothing is selected
    // and calling this again does not add them twice.
    clear_children(chip_host);
    const catalog::FamilyRecord* family = _current_family();
    if (!family) return;
    // The status is asked for anew here, so calling this after a changed ruling is enough to bring
    // its pill up to date.
    const auto status = _license_status(*family).status;
    for (const auto& p : view::detail_pills(*family, status, *t))
        _pill(chip_host, qs(p.text), p.fill);
}

}  // namespace quirelle::app
