// Projects and licence tracking: the project chips and add box, the header's active project
// and the U stamp, the declared licence, the user's ruling chips and the bought-from and
// terms boxes (saved with the notes).

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "event_hook.h"
#include "quirelle_app.h"
#include "view/detail_logic.h"

namespace quirelle::app {

namespace {

// Giving the layout w as its parent installs it there, so w must not have a layout yet. Margins
// run left, top, right, bottom, and spacing is zero because callers place each gap themselves with
// addSpacing.
QHBoxLayout* hbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

// A string_view need not end in a zero byte, so the length is passed along with the data.
QString hex(std::string_view colour) {
    return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()));
}

// New choices for a drop-down without touching the text it shows or telling its listeners.
void set_choices(QComboBox* combo, const std::vector<std::string>& items) {
    // A null combo is allowed, since _refresh_project_lists goes on when only one of its two
    // drop-downs exists.
    if (!combo) return;
    const QSignalBlocker block(combo);
    // Taken before the list is emptied: clear() wipes an editable combo's text, and the first item
    // added to an empty combo becomes the current one.
    const QString text = combo->currentText();
    combo->clear();
    for (const auto& item : items) combo->addItem(qs(item));
    // An editable combo takes any text back. A fixed one can only select a matching item, so with
    // choices A and B an old text C leaves A showing.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentText(text);
}

}  // namespace

// Builds the section from top to bottom and fills it at the end. The cast is unchecked: inner must
// already have a QVBoxLayout, because the widgets made here are appended to it.
void QuirelleApp::_build_tracking_detail(QWidget* inner, const FieldLabel& field_label) {
    auto* lay = static_cast<QVBoxLayout*>(inner->layout());

    field_label(QStringLiteral("PROJECTS"));
    lay->addSpacing(4);
    project_chips = new QFrame(inner);
    _tag(project_chips, "panel");
    // The ignored width keeps a long row of chips from forcing the panel wider; the panel decides
    // the width, and the renderer breaks the rows to fit.
    project_chips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* chips_lay = new QVBoxLayout(project_chips);
    chips_lay->setContentsMargins(0, 0, 0, 0);
    chips_lay->setSpacing(4);
    lay->addWidget(project_chips);
    lay->addSpacing(4);

    auto* add_row = new QFrame(inner);
    _tag(add_row, "panel");
    auto* add_lay = hbox(add_row, 0, 0, 0, 0);
    project_combo = new QComboBox(add_row);
    project_combo->setEditable(true);
    // Enter must not add the typed text to the list by itself. The choices come from the store,
    // through set_choices, once a project has been recorded.
    project_combo->setInsertPolicy(QComboBox::NoInsert);
    project_combo->setFont(ui_small);
    project_combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bind_combo_text(project_combo, var_project);
    // Enter and the Add button run the same method, which reads the name from var_project and not
    // from the widget.
    connect(project_combo->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { guarded("add project", [this] { _add_project_to_selected(); }); });
    add_lay->addWidget(project_combo, 1);
    add_lay->addSpacing(6);
    add_project_btn = _flat_button(add_row, QStringLiteral("Add"), ui_small, 12, 4);
    _tag(add_project_btn, "blue", "on_accent");
    _tag_active(add_project_btn, "pink", "on_accent");
    connect(add_project_btn, &QPushButton::clicked, this,
            [this] { guarded("add project", [this] { _add_project_to_selected(); }); });
    add_lay->addWidget(add_project_btn);
    lay->addWidget(add_row);
    lay->addSpacing(8);

    field_label(QStringLiteral("LICENCE"));
    lay->addSpacing(2);
    license_declared = new QLabel(inner);
    license_declared->setFont(ui_small);
    license_declared->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    license_declared->setWordWrap(true);
    license_declared->setMaximumWidth(360);
    _tag(license_declared, "panel", "muted");
    lay->addWidget(license_declared);
    lay->addSpacing(4);

    license_chips = new QFrame(inner);
    _tag(license_chips, "panel");
    license_chips->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* license_rows = new QVBoxLayout(license_chips);
    license_rows->setContentsMargins(0, 0, 0, 0);
    license_rows->setSpacing(2);
    lay->addWidget(license_chips);
    lay->addSpacing(6);

    lay->addSpacing(2);
    field_label(QStringLiteral("BOUGHT FROM  ·  TERMS"));
    lay->addSpacing(2);
    auto* row = new QFrame(inner);
    _tag(row, "panel");
    auto* row_lay = hbox(row, 0, 0, 0, 0);
    license_source = new QComboBox(row);
    license_source->setEditable(true);
    license_source->setInsertPolicy(QComboBox::NoInsert);
    license_source->setFont(ui_small);
    license_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bind_combo_text(license_source, var_license_source);
    row_lay->addWidget(license_source, 1);
    row_lay->addSpacing(6);
    license_note = new QLineEdit(row);
    license_note->setFont(ui_small);
    license_note->setStyleSheet(QStringLiteral("padding: 3px 4px;"));
    license_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _tag(license_note, "panel2", "ink");
    _ring(license_note);
    bind_line_edit(license_note, var_license_note);
    row_lay->addWidget(license_note, 1);
    lay->addWidget(row);
    lay->addSpacing(8);

    hook(license_note, [this](QEvent* e) {
        if (e->type() == QEvent::KeyRelease) guarded("notes", [this] { _mark_notes_dirty(); });
        return false;
    });
    // Both boxes count as part of the notes, so a change of either variable marks the notes dirty,
    // just as a key release in the terms box does.
    var_license_source.listen([this](const std::string&) { _mark_notes_dirty(); });
    var_license_note.listen([this](const std::string&) { _mark_notes_dirty(); });

    // These come last because each returns early while its containers are null. With no family
    // selected they still fill in the neutral texts.
    _render_license();
    _render_project_chips();
}

// ---- Licence ----

void QuirelleApp::_render_license() {
    // Both widgets come from _build_tracking_detail; a call before that does nothing.
    if (!license_declared || !license_chips) return;
    const catalog::FamilyRecord* family = _current_family();
    license_declared->setText(
        qs(view::license_declared_text(family ? family->license_label : std::string(),
                                       family ? family->license_url : std::string())));

    // Stands when no family is current: the key "check" is lit, in yellow, and the origin text is
    // the unconfirmed one.
    view::LicenseStatus status{"check", false};
    if (family) status = _license_status(*family);
    const std::string lit(status.status);

    // The call may come from a click on one of these very chips, by way of _set_license_status, so
    // the button being handled is among the children let go of here. The outer layout stays and
    // receives the new rows.
    clear_children(license_chips);
    auto* rows = static_cast<QVBoxLayout*>(license_chips->layout());
    auto* row = new QFrame(license_chips);
    _tag(row, "panel");
    auto* lay = hbox(row, 0, 0, 0, 0);
    rows->addWidget(row);
    // Running width of the chips in pixels, compared below with the room in the panel.
    int used = 0;
    for (const auto& [key, text] : view::LICENSE_CHIPS) {
        const bool on = key == lit;
        // A lit chip is blue for commercial, pink for personal and yellow for any other key; unlit
        // ones share panel2. These are resolved colours and not token tags, so a chip keeps them
        // until it is rendered again.
        const std::string_view bg = on ? t->color(key == "commercial" ? "blue"
                                                  : key == "personal" ? "pink"
                                                                      : "yellow")
                                       : t->panel2;
        // A lit chip's text colour is chosen against its own background, since ink may not read
        // well on each of the three.
        const std::string_view fg = on ? theme::contrast_on(bg, *t) : t->ink;
        auto* chip = new QPushButton(qs(std::string(text)), row);
        chip->setFont(ui_small);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setProperty("license_key", QString::fromLatin1(key.data(), key.size()));
        chip->setProperty("lit", on);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: %2; padding: 3px 9px; "
                           "border: none; } QPushButton:hover, QPushButton:pressed { "
                           "background-color: %3; color: %4; }")
                .arg(hex(bg), hex(fg), hex(t->pink), hex(t->ink)));
        // The handler outlives the loop, so it keeps its own copy of the key.
        const std::string k(key);
        connect(chip, &QPushButton::clicked, this,
                [this, k] { guarded("licence", [&] { _set_license_status(k); }); });
        lay->addWidget(chip);
        lay->addSpacing(4);
        // The 18 is the 9px padding on both sides and the 4 is the gap after the chip. Three chips
        // with 60px texts make 3 * 82 = 246, so in a panel 360 wide an origin text of up to 114
        // still fits beside them.
        used += QFontMetrics(ui_small).horizontalAdvance(chip->text()) + 18 + 4;
    }
    const QString origin_text = qs(view::license_origin_text(status.confirmed));
    // The origin goes under the chips when the panel is too narrow for both on one line.
    if (used + QFontMetrics(ui_small).horizontalAdvance(origin_text) > _detail_wrap()) {
        // The stretch keeps the chips to the left of the row being closed. row and lay then point
        // at the second row, so the code below places the label the same way in both cases.
        lay->addStretch(1);
        row = new QFrame(license_chips);
        _tag(row, "panel");
        lay = hbox(row, 0, 0, 0, 0);
        rows->addWidget(row);
    }
    auto* origin = new QLabel(origin_text, row);
    origin->setFont(ui_small);
    _tag(origin, "panel", "muted");
    lay->addWidget(origin);
    lay->addStretch(1);
}

// Records a press on a ruling chip for the selected family, then redraws what depends on it. The
// store is written first, so if saving throws, _licenses and the widgets keep their old state.
void QuirelleApp::_set_license_status(const std::string& key) {
    if (!selected) return;
    // A copy, so the name holds even if selected changes during the calls below.
    const std::string family = *selected;
    // A family without a record goes on with a default one, and its default status is what the
    // toggle starts from.
    store::LicenseRecord record;
    if (const auto it = _licenses.find(family); it != _licenses.end()) record = it->second;
    // The toggle works on the stored ruling, not on the chip that is lit, which comes from
    // _license_status.
    const std::string status = view::toggled_license_status(record.status, key);
    // The boxes' current texts go with the ruling, saved or not.
    store->save_license(family, status, var_license_source.get(), var_license_note.get());
    // Read back before the redraws, so that they work from what was saved.
    _licenses = store->all_licenses();
    _render_license();
    _render_pills();
    _apply_preview_fonts();
    _refresh_license_sources();
    _rebuild_filter_chips();
    refresh_list();
}

// The ruling just saved may have brought a new seller. set_choices keeps the text being shown and
// blocks the combo's signals, so new choices do not pass for an edit by the user.
void QuirelleApp::_refresh_license_sources() {
    if (license_source) set_choices(license_source, store->all_license_sources());
}

// ---- Projects ----

void QuirelleApp::_refresh_project_lists() {
    // One existing drop-down is enough to go on; the store is spared the query only when both are
    // missing.
    if (!project_combo && !active_combo) return;
    const std::vector<std::string> projects = store->all_projects();
    set_choices(project_combo, projects);
    set_choices(active_combo, projects);
}

// Draws the selected family's projects from _usage, so _usage has to be updated before this is
// called.
void QuirelleApp::_render_project_chips() {
    if (!project_chips) return;
    // This can run inside the click of a chip's own x button, which is then one of the children
    // let go of here.
    clear_children(project_chips);
    auto* rows_lay = static_cast<QVBoxLayout*>(project_chips->layout());
    const int wrap = _detail_wrap();

    // Stays empty both when nothing is selected and when the family has no entry; either way the
    // hint is shown instead of chips.
    std::vector<std::string> projects;
    if (selected)
        if (const auto it = _usage.find(*selected); it != _usage.end()) projects = it->second;

    if (projects.empty()) {
        auto* empty = new QLabel(QString::fromUtf8(view::NO_PROJECTS_TEXT), project_chips);
        empty->setFont(ui_small);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        empty->setMaximumWidth(wrap);
        _tag(empty, "panel", "muted");
        rows_lay->addWidget(empty);
        return;
    }
    // Each row is a list of indexes into projects, so that vector must keep its order until the
    // loop ends.
    for (const auto& row_items : view::project_chip_rows(projects, wrap)) {
        auto* row = new QFrame(project_chips);
        _tag(row, "panel");
        auto* row_lay = hbox(row, 0, 0, 0, 0);
        for (std::size_t i : row_items) {
            const std::string& name = projects[i];
            auto* chip = new QFrame(row);
            _tag(chip, "panel2");
            chip->setProperty("project", qs(name));
            auto* chip_lay = hbox(chip, 0, 1, 0, 1);
            auto* label = new QLabel(qs(name), chip);
            label->setFont(ui_small);
            label->setContentsMargins(8, 3, 8, 3);
            _tag(label, "panel2", "ink");
            chip_lay->addWidget(label);
            auto* x = _flat_button(chip, QStringLiteral("x"), ui_small, 5, 3);
            _tag(x, "panel2", "muted");
            _tag_active(x, "pink", "ink");
            // name refers into a local vector, but the capture copies the string, so the handler
            // still has it after this method returns.
            connect(x, &QPushButton::clicked, this, [this, name] {
                guarded("remove project", [&] { _remove_project_from_selected(name); });
            });
            chip_lay->addWidget(x);
            row_lay->addWidget(chip);
            row_lay->addSpacing(4);
        }
        // Takes up the width left over, so the chips are not stretched across the row.
        row_lay->addStretch(1);
        rows_lay->addWidget(row);
    }
}

// Returns true on each path, added or not. Without a selection, or with a name of blanks only, the
// box keeps its text.
bool QuirelleApp::_add_project_to_selected() {
    const std::string name(view::trim(var_project.get()));
    if (!selected || name.empty()) return true;
    const std::string family = *selected;
    _apply_usage(family, name);
    // Cleared after the project is applied: if the store throws, the typed name is still there to
    // try again.
    var_project.set("");
    if (save_status) save_status->setText(qs(family + " added to " + name));
    return true;
}

// The shared path for the add box and the stamp: store first, then the maps in memory, then the
// widgets drawn from them.
void QuirelleApp::_apply_usage(const std::string& family, const std::string& project) {
    // When the store answers false, memory and widgets stay as they are.
    if (!store->add_usage(family, project)) return;
    // The subscript creates the family's entry when this is its first project.
    view::insert_project(_usage[family], project);
    _noted.insert(family);
    _last_used = store->last_used_map();
    _render_project_chips();
    _refresh_project_lists();
    _rebuild_filter_chips();
    refresh_list();
}

void QuirelleApp::_remove_project_from_selected(const std::string& project) {
    if (!selected) return;
    const std::string family = *selected;
    // The store goes first, so an exception here leaves the maps matching it.
    store->remove_usage(family, project);
    if (const auto it = _usage.find(family); it != _usage.end()) {
        std::erase(it->second, project);
        // An entry is not kept with an empty list. Removing A from {A, B} leaves {B} and _noted
        // alone; removing B as well drops the entry and may take the family out of _noted.
        if (it->second.empty()) {
            // The iterator is dead after this, so the lines below look up by the family copy.
            _usage.erase(it);
            // A licence record does not keep the family in the set here.
            const auto note = _notes.find(family);
            // The family leaves the set only if it has no note, or one whose tags and body are
            // both blank.
            if (note == _notes.end() ||
                (view::is_blank_text(note->second.tags) && view::is_blank_text(note->second.body)))
                _noted.erase(family);
        }
    }
    _last_used = store->last_used_map();
    _render_project_chips();
    _refresh_project_lists();
    _rebuild_filter_chips();
    refresh_list();
    if (save_status) save_status->setText(qs(family + " removed from " + project));
}

// Trims the name and writes it back before storing it, so the variable and the setting agree: "
// Menu " becomes "Menu". Blanks alone store an empty name, which the stamp takes as no active
// project.
void QuirelleApp::_on_active_project() {
    guarded("active project", [this] {
        const std::string trimmed(view::trim(var_active_project.get()));
        var_active_project.set(trimmed);
        store->set_setting(store::SETTING_ACTIVE_PROJECT, trimmed);
        _refresh_project_lists();
    });
}

// Adds the active project to the selected family and reports it in the status line. The result is
// true even when nothing was stamped.
bool QuirelleApp::_stamp_active_project() {
    guarded("stamp", [this] {
        const std::string project(view::trim(var_active_project.get()));
        if (!selected) return;
        if (project.empty()) {
            _set_status(QString::fromUtf8(view::NO_ACTIVE_PROJECT_TEXT));
            return;
        }
        const std::string family = *selected;
        const auto it = _usage.find(family);
        // Has to be worked out before _apply_usage, which puts the project in the list; asked
        // afterwards, it could not tell a repeat from a first stamp.
        const bool already = it != _usage.end() && std::find(it->second.begin(), it->second.end(),
                                                             project) != it->second.end();
        _apply_usage(family, project);
        _set_status(qs(view::stamp_message(family, project, already)));
    });
    return true;
}

}  // namespace quirelle::app
