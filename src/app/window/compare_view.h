#pragma once
// The compare view: the pinned families one per row, the phrase drawn at the session's size
// in each pin's own face, features and axes, with a remove button per row. A pin whose
// family has left the catalog keeps its row with a note. The window shows it in place of
// the list.

#include <QWidget>

#include <memory>
#include <vector>

#include "render/face_cache.h"
#include "support/widgets.h"

class QLabel;
class QPushButton;

namespace quirelle::app {

class Settings;
class FamilyCatalog;
class Filters;
class PinBoard;
class SpecimenView;

class CompareView : public QWidget {
    Q_OBJECT

public:
    CompareView(Settings& settings, FamilyCatalog& catalog, Filters& filters, PinBoard& pins,
                const UiFonts& fonts, std::shared_ptr<render::FaceCache> faces, QWidget* parent);

    // State-coloured parts, after a theme switch.
    void apply_theme();

    // For tests: one entry per pin, in pin order.
    int row_count() const { return static_cast<int>(rows_.size()); }
    QLabel* name_label(int row) const { return rows_.at(row).name; }
    // Null for a pin whose family is not available.
    SpecimenView* specimen(int row) const { return rows_.at(row).specimen; }
    // Null for a pin whose family is available.
    QLabel* note(int row) const { return rows_.at(row).note; }
    QPushButton* remove_button(int row) const { return rows_.at(row).remove; }
    QPushButton* back_button() const { return back_; }
    QLabel* empty_hint() const { return empty_; }

signals:
    void closeRequested();

private:
    struct Row {
        QLabel* name = nullptr;
        SpecimenView* specimen = nullptr;
        QLabel* note = nullptr;
        QPushButton* remove = nullptr;
    };
    void rebuild();
    void restyle();

    Settings& settings_;
    FamilyCatalog& catalog_;
    Filters& filters_;
    PinBoard& pins_;
    const UiFonts& fonts_;
    std::shared_ptr<render::FaceCache> faces_;
    double pixels_per_point_ = 1.0;
    std::vector<Row> rows_;

    QPushButton* back_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* rows_box_ = nullptr;
};

}  // namespace quirelle::app
