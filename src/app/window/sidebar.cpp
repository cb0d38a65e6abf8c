/*
 * Builds the column of filter controls and keeps it in step with the settings, the catalog, the
 * annotations and the filters. A click on a control calls a setter on the filters; what is drawn
 * then follows from the change signal, so the model and not the widget holds the truth. Chips and
 * folder rows are cleared and made anew on such signals, while the check boxes, the script picker
 * and the character buttons stay and are only updated. Rescans, new folders and activation leave
 * as signals for the owner to act on. The glyph hint is refreshed by a call that brings the number
 * of fonts shown, after the filtering has run.
 */
#include "window/sidebar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "charnames.h"
#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/filters.h"
#include "model/settings.h"
#include "rules/chip_flow.h"
#include "rules/glyph_names.h"
#include "support/event_hook.h"
#include "text.h"

namespace quirelle::app {

namespace {

// Text only: no key is handled here, so a changed shortcut needs this line changed too. The dots
// lie outside ASCII, hence the fromUtf8 where it is used.
constexpr const char* KEY_HINTS =
    "F favorite  ·  C pin to compare  ·  U stamp project  ·  Ctrl+F search  ·  F5 rescan";
constexpr const char* NO_PROJECTS = "No projects yet. Set one up top, then press U on a font.";

}  // namespace

// Widgets appear in the order they are added to the layout, so moving a block moves it on screen.
// The four model objects are used by handlers for as long as the sidebar lives and must outlast
// it. The listeners come last because their handlers touch boxes and pickers made further up.
Sidebar::Sidebar(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                 Filters& filters, const UiFonts& fonts, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      annotations_(annotations),
      filters_(filters),
      fonts_(fonts) {
    tag(this, "panel");
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the panel colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    auto* pad = vbox(this, 14, 14, 14, 14);
    (void)pad;
    QWidget* content = scrollable(this);
    auto* lay = vbox(content, 0, 0, 0, 0);

    // Both gaps are in pixels and zero adds none: section("FILTERS", 16) leaves 16 above the
    // caption and the default 8 below, while the first section starts flush with the top.
    auto section = [&](const char* caption, int above = 0, int below = 8) {
        if (above) lay->addSpacing(above);
        section_label(content, lay, QString::fromUtf8(caption), fonts_.section);
        if (below) lay->addSpacing(below);
    };
    // The label is returned without being placed, so the caller must add it to the layout; box
    // below adds its frame itself. The width limit makes the text wrap inside the column instead
    // of widening it.
    auto muted_note = [&](const QString& s) {
        auto* label = new QLabel(s, content);
        label->setFont(fonts_.small);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMaximumWidth(rules::CHIP_WRAP);
        tag(label, "panel", "muted");
        return label;
    };
    // An empty frame that holds a section's place, so its content can be replaced later without
    // disturbing the order around it. Its layout must stay a vertical box, since chip_row casts it
    // to QVBoxLayout.
    auto box = [&] {
        auto* frame = new QFrame(content);
        tag(frame, "panel");
        vbox(frame, 0, 0, 0, 0);
        lay->addWidget(frame);
        return frame;
    };
    // The lambdas that outlive the constructor copy this pointer; capturing a local by reference
    // there would dangle.
    Filters* s = &filters_;

    section("GLYPH SEARCH");
    glyph_ = new QLineEdit(content);
    glyph_->setFont(fonts_.ui);
    glyph_->setStyleSheet(QStringLiteral("padding: 6px 6px;"));
    tag(glyph_, "panel2", "ink");
    ring(glyph_);
    // The same pair goes to the binding and to the hint, so both read and write one filter value.
    auto get_glyph = [s] { return s->choices().glyph; };
    auto set_glyph = [s](const std::string& v) { s->set_glyph(v); };
    bind_line_edit(glyph_, s, &Filters::filterChanged, get_glyph, set_glyph);
    add_hint(glyph_, std::string(rules::GLYPH_HINT), get_glyph, set_glyph);
    lay->addWidget(glyph_);
    lay->addSpacing(6);
    glyph_hint_ = muted_note(qs(rules::GLYPH_IDLE));
    lay->addWidget(glyph_hint_);
    // The characters a name query matches; shown by show_glyph_hint, hidden while unused.
    picks_ = new QFrame(content);
    tag(picks_, "panel");
    vbox(picks_, 0, 4, 0, 0);
    for (std::size_t i = 0; i < rules::PICK_SHOWN; ++i) {
        auto* pick = flat_button(picks_, {}, fonts_.small, 4, 2);
        pick->setStyleSheet(pick->styleSheet() + QStringLiteral(" text-align: left;"));
        pick->setMaximumWidth(rules::CHIP_WRAP);
        tag(pick, "panel", "ink");
        tag_active(pick, "panel2", "blue");
        // The buttons are reused for changing characters, so the code point is read from the
        // property at click time and not captured. The filter then receives the character itself
        // in place of the typed name: U+00E9 arrives as the two bytes C3 A9.
        connect(pick, &QPushButton::clicked, this, [this, pick] {
            guarded("character pick", [&] {
                std::string glyph;
                text::append_utf8(glyph, static_cast<char32_t>(pick->property("cp").toUInt()));
                filters_.set_glyph(glyph);
            });
        });
        picks_->layout()->addWidget(pick);
    }
    picks_->hide();
    lay->addWidget(picks_);

    section("FILTERS", 16);
    check(content, "Favorites only", &rules::FilterChoices::fav_only, &Filters::set_fav_only);
    check(content, "Extra glyphs / other scripts", &rules::FilterChoices::extras_only,
          &Filters::set_extras_only);
    check(content, "Has notes / projects", &rules::FilterChoices::notes_only,
          &Filters::set_notes_only);
    check(content, "Same style in several files", &rules::FilterChoices::dups_only,
          &Filters::set_dups_only);
    check(content, "Active only", &rules::FilterChoices::active_only, &Filters::set_active_only);

    section("CATEGORY", 16, 6);
    cat_box_ = box();

    section("WRITING SYSTEM", 16, 6);
    script_ = new DropDown(content);
    script_->setEditable(false);
    script_->setFont(fonts_.small);
    script_->addItem(QStringLiteral("All"));
    // The activated signal comes from a choice by the user, not from setting the index in code, so
    // refilling the picker does not write to the filter.
    connect(script_, &QComboBox::activated, this, [this](int) {
        guarded("writing system", [this] {
            const QString label = script_->currentText();
            // The label "All" stands for the key "all", which means no restriction; other labels
            // are used as the key unchanged.
            filters_.set_script(label == QLatin1String("All") ? "all" : ss(label));
        });
    });
    lay->addWidget(script_);

    section("LICENCE", 16, 6);
    license_box_ = box();

    section("PROJECTS", 16, 6);
    project_box_ = box();

    section("LIBRARY", 16, 6);
    // Two boxes share this section: the source chips here and the folder rows below. A change of
    // the folder list can thus redraw the rows alone.
    source_box_ = box();
    lay->addSpacing(4);
    library_box_ = box();
    lay->addSpacing(4);
    add_library_ =
        flat_button(content, QStringLiteral("Add a library folder…"), fonts_.small, 8, 4);
    add_library_->setObjectName(QStringLiteral("add_library"));
    add_library_->setToolTip(QStringLiteral("Ctrl+L"));
    tag(add_library_, "panel2", "ink");
    tag_active(add_library_, "pink", "on_primary");
    connect(add_library_, &QPushButton::clicked, this, [this] { emit addLibraryRequested(); });
    lay->addWidget(add_library_);

    lay->addSpacing(22);
    rescan_ = flat_button(content, QStringLiteral("Rescan fonts"), fonts_.small, 8, 7);
    tag(rescan_, "blue", "on_accent");
    tag_active(rescan_, "pink", "on_primary");
    connect(rescan_, &QPushButton::clicked, this, [this] { emit rescanRequested(); });
    lay->addWidget(rescan_);

    lay->addSpacing(16);
    lay->addWidget(muted_note(QString::fromUtf8(KEY_HINTS)));
    lay->addStretch(1);

    // No signal announces the state that already holds, so the first fill is called directly. It
    // covers the script picker and the folder rows as well.
    rebuild_chips();
    listen(&filters_, &Filters::filterChanged, this, "sidebar",
           [this](Filter field) { guarded("filters", [&] { on_filter(field); }); });
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "sidebar", [this] { rebuild_chips(); });
    listen(&annotations_, &Annotations::usageChanged, this, "sidebar", [this] { rebuild_chips(); });
    listen(&settings_, &Settings::libraryFoldersChanged, this, "sidebar",
           [this] { rebuild_library_rows(); });
}

// Makes one row for each library folder, in the order the settings give. The theme's colours are
// read at this moment, so the chips keep them until the next rebuild.
void Sidebar::rebuild_library_rows() {
    clear_children(library_box_);
    const theme::Theme& t = settings_.theme();
    for (const std::string& folder : settings_.library_folders()) {
        auto* row = new QFrame(library_box_);
        tag(row, "panel");
        auto* row_lay = hbox(row, 0, 1, 0, 1);
        auto* name = new QLabel(row);
        name->setFont(fonts_.small);
        const QString full = qs(folder);
        // Eliding in the middle keeps the start of the path and the folder's own name readable. If
        // "…" measures 9 pixels, the name gets CHIP_WRAP - 28 - 25, that is CHIP_WRAP - 53; the
        // tooltip has the full path.
        name->setText(
            QFontMetrics(fonts_.small)
                .elidedText(full, Qt::ElideMiddle,
                            // Room for the "…" and "×" chips (8 pixels of padding a side).
                            rules::CHIP_WRAP - 28 -
                                (QFontMetrics(fonts_.small).horizontalAdvance(QStringLiteral("…")) + 16)));
        name->setToolTip(full);
        tag(name, "panel", "ink");
        row_lay->addWidget(name, 1);
        auto* drop = chip_button(row, QStringLiteral("×"), fonts_.small, t, t.panel2, t.ink, 0);
        drop->setToolTip(QStringLiteral("Stop listing this folder's fonts"));
        drop->setProperty("folder", full);
        Settings* s = &settings_;
        connect(drop, &QPushButton::clicked, this, [s, folder] {
            guarded("library folder", [s, folder] { s->remove_library_folder(folder); });
        });
        // Activation of the whole folder: the "…" chip's menu, or the row's context menu.
        const QString folder_q = full;
        // One menu serves both the chip and the right click. The row owns it, so it goes when the
        // row is cleared.
        QMenu* menu = activation_menu(
            row, [this, folder_q](bool on) { emit folderActivationRequested(folder_q, on); });
        auto* more = chip_button(row, QStringLiteral("…"), fonts_.small, t, t.panel2, t.ink, 0);
        more->setToolTip(QStringLiteral("Activate or deactivate this folder's fonts"));
        more->setAccessibleName(QStringLiteral("Activation of ") + full);
        more->setMenu(menu);
        // Setting a menu makes Qt draw an arrow beside the text, which this rule removes. It is
        // appended because setStyleSheet replaces the whole sheet and would drop the chip's
        // colours.
        more->setStyleSheet(more->styleSheet() +
                            QStringLiteral(" QPushButton::menu-indicator { image: none; width: 0; }"));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the row's own coordinates, while popup needs screen coordinates.
        connect(row, &QWidget::customContextMenuRequested, this,
                [row, menu](const QPoint& at) { menu->popup(row->mapToGlobal(at)); });
        // The layout order decides what is seen: "…" stands before "×" although it was made after
        // it.
        row_lay->addWidget(more);
        row_lay->addWidget(drop);
        library_box_->layout()->addWidget(row);
    }
}

// The menu belongs to `owner` and is deleted with it, so a rebuild of the chips or rows leaves no
// menus behind. `request` is called with true for activation and false for deactivation.
QMenu* Sidebar::activation_menu(QWidget* owner, std::function<void(bool)> request) {
    auto* menu = new QMenu(owner);
    menu->setFont(fonts_.small);
    for (const bool on : {true, false}) {
        QAction* act =
            menu->addAction(on ? QStringLiteral("Activate all") : QStringLiteral("Deactivate all"));
        // The action fires long after this function has returned, so the outer lambda holds its
        // own copies; the inner one may use references because it is built afresh during the
        // click.
        connect(act, &QAction::triggered, this,
                [request, on] { guarded("activation", [&request, on] { request(on); }); });
    }
    return menu;
}

// Redraws just what depends on the changed field. The check boxes and the glyph field have their
// own bindings to the filters, so they need nothing here.
void Sidebar::on_filter(Filter field) {
    switch (field) {
        case Filter::category:
        case Filter::license:
        case Filter::project:
        case Filter::source:
            rebuild_chips();
            break;
        case Filter::script:
            sync_script_picker();
            break;
        default:
            break;
    }
}

// One function serves all the check boxes: `field` names the member to read and `set` the method
// that writes it, and the two must belong to the same choice. The box is appended to the parent's
// layout, which must already exist.
QCheckBox* Sidebar::check(QWidget* parent, const char* label, bool rules::FilterChoices::*field,
                          void (Filters::*set)(bool)) {
    auto* cb = new QCheckBox(QString::fromUtf8(label), parent);
    cb->setFont(fonts_.ui);
    // The box can be reached with Tab, but a mouse click leaves the keyboard focus where it was.
    cb->setFocusPolicy(Qt::TabFocus);
    tag(cb, "panel", "ink");
    tag_active(cb, "panel", "ink");
    // Done before the connection below, so showing the initial state does not call the setter.
    cb->setChecked(filters_.choices().*field);
    Filters* s = &filters_;
    connect(cb, &QCheckBox::toggled, this,
            [s, set](bool on) { guarded("filter", [s, set, on] { (s->*set)(on); }); });
    listen(&filters_, &Filters::filterChanged, cb, "sidebar", [this, cb, field] {
        // After a click the filter and the box already agree and nothing happens. A change from
        // elsewhere sets the box, whose toggled signal calls the setter once more with the value
        // the filter already holds.
        if (cb->isChecked() != filters_.choices().*field) cb->setChecked(filters_.choices().*field);
    });
    parent->layout()->addWidget(cb);
    return cb;
}

// Replaces the content of `parent` with rows of chips, one for each key and label pair. The rows
// are worked out from the labels first, as lists of indexes into `items`. The chip whose key
// equals `current` is drawn as selected; if no key matches, none is.
void Sidebar::chip_row(QWidget* parent, const std::vector<rules::KeyLabel>& items,
                       const std::string& current, void (Filters::*set)(const std::string&),
                       bool category_accents) {
    clear_children(parent);
    auto* rows_lay = static_cast<QVBoxLayout*>(parent->layout());
    const theme::Theme& t = settings_.theme();

    std::vector<std::string> labels;
    labels.reserve(items.size());
    for (const auto& [key, label] : items) labels.emplace_back(label);

    bool first = true;
    for (const auto& indexes : rules::sidebar_chip_rows(labels)) {
        auto* row = new QFrame(parent);
        auto* row_lay = new QHBoxLayout(row);
        // Chips keep 1 pixel above and below; every row after the first 4 more above.
        row_lay->setContentsMargins(0, first ? 1 : 5, 0, 1);
        row_lay->setSpacing(0);
        first = false;
        for (std::size_t i : indexes) {
            // An own copy, because the click handler keeps the key after `items` is gone.
            const std::string key(items[i].first);
            const bool on = key == current;
            // Unselected chips take the panel colour and a selected one blue. With category
            // accents a selected chip takes its category's colour instead, and stays blue when the
            // theme has none for that key.
            std::string_view fill = t.panel2;
            if (on) {
                fill = t.blue;
                if (category_accents)
                    if (auto c = t.cat_color(key)) fill = *c;
            }
            const std::string_view ink = on ? theme::contrast_on(fill, t) : t.ink;
            // A label wider than the column is shortened on screen; the estimate above
            // still counts every character, so the rows stay where the arithmetic puts them.
            const QString full = qs(items[i].second);
            // The 2 * 8 is the chip's padding on both sides, so text and padding together fit into
            // CHIP_WRAP.
            const QString shown = QFontMetrics(fonts_.small)
                                      .elidedText(full, Qt::ElideRight, rules::CHIP_WRAP - 2 * 8);
            auto* chip = chip_button(row, shown, fonts_.small, t, fill, ink, 3);
            if (shown != full) chip->setToolTip(full);
            // Holds the key, not the shown text, which may be shortened. rebuild_chips reads it
            // back to attach the project menus.
            chip->setProperty("chip", QString::fromStdString(key));
            chip->setProperty("selected", on);
            Filters* s = &filters_;
            // The setter can lead through filterChanged back to rebuild_chips and replace the very
            // chip that was clicked, so the handler must not touch the chip or its row afterwards.
            connect(chip, &QPushButton::clicked, this,
                    [s, set, key] { guarded("chip", [s, set, key] { (s->*set)(key); }); });
            row_lay->addWidget(chip, 0, Qt::AlignVCenter);
            row_lay->addSpacing(4);
        }
        // Takes up the rest of the width, which keeps the chips at the left at their own size.
        row_lay->addStretch(1);
        rows_lay->addWidget(row);
    }
}

// Redraws everything that depends on the filters, the catalog or the projects, ending with the
// script picker and the folder rows, so one call is enough after any of these changes.
void Sidebar::rebuild_chips() {
    const rules::FilterChoices& f = filters_.choices();
    chip_row(cat_box_, {rules::CAT_FILTERS.begin(), rules::CAT_FILTERS.end()}, f.category,
             &Filters::set_category, true);
    chip_row(license_box_, {rules::LICENSE_FILTERS.begin(), rules::LICENSE_FILTERS.end()},
             f.license_filter, &Filters::set_license_filter, false);

    chip_row(source_box_, {rules::SOURCE_FILTERS.begin(), rules::SOURCE_FILTERS.end()}, f.source,
             &Filters::set_source, false);

    const std::vector<std::string> projects = annotations_.projects();
    if (!projects.empty()) {
        // "All" comes first and carries the key that lifts the restriction: projects Atlas and
        // Birch give the chips All, Atlas, Birch.
        std::vector<rules::KeyLabel> items{{"all", "All"}};
        for (const auto& p : projects) items.emplace_back(p, p);
        chip_row(project_box_, items, f.project_filter, &Filters::set_project_filter, false);
        // A project's fonts switched on for the job, or off after it: from the chip's menu.
        for (QPushButton* chip : project_box_->findChildren<QPushButton*>()) {
            // The chips sit inside row frames, so the search has to go deeper than the box's
            // direct children.
            const QString project = chip->property("chip").toString();
            // This chip stands for no particular project, so there is nothing to activate through
            // it.
            if (project == QStringLiteral("all")) continue;
            QMenu* menu = activation_menu(chip, [this, project](bool on) {
                emit projectActivationRequested(project, on);
            });
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QWidget::customContextMenuRequested, this,
                    [chip, menu](const QPoint& at) { menu->popup(chip->mapToGlobal(at)); });
        }
    } else {
        // chip_row does the clearing in the other branch; here old chips or an older note must be
        // removed first.
        clear_children(project_box_);
        auto* label = new QLabel(QString::fromUtf8(NO_PROJECTS), project_box_);
        label->setFont(fonts_.small);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMaximumWidth(rules::CHIP_WRAP);
        tag(label, "panel", "muted");
        project_box_->layout()->addWidget(label);
    }
    sync_script_picker();
    rebuild_library_rows();
}

// Fills the picker from the scripts found in the catalog and selects the entry that pick_script
// names for the current filter. The filter itself is not changed.
void Sidebar::sync_script_picker() {
    const std::vector<std::string> scripts = rules::collect_scripts(catalog_.families());
    const rules::ScriptPick pick = rules::pick_script(filters_.choices().script, scripts);
    // Clearing and adding entries moves the current index; the blocker keeps the picker's signals
    // silent until the function returns.
    const QSignalBlocker quiet(script_);
    script_->clear();
    script_->addItem(QStringLiteral("All"));
    for (const auto& sc : scripts) script_->addItem(qs(sc));
    // The picker is not editable, so this selects the entry with that text. Without a match "All"
    // stays selected, since the first entry added to an empty picker becomes the current one.
    script_->setCurrentText(qs(pick.label));
}

// `shown` is the number that goes into the hint's text. Call it after the filtering, because the
// search result is read from the filters and not worked out here.
void Sidebar::show_glyph_hint(std::size_t shown) {
    // Resolved once, by the filtering that decided what the list shows.
    const rules::GlyphSearch& search = filters_.glyph_search();
    glyph_hint_->setText(qs(rules::glyph_search_hint(search, shown)));
    const auto picks = pick_buttons();
    for (std::size_t i = 0; i < picks.size(); ++i) {
        QPushButton* pick = picks[i];
        // Offer i goes to button i: with three offers the first three buttons are filled and shown
        // and the others hidden. Offers beyond the last button get none.
        if (i < search.offers.size()) {
            const char32_t cp = search.offers[i];
            pick->setText(qs(rules::offer_label(cp, charnames::system_names())));
            // The click handler reads this value, so it must change together with the text.
            pick->setProperty("cp", static_cast<uint>(cp));
            pick->show();
        } else {
            pick->hide();
        }
    }
    const std::string more = rules::more_offers_text(search);
    if (!more.empty() && !more_picks_) {
        // Made when first needed: an empty note would read as a caption.
        more_picks_ = new QLabel(picks_);
        more_picks_->setFont(fonts_.small);
        more_picks_->setWordWrap(true);
        more_picks_->setMaximumWidth(rules::CHIP_WRAP);
        tag(more_picks_, "panel", "muted");
        picks_->layout()->addWidget(more_picks_);
    }
    // Once made, the note is kept and hidden while there is nothing to say.
    if (more_picks_) {
        more_picks_->setText(qs(more));
        more_picks_->setVisible(!more.empty());
    }
    // Without offers the whole frame goes, so its margin leaves no gap under the hint.
    picks_->setVisible(!search.offers.empty());
}

// Direct children come back in the order they were made, which show_glyph_hint relies on to match
// offers to buttons. The note in the same frame is a QLabel and so is not among them.
std::vector<QPushButton*> Sidebar::pick_buttons() const {
    const QList<QPushButton*> picks =
        picks_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    return {picks.begin(), picks.end()};
}

}  // namespace quirelle::app
