/*
 * Builds the panel that edits a family's projects and licence tracking, and redraws its parts as
 * the models change. The widgets are made once in the constructor; the chip rows inside them are
 * cleared and built anew on each render. A click or a typed name goes to Selection, and the chips
 * follow when Annotations signals the change, so the handlers do not edit the chips themselves.
 * Bought-from and terms are fields of Selection's draft, reached through bindings. The render
 * methods share wrap_, the width rows are broken at, and history_open_, which outlives the toggle
 * button it belongs to.
 */
#include "detail/tracking_editor.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/selection.h"
#include "model/settings.h"
#include "rules/detail_logic.h"
#include "rules/facts_text.h"
#include "rules/panel.h"
#include "support/event_hook.h"

namespace quirelle::app {

namespace {

// The view carries its own length and need not end in a null, so the length is passed along.
// Colours are plain ASCII, which Latin-1 keeps as it is.
QString hex(std::string_view colour) {
    return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()));
}

}  // namespace

// The widgets must exist before the first render and before the listeners are connected, since
// both reach straight into the labels and frames. wrap_ is set in the initialiser list because the
// first render already breaks rows by it.
TrackingEditor::TrackingEditor(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                               Selection& selection, const UiFonts& fonts, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      annotations_(annotations),
      selection_(selection),
      fonts_(fonts),
      wrap_(rules::detail_wrap(400)) {
    tag(this, "panel");
    setAttribute(Qt::WA_StyledBackground);
    auto* lay = vbox(this, 0, 0, 0, 0);
    Selection* s = &selection_;

    section_label(this, lay, QStringLiteral("PROJECTS"), fonts_.section);
    lay->addSpacing(4);
    project_chips_ = new QFrame(this);
    tag(project_chips_, "panel");
    // Ignored makes the layout disregard the chips' own width, so a long row cannot push the panel
    // wider; rows are broken by wrap_ instead.
    project_chips_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* chips_lay = new QVBoxLayout(project_chips_);
    chips_lay->setContentsMargins(0, 0, 0, 0);
    chips_lay->setSpacing(4);
    lay->addWidget(project_chips_);
    lay->addSpacing(4);

    auto* add_row = new QFrame(this);
    tag(add_row, "panel");
    auto* add_lay = hbox(add_row, 0, 0, 0, 0);
    project_ = new DropDown(add_row);
    project_->setEditable(true);
    // Enter must not put the typed text in the list by itself: the list is filled by
    // refresh_lists() from the projects Annotations knows.
    project_->setInsertPolicy(QComboBox::NoInsert);
    project_->setFont(fonts_.small);
    project_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(project_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { guarded("add project", [this] { add_project(); }); });
    add_lay->addWidget(project_, 1);
    add_lay->addSpacing(6);
    add_ = flat_button(add_row, QStringLiteral("Add"), fonts_.small, 12, 4);
    tag(add_, "blue", "on_accent");
    tag_active(add_, "pink", "on_primary");
    // The button and the Enter key share one path. If both fire for the same name, the second
    // finds the box already emptied and does nothing.
    connect(add_, &QPushButton::clicked, this,
            [this] { guarded("add project", [this] { add_project(); }); });
    add_lay->addWidget(add_);
    lay->addWidget(add_row);
    lay->addSpacing(8);

    section_label(this, lay, QStringLiteral("LICENCE"), fonts_.section);
    lay->addSpacing(2);
    declared_ = new QLabel(this);
    declared_->setFont(fonts_.small);
    declared_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    declared_->setWordWrap(true);
    declared_->setMaximumWidth(360);
    tag(declared_, "panel", "muted");
    lay->addWidget(declared_);
    lay->addSpacing(4);

    license_chips_ = new QFrame(this);
    tag(license_chips_, "panel");
    license_chips_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* license_rows = new QVBoxLayout(license_chips_);
    license_rows->setContentsMargins(0, 0, 0, 0);
    license_rows->setSpacing(2);
    lay->addWidget(license_chips_);
    history_ = new QLabel(this);
    history_->setFont(fonts_.small);
    history_->setWordWrap(true);
    // Authors and statuses are shown as written; without this a label would guess from the text
    // whether it is rich text and might swallow anything like a tag.
    history_->setTextFormat(Qt::PlainText);
    history_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    history_->setMaximumWidth(360);
    tag(history_, "panel", "muted");
    history_->hide();
    lay->addWidget(history_);
    lay->addSpacing(6);

    lay->addSpacing(2);
    section_label(this, lay, QStringLiteral("BOUGHT FROM  ·  TERMS"), fonts_.section);
    lay->addSpacing(2);
    auto* row = new QFrame(this);
    tag(row, "panel");
    auto* row_lay = hbox(row, 0, 0, 0, 0);
    source_ = new DropDown(row);
    source_->setEditable(true);
    source_->setInsertPolicy(QComboBox::NoInsert);
    source_->setFont(fonts_.small);
    source_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bind_combo_text(
        source_, s, &Selection::draftLoaded, [s] { return s->draft().license_source; },
        [s](const std::string& v) {
            // The whole draft is copied and one field replaced, so what the draft holds for the
            // terms survives an edit made here.
            Draft d = s->draft();
            d.license_source = v;
            s->edit_draft(d);
        });
    row_lay->addWidget(source_, 1);
    row_lay->addSpacing(6);
    terms_ = new QLineEdit(row);
    terms_->setFont(fonts_.small);
    terms_->setStyleSheet(QStringLiteral("padding: 3px 4px;"));
    terms_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    tag(terms_, "panel2", "ink");
    ring(terms_);
    bind_line_edit(
        terms_, s, &Selection::draftLoaded, [s] { return s->draft().license_note; },
        [s](const std::string& v) {
            // The same copy-and-replace as for the source, this time keeping the source as it
            // stands in the draft.
            Draft d = s->draft();
            d.license_note = v;
            s->edit_draft(d);
        });
    row_lay->addWidget(terms_, 1);
    lay->addWidget(row);
    lay->addSpacing(8);

    hook(terms_, [this](QEvent* e) {
        if (e->type() == QEvent::KeyRelease) guarded("notes", [this] { selection_.touch_draft(); });
        return false;
    });

    // A first drawing with whatever the models hold now. The boxes stay read-only until load()
    // runs on a selection change and finds a family selected.
    render_license();
    render_project_chips();
    set_enabled(false);

    listen(&selection_, &Selection::selectionChanged, this, "tracking",
           [this] { guarded("tracking", [this] { load(); }); });
    // A history can arrive after the user has moved on to another family, so a reply is drawn only
    // if it is for the one selected now. With nothing selected the comparison is false.
    listen(&annotations_, &Annotations::historyRead, this, "tracking",
           [this](const QString& family) {
               if (selection_.selected() == ss(family)) render_history();
           });
    // A new ruling changes the lit chip and the origin text, and adds a line to an open history.
    // The suggested sources are taken again at the same time.
    listen(&annotations_, &Annotations::licensesChanged, this, "tracking", [this] {
        render_license();
        render_history();
        set_choices(source_, annotations_.license_sources());
    });
    // A source typed into the draft can become a suggestion once it is saved, so the list is taken
    // again then.
    listen(&selection_, &Selection::draftSaved, this, "tracking",
           [this] { set_choices(source_, annotations_.license_sources()); });
    listen(&annotations_, &Annotations::usageChanged, this, "tracking", [this] {
        render_project_chips();
        refresh_lists();
    });
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "tracking",
           [this] { refresh_lists(); });
}

// Runs on each change of selection. The history is closed first because both later steps read
// history_open_: render_history() would otherwise ask for the new family's rulings unbidden, and
// render_license() would draw its toggle pressed.
void TrackingEditor::load() {
    set_enabled(selection_.selected().has_value());
    history_open_ = false;
    render_history();
    if (!selection_.selected()) return;
    render_license();
    set_choices(source_, annotations_.license_sources());
    // A half-typed project name belonged to the previous family and must not be added to this one.
    project_->setCurrentText(QString());
    render_project_chips();
    refresh_lists();
}

void TrackingEditor::refresh_lists() {
    set_choices(project_, annotations_.projects());
}

// Makes the boxes read-only instead of disabling them, so their text can still be selected and
// copied. The buttons are not touched, which is why add_project() checks the selection for itself.
// lineEdit() is null for a combo box that is not editable, hence the test.
void TrackingEditor::set_enabled(bool on) {
    for (QLineEdit* box : {terms_, project_->lineEdit(), source_->lineEdit()})
        if (box) box->setReadOnly(!on);
}

// Which chips share a row depends on the width, so the project rows are divided afresh.
void TrackingEditor::set_wrap(int wrap) {
    wrap_ = wrap;
    declared_->setMaximumWidth(wrap);
    render_project_chips();
}

void TrackingEditor::apply_theme() {
    // The licence chips have colours written into their own style sheets, which a new theme does
    // not reach; building them again picks up its colours.
    if (selection_.selected()) render_license();
}

// ---- Licence ----

void TrackingEditor::render_license() {
    // Rebuilds the declared text and the chip row from the current selection, theme and wrap_. It
    // runs on selection, licence and theme changes, and also copes with no family being selected.
    const theme::Theme& th = settings_.theme();
    const theme::Theme* t = &th;
    const catalog::FamilyRecord* family = selection_.selected_family();
    std::string declared =
        rules::license_declared_text(family ? family->license_label.str() : std::string(),
                                     family ? family->license_url.str() : std::string());
    // The embedding note gets a line of its own, and no line break is added when there is no note.
    if (const std::string note =
            family ? rules::embedding_note(catalog_.embedding(*family)) : std::string();
        !note.empty())
        declared += "\n" + note;
    declared_->setText(qs(declared));

    // Without a family the status stays "check", and the tests for a family below leave out both
    // the ruling's author and the History toggle.
    rules::LicenseStatus status{"check", false};
    if (family) status = annotations_.license_status(*family);
    const std::string lit(status.status);

    clear_children(license_chips_);
    auto* rows = static_cast<QVBoxLayout*>(license_chips_->layout());
    auto* row = new QFrame(license_chips_);
    tag(row, "panel");
    auto* lay = hbox(row, 0, 0, 0, 0);
    rows->addWidget(row);
    int used = 0;
    for (const auto& [key, text] : rules::LICENSE_CHIPS) {
        const bool on = key == lit;
        // Only the lit chip takes a status colour, and its text colour is chosen to contrast with
        // it; the others share the panel colours.
        const std::string_view bg = on ? t->color(key == "commercial" ? "blue"
                                                  : key == "personal" ? "pink"
                                                                      : "yellow")
                                       : t->panel2;
        const std::string_view fg = on ? theme::contrast_on(bg, *t) : t->ink;
        auto* chip = new Chip(qs(std::string(text)), row);
        chip->setFont(fonts_.small);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        chip->setProperty("license_key", QString::fromLatin1(key.data(), key.size()));
        chip->setProperty("lit", on);
        chip->setProperty("selected", on);
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton { background-color: %1; color: %2; padding: 3px 9px; "
                "border: none; } QPushButton:hover, QPushButton:pressed, QPushButton:focus { "
                "background-color: %3; color: %4; }")
                .arg(hex(bg), hex(fg), hex(t->pink), hex(t->on_primary)));
        // The handler runs long after this pass of the loop, so it keeps its own copy of the key.
        const std::string k(key);
        connect(chip, &QPushButton::clicked, this,
                [this, k] { guarded("licence", [&] { selection_.set_license_status(k); }); });
        lay->addWidget(chip);
        lay->addSpacing(4);
        // Adds up the row's width before any layout has happened: the text, 18 for the 9 px
        // padding on both sides, and 4 for the gap. Labels of 60 and 50 px count 82 + 72 = 154, so
        // with wrap_ at 400 an origin text of up to 246 px stays beside them.
        used += QFontMetrics(fonts_.small).horizontalAdvance(chip->text()) + 18 + 4;
    }
    std::string whose = rules::license_origin_text(status.confirmed);
    if (status.confirmed && family) {
        // This row is the stored ruling and hides the frame of the same name. If none is found,
        // the general origin text set above remains.
        if (const auto row = annotations_.license_row(family->name))
            whose = rules::license_ruling_text(row->author, row->stamp, annotations_.author());
    }
    const QString origin_text = qs(whose);
    // The origin goes under the chips when the panel is too narrow for both on one line.
    if (used + QFontMetrics(fonts_.small).horizontalAdvance(origin_text) > wrap_) {
        // The stretch keeps the chips to the left. From here row and lay mean the second line, so
        // the origin, the toggle and the closing stretch below land there.
        lay->addStretch(1);
        row = new QFrame(license_chips_);
        tag(row, "panel");
        lay = hbox(row, 0, 0, 0, 0);
        rows->addWidget(row);
    }
    auto* origin = new QLabel(origin_text, row);
    origin->setFont(fonts_.small);
    tag(origin, "panel", "muted");
    lay->addWidget(origin);
    if (status.confirmed && family) {
        auto* toggle = flat_button(row, QStringLiteral("History"), fonts_.small, 6, 3);
        toggle->setObjectName(QStringLiteral("history"));
        toggle->setCheckable(true);
        // The button is new after each render, so its pressed state is restored from
        // history_open_; otherwise a fresh ruling would show an open history under an unpressed
        // toggle.
        toggle->setChecked(history_open_);
        toggle->setAccessibleName(QStringLiteral("Ruling history"));
        tag(toggle, "panel", "ink");
        tag_active(toggle, "pink", "on_primary");
        connect(toggle, &QPushButton::clicked, this, [this](bool on) {
            guarded("history", [&] {
                history_open_ = on;
                // Opening asks for the history even if rows are already held. What is held is
                // drawn at once, and historyRead draws again when an answer comes.
                if (on && selection_.selected())
                    annotations_.request_history(*selection_.selected());
                render_history();
            });
        });
        lay->addSpacing(4);
        lay->addWidget(toggle);
    }
    lay->addStretch(1);
}

// Passes over a button that is marked as dying, or whose row is, so that a toggle left from an
// earlier render is not returned in place of the current one. Null when no toggle is shown.
QPushButton* TrackingEditor::history_button() const {
    for (auto* b : license_chips_->findChildren<QPushButton*>(QStringLiteral("history")))
        if (!b->property("dying").toBool() && !b->parentWidget()->property("dying").toBool())
            return b;
    return nullptr;
}

void TrackingEditor::render_history() {
    const auto& selected = selection_.selected();
    // rows is null both when the history is closed and when it has not been read. Only the second
    // case leads to a request, after which the history is looked up again in case it is there at
    // once.
    const std::vector<store::Ruling>* rows =
        history_open_ && selected ? annotations_.history(*selected) : nullptr;
    if (history_open_ && selected && !rows) {
        annotations_.request_history(*selected);
        rows = annotations_.history(*selected);
    }
    history_->setVisible(history_open_ && selected);
    if (!history_open_ || !selected) return;
    QStringList lines;
    if (rows)
        for (auto it = rows->rbegin(); it != rows->rend(); ++it)
            lines << qs(
                rules::ruling_line_text(it->stamp, it->author, it->record.status, it->from_status));
    history_->setText(lines.isEmpty() ? QStringLiteral("No rulings recorded yet.")
                                      : lines.join(QLatin1Char('\n')));
}

// ---- Projects ----

void TrackingEditor::render_project_chips() {
    clear_children(project_chips_);
    // The cast holds because the constructor gave this frame a QVBoxLayout; change the two
    // together.
    auto* rows_lay = static_cast<QVBoxLayout*>(project_chips_->layout());
    const int wrap = wrap_;

    std::vector<std::string> projects;
    // A family without an entry in usage() is treated like one with an empty list, and so is no
    // selection: the placeholder text is shown.
    if (const auto& selected = selection_.selected())
        if (const auto it = annotations_.usage().find(*selected); it != annotations_.usage().end())
            projects = it->second;

    if (projects.empty()) {
        auto* empty = new QLabel(QString::fromUtf8(rules::NO_PROJECTS_TEXT), project_chips_);
        empty->setFont(fonts_.small);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        empty->setMaximumWidth(wrap);
        tag(empty, "panel", "muted");
        rows_lay->addWidget(empty);
        return;
    }
    // Each row is a list of indexes into projects, not of names, so projects must stay unchanged
    // while the rows are built.
    for (const auto& row_items : rules::project_chip_rows(projects, wrap)) {
        auto* row = new QFrame(project_chips_);
        tag(row, "panel");
        auto* row_lay = hbox(row, 0, 0, 0, 0);
        for (std::size_t i : row_items) {
            const std::string& name = projects[i];
            auto* chip = new QFrame(row);
            tag(chip, "panel2");
            chip->setProperty("project", qs(name));
            auto* chip_lay = hbox(chip, 0, 1, 0, 1);
            auto* label = new QLabel(qs(name), chip);
            label->setFont(fonts_.small);
            label->setContentsMargins(8, 3, 8, 3);
            tag(label, "panel2", "ink");
            chip_lay->addWidget(label);
            auto* x = flat_button(chip, QStringLiteral("x"), fonts_.small, 5, 3);
            x->setAccessibleName(QStringLiteral("Remove from project ") + qs(name));
            tag(x, "panel2", "muted");
            tag_active(x, "pink", "on_primary");
            // name refers into the local projects list, which is gone when this method returns;
            // capturing it by value gives the button its own string.
            connect(x, &QPushButton::clicked, this,
                    [this, name] { guarded("remove project", [&] { remove_project(name); }); });
            chip_lay->addWidget(x);
            row_lay->addWidget(chip);
            row_lay->addSpacing(4);
        }
        row_lay->addStretch(1);
        rows_lay->addWidget(row);
    }
}

void TrackingEditor::add_project() {
    // Spaces around the name are dropped, so "  Brand " is added as "Brand". If only spaces were
    // typed, or no family is selected, the method leaves the box as it is.
    const std::string name(rules::trim(ss(project_->currentText())));
    if (!selection_.selected() || name.empty()) return;
    selection_.add_project(name);
    project_->setCurrentText(QString());
}

void TrackingEditor::remove_project(const std::string& project) {
    // The chip stays until usageChanged arrives and the rows are drawn from the new usage.
    selection_.remove_project(project);
}

}  // namespace quirelle::app
