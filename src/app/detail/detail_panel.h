#pragma once
// The detail card: the selected family's name and star, summary, face picker, specimen,
// glyph chart, pills and extra sets, with the projects/licence and notes editors below and
// the save bar at the bottom edge.

#include <QFont>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/chart.h"
#include "catalog/records.h"
#include "detail/glyph_chart.h"
#include "render/face_cache.h"
#include "render/text_render.h"
#include "support/widgets.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace quirelle::app {

class ActiveFonts;
class FactsSection;
class NotesEditor;
class Settings;
class FamilyCatalog;
class Annotations;
class Selection;
class Filters;
class PinBoard;
class SpecimenTools;
class SpecimenView;
class TrackingEditor;

class DetailPanel : public QWidget {
    Q_OBJECT

public:
    // `faces` is the window's face cache, shared with the list.
    DetailPanel(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                Selection& selection, Filters& filters, PinBoard& pins, ActiveFonts& active,
                const UiFonts& fonts, std::shared_ptr<render::FaceCache> faces, QWidget* parent);

    // The width its wrapped texts keep to, from the card's width.
    void set_wrap(int wrap);
    // State-coloured parts, after a theme switch.
    void apply_theme();
    // The face the weight picker chose, of the selected family.
    const catalog::FaceRef* current_face() const;

    NotesEditor& notes() const { return *notes_; }
    TrackingEditor& tracking() const { return *tracking_; }

    // For tests.
    QLabel* name_label() const { return name_; }
    QPushButton* star_button() const { return fav_; }
    QPushButton* pin_button() const { return pin_; }
    QLabel* meta_label() const { return meta_; }
    QComboBox* weight_picker() const { return weight_; }
    SpecimenView* specimen() const { return specimen_; }
    GlyphChart* glyph_chart() const { return glyphs_; }
    SpecimenTools* tools() const { return tools_; }
    QCheckBox* waterfall_toggle() const { return waterfall_; }
    QCheckBox* active_toggle() const { return active_box_; }
    QFrame* pills() const { return pills_; }
    QLabel* extras_label() const { return extras_; }
    FactsSection* facts() const { return facts_; }
    int glyph_line_step() const;
    // Display pixels per typographic point, as the list converts its sizes.
    double pixels_per_point() const { return pixels_per_point_; }
    std::size_t cached_charts() const { return chart_cache_.size(); }

signals:
    // "Active" switched by the user, for the selected family.
    void activeToggled(bool on);

private:
    void load();
    void sync_active();
    void on_weight(const std::string& choice);
    QFont styled_font(const std::string& family, const std::string& subfamily, int size,
                      const std::string& full_name);
    QFont find_styled_font(const std::string& family, const std::string& subfamily, int size,
                           const std::string& full_name);
    QFont preview_font(int size);
    // The face the specimen and chart draw from; none for a family only the toolkit knows.
    std::optional<render::FaceKey> preview_face() const;
    void apply_preview_fonts();
    void fill_glyph_chart();
    void render_pills();
    void sync_star();
    void sync_pin();

    Settings& settings_;
    FamilyCatalog& catalog_;
    Annotations& annotations_;
    Selection& selection_;
    Filters& filters_;
    PinBoard& pins_;
    ActiveFonts& active_;
    const UiFonts& fonts_;
    std::shared_ptr<render::FaceCache> faces_;
    double pixels_per_point_ = 1.0;
    std::string weight_choice_;                             // the face picker's text
    std::map<std::string, std::string> remembered_weight_;  // family -> its last face choice
    bool loading_ = false;
    ChartCache chart_cache_;
    std::map<std::tuple<std::string, std::string, int, std::string>, QFont> styled_cache_;

    QLabel* name_ = nullptr;
    QPushButton* fav_ = nullptr;
    QPushButton* pin_ = nullptr;
    QLabel* meta_ = nullptr;
    QComboBox* weight_ = nullptr;
    QCheckBox* waterfall_ = nullptr;
    QCheckBox* active_box_ = nullptr;
    SpecimenView* specimen_ = nullptr;
    SpecimenTools* tools_ = nullptr;
    GlyphChart* glyphs_ = nullptr;
    QFrame* pills_ = nullptr;
    QLabel* extras_ = nullptr;
    FactsSection* facts_ = nullptr;
    TrackingEditor* tracking_ = nullptr;
    NotesEditor* notes_ = nullptr;
};

}  // namespace quirelle::app
