/*
 * Builds a panel that shows one font family and keeps it in step with the shared models. A
 * selection change runs load(), which fills the texts, settles on a weight and calls
 * fill_glyph_chart(); that in turn calls apply_preview_fonts(), which hands face, size, colours
 * and features to the specimen and the chart. The string weight_choice_ ties these steps together:
 * current_face() derives the face from it, so it has to be set before the facts, specimen or chart
 * are refreshed. The star and pin buttons change their models alone, and the sync methods redraw
 * them once the models signal back.
 */
#include "detail/detail_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "detail/facts_section.h"
#include "detail/glyph_chart.h"
#include "detail/notes_editor.h"
#include "detail/specimen_tools.h"
#include "detail/specimen_view.h"
#include "detail/tracking_editor.h"
#include "model/active_fonts.h"
#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/filters.h"
#include "model/pin_board.h"
#include "model/selection.h"
#include "model/settings.h"
#include "registry.h"
#include "rules/detail_logic.h"
#include "rules/scroll.h"
#include "rules/specimen_logic.h"
#include "support/event_hook.h"
#include "support/flow_layout.h"

namespace quirelle::app {

namespace {

QString hex(std::string_view colour) {
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    return QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size()));
}

QFont plain_font(const QString& family, int size, bool bold, bool italic) {
    QFont f(family);
    // QFont does not accept a point size of zero or less, so 1 is the floor.
    f.setPointSize(std::max(size, 1));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Sets a flag for as long as the panel is being filled.
struct Loading {
    bool& flag;
    explicit Loading(bool& f) : flag(f) { flag = true; }
    // Clearing the flag in the destructor covers early exits and exceptions too. It goes back to
    // false, not to its earlier value, so two of these on the same flag must not be nested.
    ~Loading() { flag = false; }
};

}  // namespace

// All child widgets are created before the listen() calls at the end, because those handlers use
// them without null checks. Nothing is loaded here: the panel keeps its placeholder texts until
// the selection first changes.
DetailPanel::DetailPanel(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                         Selection& selection, Filters& filters, PinBoard& pins,
                         ActiveFonts& active, const UiFonts& fonts,
                         std::shared_ptr<render::FaceCache> faces, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      annotations_(annotations),
      selection_(selection),
      filters_(filters),
      pins_(pins),
      active_(active),
      fonts_(fonts),
      faces_(std::move(faces)) {
    // Font sizes are handled in points, while render::TextStyle takes pixels;
    // apply_preview_fonts() multiplies by this factor.
    pixels_per_point_ = screen_pixels_per_point(this);
    tag(this, "panel");
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = vbox(this, 0, 0, 0, 0);

    // Everything above the save bar scrolls; the bar stays on the card's bottom edge.
    auto* upper = new QFrame(this);
    tag(upper, "panel");
    vbox(upper, 14, 14, 14, 0);
    QWidget* content = scrollable(upper);
    outer->addWidget(upper, 1);

    auto* lay = vbox(content, 0, 0, 0, 0);

    // Head row: name and favorite star.
    auto* head = new QFrame(content);
    tag(head, "panel");
    auto* head_lay = hbox(head, 0, 0, 0, 0);
    name_ = new QLabel(qs(rules::PICK_A_FONT), head);
    name_->setFont(fonts_.bold);
    name_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name_->setWordWrap(true);
    // With an ignored width hint a long family name wraps within the width the row has, instead of
    // pushing the panel wider.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tag(name_, "panel", "ink");
    head_lay->addWidget(name_, 1);
    QFont star_font(ui_family(), 16);
    fav_ = flat_button(head, QStringLiteral("☆"), star_font, 0, 0);
    // A fixed width keeps the name from shifting when the text changes between the hollow and the
    // filled star.
    fav_->setFixedWidth(QFontMetrics(star_font).averageCharWidth() * 2 + 8);
    tag(fav_, "panel", "star");
    tag_active(fav_, "panel", "star");
    connect(fav_, &QPushButton::clicked, this, [this] {
        guarded("favorite", [this] {
            // This button stays enabled without a selection, so the test is what makes such a
            // click do nothing. The star itself changes later, when favoritesChanged reaches
            // sync_star().
            if (selection_.selected()) annotations_.toggle_favorite(*selection_.selected());
        });
    });
    head_lay->addWidget(fav_, 0, Qt::AlignRight | Qt::AlignVCenter);
    pin_ = flat_button(head, QStringLiteral("Pin"), fonts_.small, 8, 3);
    pin_->setToolTip(QStringLiteral("Pin for comparison (C in the list)"));
    // Stays disabled until sync_pin() finds a selected family.
    pin_->setEnabled(false);
    tag(pin_, "panel2", "ink");
    tag_active(pin_, "panel2", "ink");
    connect(pin_, &QPushButton::clicked, this, [this] {
        guarded("pin", [this] {
            if (selection_.selected()) pins_.toggle_pin(*selection_.selected());
        });
    });
    head_lay->addSpacing(4);
    head_lay->addWidget(pin_, 0, Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(head);

    lay->addSpacing(2);
    meta_ = new QLabel(content);
    meta_->setFont(fonts_.small);
    meta_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    meta_->setWordWrap(true);
    tag(meta_, "panel", "muted");
    lay->addWidget(meta_);
    // Whether other programs see the family's files; shown for families with files.
    active_box_ = new QCheckBox(QStringLiteral("Active"), content);
    active_box_->setFont(fonts_.small);
    active_box_->setFocusPolicy(Qt::TabFocus);
    active_box_->setAccessibleName(QStringLiteral("Active"));
    tag(active_box_, "panel", "ink");
    tag_active(active_box_, "panel", "ink");
    // clicked comes from the user and not from setChecked(), so sync_active() can update the box
    // without asking for a change. The panel only passes the wish on as a signal; the state shown
    // is corrected when ActiveFonts reports back.
    connect(active_box_, &QCheckBox::clicked, this,
            [this](bool on) { guarded("active", [this, on] { emit activeToggled(on); }); });
    lay->addSpacing(4);
    lay->addWidget(active_box_);
    lay->addSpacing(8);

    section_label(content, lay, QStringLiteral("WEIGHT"), fonts_.section);
    lay->addSpacing(4);
    weight_ = new DropDown(content);
    weight_->setEditable(false);
    weight_->setFont(fonts_.ui);
    weight_->addItem(QStringLiteral("Regular"));
    // Matches the single item just added, so the field and the drop-down agree before a family is
    // loaded.
    weight_choice_ = "Regular";
    // activated is emitted for a user's choice and not for changes made in code, so refilling the
    // list in load() does not arrive here.
    connect(weight_, &QComboBox::activated, this, [this](int index) {
        // Choosing the item already shown still counts as a choice.
        guarded("weight", [&] { on_weight(ss(weight_->itemText(index))); });
    });
    // The face picker, and beside it the specimen's waterfall switch.
    auto* weight_row = new QFrame(content);
    tag(weight_row, "panel");
    auto* weight_lay = hbox(weight_row, 0, 0, 0, 0);
    weight_->setParent(weight_row);
    weight_lay->addWidget(weight_, 1);
    weight_lay->addSpacing(10);
    waterfall_ = new QCheckBox(QStringLiteral("Waterfall"), weight_row);
    waterfall_->setFont(fonts_.small);
    waterfall_->setFocusPolicy(Qt::TabFocus);
    waterfall_->setToolTip(QStringLiteral("The phrase at sizes from 10 to 96 pixels"));
    tag(waterfall_, "panel", "ink");
    tag_active(waterfall_, "panel", "ink");
    connect(waterfall_, &QCheckBox::toggled, this,
            [this] { guarded("waterfall", [this] { apply_preview_fonts(); }); });
    weight_lay->addWidget(waterfall_, 0, Qt::AlignVCenter);
    lay->addWidget(weight_row);
    lay->addSpacing(10);

    specimen_ = new SpecimenView(*faces_, content);
    // A first phrase for the empty panel; apply_preview_fonts() replaces it with the one from the
    // filters.
    specimen_->set_text(QString::fromUtf8(FOX));
    specimen_->set_fallback_font(fonts_.title);
    specimen_->set_margins(QMargins(12, 10, 12, 10));
    lay->addWidget(specimen_);
    tools_ = new SpecimenTools(filters_, fonts_, *faces_, content);
    connect(tools_, &SpecimenTools::changed, this,
            [this] { guarded("specimen tools", [this] { apply_preview_fonts(); }); });
    lay->addWidget(tools_);
    lay->addSpacing(8);

    section_label(content, lay, QStringLiteral("ALPHABET  ·  SYMBOLS  ·  EXTRA GLYPHS"),
                  fonts_.section);
    lay->addSpacing(4);
    auto* glyph_frame = new QFrame(content);
    tag(glyph_frame, "panel");
    auto* glyph_lay = hbox(glyph_frame, 0, 0, 0, 0);
    glyphs_ = new GlyphChart(*faces_, glyph_frame);
    glyphs_->set_idle_text(QString::fromUtf8(rules::GLYPH_IDLE_TEXT));
    // Room for eight lines of interface text plus 22 pixels: a line spacing of 15 gives 15 * 8 +
    // 22 = 142. The height is fixed because the chart scrolls within itself, inside a panel that
    // scrolls as well.
    glyphs_->setFixedHeight(QFontMetrics(fonts_.ui).lineSpacing() * 8 + 20 + 2);
    tag(glyphs_->scrollbar(), "panel");
    glyph_lay->addWidget(glyphs_);
    lay->addWidget(glyph_frame);
    lay->addSpacing(8);

    pills_ = new QFrame(content);
    tag(pills_, "panel");
    // The width hint is ignored so that the row of pills takes the width it is given and breaks
    // into lines, rather than asking for room for all of them side by side.
    pills_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout attaches itself to its parent widget, which owns it from then on; render_pills()
    // reaches it through pills_->layout().
    new FlowLayout(pills_);
    lay->addWidget(pills_);
    lay->addSpacing(6);

    extras_ = new QLabel(content);
    extras_->setFont(fonts_.small);
    extras_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    extras_->setWordWrap(true);
    // A starting limit that set_wrap() replaces.
    extras_->setMaximumWidth(360);
    tag(extras_, "panel", "ink");
    lay->addWidget(extras_);

    facts_ = new FactsSection(settings_, catalog_, fonts_, content);
    lay->addWidget(facts_);
    lay->addSpacing(8);

    tracking_ = new TrackingEditor(settings_, catalog_, annotations_, selection_, fonts_, content);
    lay->addWidget(tracking_);
    notes_ = new NotesEditor(catalog_, annotations_, selection_, fonts_, content, this);
    lay->addWidget(notes_);
    lay->addStretch(1);
    outer->addWidget(notes_->save_bar(), 0);

    // Cached fonts were resolved through the catalog's toolkit names, so they may be wrong once
    // the catalog changes. Nothing is redrawn here; the next call to styled_font() looks the font
    // up afresh.
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "detail",
           [this] { styled_cache_.clear(); });
    listen(&selection_, &Selection::selectionChanged, this, "detail",
           [this] { guarded("detail", [this] { load(); }); });
    listen(&annotations_, &Annotations::favoritesChanged, this, "detail", [this] { sync_star(); });
    listen(&pins_, &PinBoard::pinsChanged, this, "detail", [this] { sync_pin(); });
    listen(&active_, &ActiveFonts::changed, this, "detail", [this] { sync_active(); });
    // A size change matters only with a family on show, while the preview phrase below is applied
    // even without one.
    listen(&filters_, &Filters::sizeChanged, this, "detail", [this] {
        if (selection_.selected()) apply_preview_fonts();
    });
    listen(&filters_, &Filters::previewChanged, this, "detail", [this] { apply_preview_fonts(); });
    // The license status feeds into the pills, so they have to be built again.
    listen(&annotations_, &Annotations::licensesChanged, this, "detail", [this] {
        render_pills();
        apply_preview_fonts();
    });
}

// ---- Filling ----

void DetailPanel::sync_star() {
    const auto& selected = selection_.selected();
    // Without a selection the test stops at its first half and the star is shown hollow.
    const bool fav = selected && annotations_.is_favorite(*selected);
    fav_->setText(fav ? QStringLiteral("★") : QStringLiteral("☆"));
    // The star alone says nothing to a screen reader.
    fav_->setAccessibleName(fav ? QStringLiteral("Favourite") : QStringLiteral("Not a favourite"));
}

void DetailPanel::sync_pin() {
    const auto& selected = selection_.selected();
    pin_->setEnabled(selected.has_value());
    pin_->setText(selected && pins_.is_pinned(*selected) ? QStringLiteral("Pinned")
                                                         : QStringLiteral("Pin"));
}

// Shows whether the family is active and whether the user may change that. A family is treated as
// a system one if it is not library-only and at least one of its faces lies outside the user's
// font folder. Without a family, or for one without faces, there is nothing to switch and the box
// is hidden.
void DetailPanel::sync_active() {
    const catalog::FamilyRecord* family = selection_.selected_family();
    if (!family || family->faces.empty()) {
        active_box_->hide();
        return;
    }
    // Lasts to the end of the method, so the box emits nothing while it is made to follow the
    // model.
    const QSignalBlocker block(active_box_);
    active_box_->setChecked(active_.is_active(*family));
    // The previous family may have been a system one, which leaves the box disabled or renamed;
    // start again from the plain state.
    active_box_->setEnabled(true);
    active_box_->setText(QStringLiteral("Active"));
    active_box_->setAccessibleName(QStringLiteral("Active"));
    const std::string user_dir = registry::user_font_dir();
    // A face is the user's own when its path is longer than the folder's and begins with it,
    // compared exactly, case included. An empty folder name would be a prefix of any path, so it
    // is ruled out first and then no face counts as the user's.
    auto is_user = [&user_dir](const catalog::FaceRef& face) {
        return !user_dir.empty() && face.path.size() > user_dir.size() &&
               face.path.compare(0, user_dir.size(), user_dir) == 0;
    };
    // One face elsewhere is enough: with two faces in the user folder and one outside it, all_of
    // is false and the family counts as a system one.
    const bool system = !catalog_.is_library_only(family->name) &&
                        !std::all_of(family->faces.begin(), family->faces.end(), is_user);
    if (!system) {
        active_box_->setToolTip(QStringLiteral("Other programs can use this font"));
    } else {
#ifdef _WIN32
        active_box_->setEnabled(false);
        active_box_->setToolTip(QStringLiteral("A Windows system font cannot be deactivated"));
#else
        active_box_->setText(QStringLiteral("Active for me"));
        active_box_->setAccessibleName(QStringLiteral("Active for me"));
        active_box_->setToolTip(
            QStringLiteral("Hides or shows this system font for your user account only"));
#endif
    }
    active_box_->show();
}

// Fills the panel for the selected family. The pin and active controls come first because they
// deal with a missing family themselves. Without a family the method still ends in
// fill_glyph_chart(), which empties the chart and restyles the specimen.
void DetailPanel::load() {
    sync_pin();
    sync_active();
    const catalog::FamilyRecord* family = selection_.selected_family();
    if (!family) {
        name_->setText(qs(rules::PICK_A_FONT));
        meta_->clear();
        extras_->clear();
        facts_->show_face(nullptr, nullptr);
        sync_star();
        fill_glyph_chart();
        return;
    }
    const std::string name = family->name;
    {
        // While this is in scope, on_weight() stores its argument and returns, so filling the
        // controls cannot start a second refresh.
        Loading loading(loading_);
        name_->setText(qs(name));
        sync_star();
        meta_->setText(qs(rules::detail_meta_text(*family)));

        const std::vector<std::string> values = rules::weight_values(*family);
        // A family seen before offers its last weight to the rule; a null pointer tells it that
        // there is none.
        const auto remembered = remembered_weight_.find(name);
        const std::string choice = rules::initial_weight(
            values, remembered == remembered_weight_.end() ? nullptr : &remembered->second);
        {
            // clear(), addItem() and setCurrentText() each can move the current index, so the box
            // is kept silent until the list is complete.
            const QSignalBlocker block(weight_);
            weight_->clear();
            for (const auto& v : values) weight_->addItem(qs(v));
            weight_->setCurrentText(qs(choice));
        }
        // Has to come before show_face() below, since current_face() would otherwise look for the
        // previous family's weight.
        weight_choice_ = choice;
        // Stored even if the user chose nothing, so a later visit starts from the weight shown
        // now.
        remembered_weight_[name] = choice;

        render_pills();
        extras_->setText(qs(rules::extras_text(*family)));
        facts_->show_face(family, current_face());
    }
    fill_glyph_chart();  // restyles the specimen too
}

// Worked out anew on each call from the selection and weight_choice_, so there is no stored face
// to go stale. The result may be null even with a family selected, and callers have to check for
// it.
const catalog::FaceRef* DetailPanel::current_face() const {
    const catalog::FamilyRecord* family = selection_.selected_family();
    return family ? rules::face_for_weight(*family, weight_choice_) : nullptr;
}

// The face itself when the toolkit knows it by family and style name (fontconfig lists a
// face such as "Condensed Black Italic" as a style of its family, not as a family); else
// the candidate names, and the family with the weight and slant its name implies.
QFont DetailPanel::styled_font(const std::string& family, const std::string& subfamily, int size,
                               const std::string& full_name) {
    // Each lookup below walks the toolkit's whole family list: ask once per face and size.
    const auto key = std::make_tuple(family, subfamily, size, full_name);
    if (const auto it = styled_cache_.find(key); it != styled_cache_.end()) return it->second;
    // The cache is emptied as a whole instead of dropping its oldest entries. At 64 entries one
    // more is still added, making 65; the next miss then clears it and starts again with one.
    if (styled_cache_.size() > 64) styled_cache_.clear();
    QFont font = find_styled_font(family, subfamily, size, full_name);
    styled_cache_.emplace(key, font);
    return font;
}

// Works in two stages: an exact style from the font database if one matches the subfamily,
// otherwise a family name with bold and italic flags. A blank subfamily goes straight to the
// second stage.
QFont DetailPanel::find_styled_font(const std::string& family, const std::string& subfamily,
                                    int size, const std::string& full_name) {
    const QString base = catalog_.toolkit_name(family);
    const QStringList& known = catalog_.qt_families();
    if (!rules::trim(subfamily).empty()) {
        // Qt splits a family by foundry ("Nimbus Sans [URW ]", "Nimbus Sans [UKWN]"), each
        // with some of the styles: look through all of them, same name before same traits.
        QString plain = base;
        // Cuts off the foundry part: in "Nimbus Sans [UKWN]" the bracket's leading space is at 11,
        // which leaves "Nimbus Sans". Requiring a position above 0 keeps the plain name from
        // becoming empty.
        if (const auto at = plain.indexOf(QLatin1String(" [")); at > 0 && plain.endsWith(']'))
            plain.truncate(at);
        std::vector<std::pair<QString, QString>> found;  // (family, style)
        // Grows in step with found, so an index that match_style() returns for this list is valid
        // for the pairs as well.
        std::vector<std::string> names;
        auto take = [&](const QString& fam) {
            for (const QString& style : QFontDatabase::styles(fam)) {
                found.emplace_back(fam, style);
                names.push_back(ss(style));
            }
        };
        // The family's own styles go in first. The loop after it adds the plain name and its other
        // foundry variants, and skips base so that its styles are not listed twice.
        if (known.contains(base, Qt::CaseInsensitive)) take(base);
        for (const QString& fam : known)
            if (fam != base && (fam == plain || fam.startsWith(plain + QLatin1String(" ["))))
                take(fam);
        if (const auto i = rules::match_style(subfamily, names)) {
            const auto& [fam, style] = found[*i];
            QFont f = QFontDatabase::font(fam, style, size);
            // Sets the size again with the same floor of 1 as plain_font(), as the caller's size
            // may be zero or less.
            f.setPointSize(std::max(size, 1));
            return f;
        }
    }
    // No listed style matched. The rule gets its name lookups as two callbacks, one turning a name
    // into the toolkit's own and one telling whether the toolkit has it.
    const rules::FontPick pick = rules::pick_styled_font(
        family, subfamily, full_name,
        [this](std::string_view name) { return ss(catalog_.toolkit_name(std::string(name))); },
        [this](std::string_view lowered) {
            return catalog_.toolkit_names().contains(std::string(lowered));
        });
    return plain_font(qs(pick.family), size, pick.bold, pick.italic);
}

// Gives the toolkit font for a family that has no font file to render from. The style name comes
// from the face, then from the chosen weight, then falls back to "Regular", so the lookup is never
// given an empty one.
QFont DetailPanel::preview_font(int size) {
    const catalog::FamilyRecord* family = selection_.selected_family();
    if (!family) return fonts_.title;
    const catalog::FaceRef* face = current_face();
    std::string subfamily = face ? face->subfamily : std::string();
    if (subfamily.empty()) subfamily = weight_choice_;
    if (subfamily.empty()) subfamily = "Regular";
    return styled_font(family->name, subfamily, size, face ? face->full_name : std::string());
}

// Empty only if there is no family or it has no faces. If no face fits the chosen weight, the
// first one stands in, so a family with files is still drawn from them. Callers take an empty
// result as the sign to use the toolkit's fonts.
std::optional<render::FaceKey> DetailPanel::preview_face() const {
    const catalog::FamilyRecord* family = selection_.selected_family();
    if (!family || family->faces.empty()) return std::nullopt;
    const catalog::FaceRef* face = current_face();
    if (!face) face = &family->faces.front();
    return render::FaceKey{face->path, face->index};
}

// Brings specimen and chart in line with the current selection, weight, size, phrase, theme and
// tool settings. It sets everything again on each call, so any handler can call it without saying
// what changed.
void DetailPanel::apply_preview_fonts() {
    const int size = rules::specimen_points(filters_.size());
    const theme::Theme& t = settings_.theme();
    const QColor ink = theme_color(t, "ink"), muted = theme_color(t, "muted"),
                 panel2 = theme_color(t, "panel2");
    const std::optional<render::FaceKey> face = preview_face();
    // The tools learn the face before their features and variations are read below; the other way
    // round, the style could carry settings from the face shown before.
    tools_->set_face(face);

    render::TextStyle style;
    // Points to pixels: on a 96 dpi screen the factor is 96 / 72, so 24 points become 32 pixels.
    style.pixel_size = size * pixels_per_point_;
    style.colour = ink;
    style.features = tools_->features();
    style.variations = tools_->variations();
    specimen_->set_waterfall(
        waterfall_->isChecked(),
        std::vector<int>(rules::WATERFALL_SIZES.begin(), rules::WATERFALL_SIZES.end()));
    specimen_->set_text(qs(rules::preview_phrase(filters_.preview())));
    if (const catalog::FamilyRecord* family = selection_.selected_family())
        specimen_->set_subject(
            qs(family->name + (weight_choice_.empty() ? "" : " ") + weight_choice_), size);
    else
        specimen_->set_subject(QString(), size);
    specimen_->set_background(panel2);
    specimen_->set_label_style(fonts_.small, muted);
    // Only a family without faces of its own goes through the toolkit's font matching.
    if (!face) specimen_->set_fallback_font(preview_font(size));
    specimen_->set_face(face);
    specimen_->set_style(style);
    // Keeps the pin board informed of the weight, features and axes now on show, whether or not
    // the family is pinned. This panel answers pinsChanged with sync_pin() alone, which does not
    // lead back here.
    if (const auto& selected = selection_.selected())
        pins_.set_pin_choice(
            app::Pin{*selected, weight_choice_, tools_->feature_choices(), tools_->axis_choices()});

    // The chart shares the specimen's colour, features and variations and differs in size alone.
    render::TextStyle chart = style;
    chart.pixel_size = rules::chart_points(size) * pixels_per_point_;
    glyphs_->set_background(panel2);
    glyphs_->set_focus_colour(theme_color(t, "blue"));
    glyphs_->set_heading_style(fonts_.section, muted);
    if (!face) glyphs_->set_fallback_font(preview_font(rules::chart_points(size)));
    glyphs_->set_face(face);
    glyphs_->set_style(chart);
}

// Looks up the chart's sections by file path and face index, with an empty path and index 0 if
// there is no matching face. Without a family the list stays empty, which clears the chart.
void DetailPanel::fill_glyph_chart() {
    const catalog::FamilyRecord* family = selection_.selected_family();
    std::vector<catalog::ChartSection> sections;
    if (family) {
        const catalog::FaceRef* face = current_face();
        sections = chart_cache_.sections(face ? face->path : std::string(), face ? face->index : 0);
    }
    // Comes before set_sections() so that the chart already has the new face and style when the
    // new glyphs arrive.
    apply_preview_fonts();
    glyphs_->set_sections(std::move(sections));
    glyphs_->scroll_to_top();
}

int DetailPanel::glyph_line_step() const {
    return glyphs_->line_step();
}

void DetailPanel::on_weight(const std::string& choice) {
    // Stored even if the method returns on the next line, so the field keeps up with the drop-down
    // while loading or without a selection.
    weight_choice_ = choice;
    if (loading_ || !selection_.selected()) return;
    // load() reads this map when the family is selected again.
    remembered_weight_[*selection_.selected()] = choice;
    facts_->show_face(selection_.selected_family(), current_face());
    fill_glyph_chart();  // restyles the specimen too
}

// Limits the width of the wrapping texts, in pixels. The name and the pills are left out because
// they ignore their width hints and follow the layout.
void DetailPanel::set_wrap(int wrap) {
    for (QLabel* label : {extras_, meta_})
        if (label) label->setMaximumWidth(wrap);
    tracking_->set_wrap(wrap);
    notes_->set_wrap(wrap);
    facts_->set_wrap(wrap);
}

void DetailPanel::apply_theme() {
    // The pills carry their colours as fixed text in a style sheet, so a new theme reaches them
    // only by building them again.
    if (selection_.selected_family()) render_pills();
    apply_preview_fonts();
    notes_->apply_theme();
    tracking_->apply_theme();
}

// ---- Pills ----

void DetailPanel::render_pills() {
    // Removing the old labels before the check leaves the row empty when no family is selected.
    clear_children(pills_);
    const catalog::FamilyRecord* family = selection_.selected_family();
    if (!family) return;
    const theme::Theme& t = settings_.theme();
    const auto status = annotations_.license_status(*family).status;
    for (const auto& p : rules::detail_pills(*family, status, t)) {
        auto* pill = new QLabel(qs(p.text), pills_);
        pill->setFont(fonts_.small);
        // The text colour is derived from the fill so that it stands out against it. Both values
        // go into one arg() call, which replaces the two markers in a single pass.
        pill->setStyleSheet(QStringLiteral("background-color: %1; color: %2; padding: 3px 8px;")
                                .arg(hex(p.fill), hex(theme::contrast_on(p.fill, t))));
        pills_->layout()->addWidget(pill);
    }
}

}  // namespace quirelle::app
