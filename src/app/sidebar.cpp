// The filter sidebar (glyph search, filter boxes, category, writing-system, licence and
// project chips, rescan, key hints) and the sort buttons of the list header.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "event_hook.h"
#include "quirelle_app.h"
#include "view/chip_flow.h"
#include "view/filtering.h"

namespace quirelle::app {

namespace {

// Builds the filter column and the sort buttons and keeps them in step with the observable values,
// the catalog and the store. _build_filters lays out the column and leaves the licence and project
// boxes empty; _rebuild_filter_chips fills those and replaces the category chips, script entries
// and sort buttons. A click on a chip goes through _set_var, which sets the value, rebuilds the
// chips and refreshes the list, while the check boxes and the script box only refresh the list. A
// chip's colours and selected state are fixed when it is made, so a change shows only after a
// rebuild.
QString hex(std::string_view c) {
    return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
}

QString text(std::string_view s) {
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Constructing the layout with w installs it there. _chip_row casts its parent's layout to
// QVBoxLayout without a check, so the boxes it fills must get theirs from here.
QVBoxLayout* column_layout(QWidget* w) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

constexpr const char* KEY_HINTS = "F favorite  ·  U stamp project  ·  Ctrl+F search  ·  F5 rescan";
constexpr const char* NO_PROJECTS = "No projects yet. Set one up top, then press U on a font.";

}  // namespace

// A flat chip or sort button in fixed colours. These carry no theme tag: every theme change
// rebuilds them.
static QPushButton* chip_button(QWidget* parent, const QString& label, const QFont& font,
                                const theme::Theme& t, std::string_view bg, std::string_view fg,
                                int pad_y) {
    auto* b = new QPushButton(label, parent);
    b->setFont(font);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard where it was, so throwing the clicked chip away in the rebuild
    // takes the focus from nothing.
    b->setFocusPolicy(Qt::NoFocus);
    // The four-string arg() fills %1 to %4 in one pass; the second arg() then puts the number into
    // %5, the lowest marker left.
    b->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; padding: %5px 8px; "
                       "border: none; } QPushButton:hover, QPushButton:pressed { "
                       "background-color: %3; color: %4; }")
            .arg(hex(bg), hex(fg), hex(t.pink), hex(t.ink))
            .arg(pad_y));
    return b;
}

void QuirelleApp::_build_filters(QWidget* parent) {
    auto* pad = new QVBoxLayout(parent);
    pad->setContentsMargins(14, 14, 14, 14);
    pad->setSpacing(0);
    QWidget* content = _scrollable(parent);
    auto* lay = column_layout(content);

    auto section = [&](const char* caption, int above = 0, int below = 8) {
        if (above) lay->addSpacing(above);
        auto* label = new QLabel(QString::fromUtf8(caption), content);
        label->setFont(ui_section);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        _tag(label, "panel", "muted");
        lay->addWidget(label);
        if (below) lay->addSpacing(below);
    };
    auto muted_note = [&](const QString& s) {
        auto* label = new QLabel(s, content);
        label->setFont(ui_small);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMaximumWidth(view::CHIP_WRAP);
        _tag(label, "panel", "muted");
        return label;
    };
    // An empty frame that holds a section's place in the column, so its rows can be rebuilt later
    // without disturbing the order of the sections.
    auto box = [&] {
        auto* frame = new QFrame(content);
        _tag(frame, "panel");
        column_layout(frame);
        lay->addWidget(frame);
        return frame;
    };

    section("GLYPH SEARCH");
    glyph_entry = new QLineEdit(content);
    glyph_entry->setFont(ui);
    glyph_entry->setStyleSheet(QStringLiteral("padding: 6px 6px;"));
    _tag(glyph_entry, "panel2", "ink");
    _ring(glyph_entry);
    bind_line_edit(glyph_entry, var_glyph);
    _placeholder(glyph_entry, var_glyph, std::string(view::GLYPH_HINT));
    lay->addWidget(glyph_entry);
    lay->addSpacing(6);
    glyph_hint = muted_note(text(view::GLYPH_IDLE));
    lay->addWidget(glyph_hint);

    section("FILTERS", 16);
    _check(content, "Favorites only", var_fav_only);
    _check(content, "Extra glyphs / other scripts", var_extras_only);
    _check(content, "Has notes / projects", var_notes_only);

    section("CATEGORY", 16, 6);
    cat_box = box();
    _chip_row(cat_box, {view::CAT_FILTERS.begin(), view::CAT_FILTERS.end()}, var_category, true);

    section("WRITING SYSTEM", 16, 6);
    script_combo = new QComboBox(content);
    script_combo->setEditable(false);
    script_combo->setFont(ui_small);
    script_combo->addItem(QStringLiteral("All"));
    bind_combo_text(script_combo, var_script_label);
    // activated is emitted only for a choice made by the user, so refilling the box in code does
    // not run _on_script_pick.
    connect(script_combo, &QComboBox::activated, this,
            [this](int) { guarded("writing system", [this] { _on_script_pick(); }); });
    lay->addWidget(script_combo);

    section("LICENCE", 16, 6);
    license_box = box();

    section("PROJECTS", 16, 6);
    project_box = box();

    lay->addSpacing(22);
    rescan_btn = _flat_button(content, QStringLiteral("Rescan fonts"), ui_small, 8, 7);
    _tag(rescan_btn, "blue", "on_accent");
    _tag_active(rescan_btn, "pink", "on_accent");
    connect(rescan_btn, &QPushButton::clicked, this,
            [this] { guarded("rescan", [this] { rescan(); }); });
    lay->addWidget(rescan_btn);

    lay->addSpacing(16);
    lay->addWidget(muted_note(QString::fromUtf8(KEY_HINTS)));
    // Takes up the spare height, so the sections stay together at the top.
    lay->addStretch(1);
}

QCheckBox* QuirelleApp::_check(QWidget* parent, const char* label, BoolVar& var) {
    auto* cb = new QCheckBox(QString::fromUtf8(label), parent);
    cb->setFont(ui);
    cb->setFocusPolicy(Qt::NoFocus);
    _tag(cb, "panel", "ink");
    _tag_active(cb, "panel", "ink");
    bind_check_box(cb, var);
    // Connected after the binding, because Qt runs a signal's slots in connection order and the
    // list is to be filtered by the new state.
    connect(cb, &QCheckBox::toggled, this,
            [this] { guarded("filter", [this] { refresh_list(); }); });
    // The parent must already have a layout, as content has from column_layout; a null one is not
    // caught here.
    parent->layout()->addWidget(cb);
    return cb;
}

// Replaces the whole content of parent with one chip per item, marking the one whose key equals
// var's value. The chips keep a reference to var, so it must outlive them; the callers here pass
// members of the window.
void QuirelleApp::_chip_row(QWidget* parent, const std::vector<view::KeyLabel>& items, TextVar& var,
                            bool category_accents) {
    clear_children(parent);
    auto* rows_lay = static_cast<QVBoxLayout*>(parent->layout());

    std::vector<std::string> labels;
    labels.reserve(items.size());
    for (const auto& [key, label] : items) labels.emplace_back(label);

    const std::string current = var.get();
    bool first = true;
    // Each row comes back as indexes into labels, which also index items because both are in the
    // same order.
    for (const auto& indexes : view::sidebar_chip_rows(labels)) {
        auto* row = new QFrame(parent);
        auto* row_lay = new QHBoxLayout(row);
        // Chips keep 1 pixel above and below; every row after the first 4 more above.
        row_lay->setContentsMargins(0, first ? 1 : 5, 0, 1);
        row_lay->setSpacing(0);
        first = false;
        for (std::size_t i : indexes) {
            // Copied, since the click handler needs the key long after items is gone.
            const std::string key(items[i].first);
            const bool on = key == current;
            std::string_view fill = t->panel2;
            if (on) {
                // A selected chip is blue unless accents are asked for and the theme has a colour
                // for this key.
                fill = t->blue;
                if (category_accents)
                    if (auto c = t->cat_color(key)) fill = *c;
            }
            // The fill of a selected chip varies with the category, so its text colour is worked
            // out from the fill; the other chips share one fill and use the plain ink.
            const std::string_view ink = on ? theme::contrast_on(fill, *t) : t->ink;
            // A label wider than the column is shortened on screen; the estimate above
            // still counts every character, so the rows stay where the arithmetic puts them.
            const QString full = text(items[i].second);
            // 2 * 8 is the left and right padding in chip_button's style sheet, so the two have to
            // change together.
            const QString shown =
                QFontMetrics(ui_small).elidedText(full, Qt::ElideRight, view::CHIP_WRAP - 2 * 8);
            auto* chip = chip_button(row, shown, ui_small, *t, fill, ink, 3);
            if (shown != full) chip->setToolTip(full);
            // control_identity reads this ahead of the button's text, so two long names that are
            // shortened to the same text still count as different chips.
            chip->setProperty("chip", QString::fromStdString(key));
            chip->setProperty("selected", on);
            connect(chip, &QPushButton::clicked, this,
                    [this, &var, key] { guarded("chip", [&] { _set_var(var, key); }); });
            row_lay->addWidget(chip, 0, Qt::AlignVCenter);
            row_lay->addSpacing(4);
        }
        row_lay->addStretch(1);
        rows_lay->addWidget(row);
    }
}

// The name serves as both the button's text and the value stored in var_sort. The parent's layout
// must be a QBoxLayout, as the cast below is unchecked.
void QuirelleApp::_sort_btn(QWidget* parent, const std::string& label) {
    const bool on = var_sort.get() == label;
    auto* b = chip_button(parent, qs(label), ui_small, *t, on ? t->blue : t->panel2,
                          on ? t->on_accent : t->ink, 4);
    b->setProperty("chip", qs(label));
    b->setProperty("selected", on);
    connect(b, &QPushButton::clicked, this,
            [this, label] { guarded("sort", [&] { _set_var(var_sort, label); }); });
    auto* box = static_cast<QBoxLayout*>(parent->layout());
    box->addWidget(b);
    box->addSpacing(4);
}

// The order matters: the rebuild reads the new value to mark the selected chip, and may itself
// change the project filter, so the list is refreshed last.
void QuirelleApp::_set_var(TextVar& var, const std::string& value) {
    var.set(value);
    _rebuild_filter_chips();
    refresh_list();
}

void QuirelleApp::_on_script_pick() {
    const std::string label = var_script_label.get();
    // The box shows "All" where the filter value is "all"; any other label is the filter value
    // itself, so Greek stays Greek. No rebuild is needed, as the box shows its own selection.
    var_script.set(label == "All" ? "all" : label);
    refresh_list();
}

// Leaves the list alone, so a caller refreshes it afterwards, as _set_var and _apply_catalog do.
// Parts of the sidebar that do not exist yet are skipped by the null checks.
void QuirelleApp::_rebuild_filter_chips() {
    const std::vector<std::string> scripts = view::collect_scripts(families);

    if (cat_box)
        _chip_row(cat_box, {view::CAT_FILTERS.begin(), view::CAT_FILTERS.end()}, var_category,
                  true);
    if (license_box)
        _chip_row(license_box, {view::LICENSE_FILTERS.begin(), view::LICENSE_FILTERS.end()},
                  var_license_filter, false);

    const std::vector<std::string> projects = store->all_projects();
    // Settled before the project chips are made, since they mark the value kept here as selected,
    // and done even when there is no project box.
    if (const std::string kept = view::keep_project_filter(var_project_filter.get(), projects);
        kept != var_project_filter.get())
        var_project_filter.set(kept);
    if (project_box) {
        if (!projects.empty()) {
            std::vector<view::KeyLabel> items{{"all", "All"}};
            for (const auto& p : projects) items.emplace_back(p, p);
            _chip_row(project_box, items, var_project_filter, false);
        } else {
            // _chip_row does its own clearing but is not called on this path; without this line
            // the old chips would stay beside the note.
            clear_children(project_box);
            auto* label = new QLabel(QString::fromUtf8(NO_PROJECTS), project_box);
            label->setFont(ui_small);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setMaximumWidth(view::CHIP_WRAP);
            _tag(label, "panel", "muted");
            project_box->layout()->addWidget(label);
        }
    }

    if (script_combo) {
        const view::ScriptPick pick = view::pick_script(var_script.get(), scripts);
        {
            // Clearing and refilling changes the current text several times, and the binding must
            // not pass those passing values on to var_script_label. The block ends with this
            // scope, before the values are set.
            const QSignalBlocker quiet(script_combo);
            script_combo->clear();
            script_combo->addItem(QStringLiteral("All"));
            for (const auto& s : scripts) script_combo->addItem(qs(s));
            script_combo->setCurrentText(qs(pick.label));
        }
        if (pick.script != var_script.get()) var_script.set(pick.script);
        // Set by hand because the binding heard nothing of the new text while the signals were
        // blocked.
        var_script_label.set(pick.label);
    }

    if (sort_row) {
        // Takes out the spacers along with the buttons but keeps the layout itself, to which
        // _sort_btn then appends.
        clear_children(sort_row);
        for (std::string_view name : view::SORTS) _sort_btn(sort_row, std::string(name));
    }
}

}  // namespace quirelle::app
