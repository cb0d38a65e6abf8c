/*
 * Builds the window's two top rows and keeps them in step with the models. Edits go from a widget
 * through a binding or click handler to Filters or Settings, and the models' change signals bring
 * new values back to the widgets. Requests the bar cannot serve itself, such as adding fonts or
 * opening the team store, leave as signals for the window. The constructor builds both rows before
 * it sets up its listeners, since the handlers use widgets made there. After a theme switch the
 * owner has to call apply_theme.
 */
#include "window/header_bar.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/filters.h"
#include "model/settings.h"
#include "rules/filtering.h"
#include "rules/list_layout.h"
#include "support/paths.h"

namespace quirelle::app {

namespace {

// Empty when the image is missing or cannot be decoded; build_header then shows a text mark
// instead. The error_code overload keeps a file system error from throwing, so a bad path costs
// the logo and not the window.
std::optional<QPixmap> header_logo() {
    const auto path = paths::asset_path("tamsrel-logo-header.png");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    QPixmap pix;
    if (!pix.load(QString::fromStdString(path.string()))) return std::nullopt;
    return pix;
}

}  // namespace

HeaderBar::HeaderBar(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                     Filters& filters, const UiFonts& fonts, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      annotations_(annotations),
      filters_(filters),
      fonts_(fonts) {
    // Set before the phrase row is built, because build_phrase_row gives this font to the preview
    // box. Later size changes alter its point size in on_size.
    phrase_font_ = QFont(ui_family(), 28);
    tag(this, "bg");
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* lay = vbox(this, 0, 0, 0, 0);
    auto* top = new QFrame(this);
    build_header(top);
    lay->addWidget(top);
    auto* phrase = new QFrame(this);
    build_phrase_row(phrase);
    lay->addWidget(phrase);

    listen(&filters_, &Filters::sizeChanged, this, "header",
           [this] { guarded("size", [this] { on_size(); }); });
    // The project choices are read from the annotations, but a catalog change refreshes them as
    // well.
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "header",
           [this] { refresh_projects(); });
    listen(&annotations_, &Annotations::usageChanged, this, "header",
           [this] { refresh_projects(); });
}

void HeaderBar::build_header(QWidget* top) {
    tag(top, "bg");
    auto* header = hbox(top, 16, 14, 16, 10);

    auto* brand = new QFrame(top);
    tag(brand, "bg");
    auto* brand_lay = vbox(brand, 0, 0, 16, 0);
    // logo_ stays null when the text mark is used, so callers of logo() must allow for that.
    if (auto pix = header_logo()) {
        logo_ = new QLabel(brand);
        logo_->setPixmap(*pix);
        tag(logo_, "bg");
        brand_lay->addWidget(logo_, 0, Qt::AlignLeft);
    } else {
        auto* mark = new QLabel(QStringLiteral("TAMSREL"), brand);
        mark->setFont(fonts_.mark);
        tag(mark, "bg", "pink");
        brand_lay->addWidget(mark, 0, Qt::AlignLeft);
    }
    auto* title = new QLabel(QStringLiteral("Quirelle"), brand);
    title->setFont(fonts_.title);
    tag(title, "bg", "ink");
    brand_lay->addWidget(title, 0, Qt::AlignLeft);
    header->addWidget(brand, 0, Qt::AlignVCenter);

    search_ = new QLineEdit(top);
    search_->setFont(fonts_.ui);
    search_->setFixedWidth(chars_wide(fonts_.ui, 22) + 14);
    search_->setStyleSheet(QStringLiteral("padding: 7px 6px;"));
    tag(search_, "panel", "ink");
    ring(search_);
    // The lambdas outlive this method, so they copy this pointer instead of referring to a local.
    // The Filters object must therefore outlive the bar's widgets.
    Filters* s = &filters_;
    auto get_search = [s] { return s->choices().search; };
    auto set_search = [s](const std::string& v) { s->set_search(v); };
    bind_line_edit(search_, s, &Filters::filterChanged, get_search, set_search);
    // The hint gets the same getter and setter as the binding, so both work on the one search text
    // held in Filters.
    add_hint(search_, std::string(rules::SEARCH_HINT), get_search, set_search);
    header->addWidget(search_, 0, Qt::AlignVCenter);
    header->addSpacing(10);

    auto* project_label = new QLabel(QStringLiteral("Project"), top);
    project_label->setFont(fonts_.small);
    tag(project_label, "bg", "muted");
    header->addWidget(project_label, 0, Qt::AlignVCenter);
    header->addSpacing(4);

    active_ = new DropDown(top);
    active_->setEditable(true);
    // Pressing Enter on a new name does not add it to the drop-down; the choices come from the
    // annotations through refresh_projects.
    active_->setInsertPolicy(QComboBox::NoInsert);
    active_->setFont(fonts_.small);
    active_->setFixedWidth(chars_wide(fonts_.small, 16) + 30);
    bind_combo_text(
        active_, s, &Filters::activeProjectChanged, [s] { return s->active_project(); },
        [s](const std::string& v) { s->set_active_project(v); });
    // Setting the active project and committing it are separate steps. The binding above passes
    // the text on; the commit waits until the user picks an entry, presses Enter or leaves the
    // field.
    auto commit = [this] {
        guarded("active project", [this] { filters_.commit_active_project(); });
    };
    // Qt emits activated for the user's own choice and not for changes made in code, so refilling
    // the drop-down does not commit a project.
    connect(active_, &QComboBox::activated, this, commit);
    connect(active_->lineEdit(), &QLineEdit::editingFinished, this, commit);
    header->addWidget(active_, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    // Takes up the spare width, which pushes the buttons that follow to the right edge.
    header->addStretch(1);

    // One button, two ways in: a file dialog cannot offer files and folders at once.
    add_ = flat_button(top, QStringLiteral("Add fonts…"), fonts_.small, 12, 5);
    add_->setObjectName(QStringLiteral("add_fonts"));
    tag(add_, "blue", "on_accent");
    tag_active(add_, "pink", "on_primary");
    add_menu_ = new QMenu(add_);
    add_menu_->setFont(fonts_.small);
    add_files_ = add_menu_->addAction(QStringLiteral("Font files or zip archives…"));
    add_files_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    add_folder_ = add_menu_->addAction(QStringLiteral("A folder of fonts…"));
    add_folder_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // The window owns the keys; the menu only shows them.
    add_files_->setShortcutContext(Qt::WidgetShortcut);
    // With the default window context these keys would clash with the window's own shortcuts for
    // the same sequences, and Qt then treats the key as ambiguous and triggers neither.
    add_folder_->setShortcutContext(Qt::WidgetShortcut);
    // The flag tells the window which dialog to open: false for files and archives, true for a
    // folder.
    connect(add_files_, &QAction::triggered, this, [this] { emit addFontsRequested(false); });
    connect(add_folder_, &QAction::triggered, this, [this] { emit addFontsRequested(true); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // Opens the menu with its top left corner at the button's bottom left. popup() returns at
        // once, so the click handler does not wait for a choice.
        guarded("add fonts",
                [this] { add_menu_->popup(add_->mapToGlobal(QPoint(0, add_->height()))); });
    });
    header->addWidget(add_, 0, Qt::AlignVCenter);
    header->addSpacing(10);

    team_ = flat_button(top, QStringLiteral("Team store…"), fonts_.small, 12, 5);
    team_->setObjectName(QStringLiteral("team_store"));
    tag(team_, "panel", "ink");
    tag_active(team_, "pink", "on_primary");
    connect(team_, &QPushButton::clicked, this, [this] { emit teamStoreRequested(); });
    header->addWidget(team_, 0, Qt::AlignVCenter);
    header->addSpacing(10);

    // The border is made of two frames: the outer one, in the line colour, shows for one pixel on
    // each side around the inner panel.
    theme_wrap_ = new QFrame(top);
    tag(theme_wrap_, "line");
    auto* wrap_lay = hbox(theme_wrap_, 1, 1, 1, 1);
    theme_inner_ = new QFrame(theme_wrap_);
    tag(theme_inner_, "panel");
    wrap_lay->addWidget(theme_inner_);
    auto* toggle = hbox(theme_inner_, 0, 0, 0, 0);
    light_ = flat_button(theme_inner_, QStringLiteral("Light"), fonts_.small, 12, 5);
    dark_ = flat_button(theme_inner_, QStringLiteral("Dark"), fonts_.small, 12, 5);
    // The click changes the setting alone; the buttons take their new colours when the window
    // calls apply_theme in answer to the settings' signal.
    connect(light_, &QPushButton::clicked, this,
            [this] { guarded("theme", [this] { settings_.set_theme("light"); }); });
    connect(dark_, &QPushButton::clicked, this,
            [this] { guarded("theme", [this] { settings_.set_theme("dark"); }); });
    toggle->addWidget(light_);
    toggle->addWidget(dark_);
    // Gives the two buttons their first colours, which would otherwise be missing until the first
    // theme switch.
    apply_theme();
    header->addWidget(theme_wrap_, 0, Qt::AlignVCenter);
}

void HeaderBar::build_phrase_row(QWidget* row) {
    tag(row, "bg");
    auto* phrase = hbox(row, 16, 0, 16, 10);
    Filters* s = &filters_;

    preview_ = new QLineEdit(row);
    preview_->setFont(phrase_font_);
    preview_->setStyleSheet(QStringLiteral("padding: 8px 8px;"));
    tag(preview_, "panel", "ink");
    ring(preview_);
    bind_line_edit(
        preview_, s, &Filters::previewChanged, [s] { return s->preview(); },
        [s](const std::string& v) { s->set_preview(v); });
    // The stretch factor gives the preview box the width the fixed controls leave over.
    phrase->addWidget(preview_, 1);
    phrase->addSpacing(10);

    preset_ = flat_button(row, QStringLiteral("Pangrams"), fonts_.small, 14, 6);
    tag(preset_, "orange", "on_primary");
    tag_active(preset_, "yellow", "on_primary");
    connect(preset_, &QPushButton::clicked, this,
            [this] { guarded("pangrams", [this] { cycle_preset(); }); });
    phrase->addWidget(preset_, 0, Qt::AlignVCenter);
    phrase->addSpacing(6);

    phrase_btn_ = flat_button(row, QStringLiteral("Phrase"), fonts_.small, 12, 6);
    tag(phrase_btn_, "panel", "ink");
    tag_active(phrase_btn_, "pink", "on_primary");
    connect(phrase_btn_, &QPushButton::clicked, this, [this] { emit phraseRequested(); });
    phrase->addWidget(phrase_btn_, 0, Qt::AlignVCenter);
    phrase->addSpacing(12);

    auto* size_label = new QLabel(QStringLiteral("Size"), row);
    size_label->setFont(fonts_.small);
    tag(size_label, "bg", "muted");
    phrase->addWidget(size_label, 0, Qt::AlignVCenter);
    phrase->addSpacing(6);

    size_ = new QSlider(Qt::Horizontal, row);
    size_->setRange(14, 64);
    size_->setFixedWidth(140);
    // Reached with Tab but not focused by a click, so dragging the slider leaves the keyboard
    // focus where it was.
    size_->setFocusPolicy(Qt::TabFocus);
    tag(size_, "bg", "ink");
    // Set after the range, because a slider limits its value to the range it has: 70 would show as
    // 64. Set before the connection below, so the starting value is not sent back to Filters as an
    // edit.
    size_->setValue(filters_.size());
    connect(size_, &QSlider::valueChanged, this,
            [this](int v) { guarded("slider", [&] { filters_.set_size(v); }); });
    phrase->addWidget(size_, 0, Qt::AlignVCenter);
    phrase->addSpacing(4);

    size_value_ = new QLabel(QString::number(filters_.size()), row);
    size_value_->setFont(fonts_.small);
    size_value_->setFixedWidth(chars_wide(fonts_.small, 3) + 4);
    tag(size_value_, "bg", "ink");
    phrase->addWidget(size_value_, 0, Qt::AlignVCenter);
}

void HeaderBar::focus_search() {
    search_->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the next key typed replace it.
    search_->selectAll();
}

// The next phrase is worked out from the one now in Filters, so no position is stored here. The
// preview box follows through previewChanged.
void HeaderBar::cycle_preset() {
    filters_.set_preview(rules::next_preset(filters_.preview(), filters_.presets()));
}

// The slider holds the stored size, while the figure and the preview font use the point size the
// rules derive from it.
void HeaderBar::on_size() {
    const int points = rules::preview_size_from(filters_.size());
    // After a drag to 40, Filters already holds 40 and the slider is left alone. When the size was
    // changed elsewhere, moving the slider calls set_size once more, with the same value if it
    // lies within 14 to 64.
    if (size_->value() != filters_.size()) size_->setValue(filters_.size());
    size_value_->setText(QString::number(points));
    phrase_font_.setPointSize(points);
    preview_->setFont(phrase_font_);
}

void HeaderBar::refresh_projects() {
    set_choices(active_, annotations_.projects());
}

void HeaderBar::apply_theme() {
    // Any theme name other than "dark" marks the Light button as chosen.
    const bool dark = settings_.theme().name == "dark";
    auto paint = [](QPushButton* b, const char* bg, const char* fg) {
        b->setProperty("bg", bg);
        b->setProperty("fg", fg);
        b->setProperty("abg", bg);
        b->setProperty("afg", fg);
        // Qt does not restyle a widget when a dynamic property changes, so this follows once all
        // four are set.
        retheme(b);
    };
    // In the dark theme Light gets panel2 with muted text and Dark gets blue with on_accent;
    // otherwise Light gets orange with on_primary and Dark gets panel2 with muted.
    paint(light_, dark ? "panel2" : "orange", dark ? "muted" : "on_primary");
    paint(dark_, dark ? "blue" : "panel2", dark ? "on_accent" : "muted");
    tag(theme_wrap_, "line");
    tag(theme_inner_, "panel");
}

}  // namespace quirelle::app
