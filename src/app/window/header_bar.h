#pragma once
// The header row (brand, search, active project, theme toggle) and the phrase row (preview
// phrase, "Pangrams", "Phrase", size). Both show and edit the session's values.

#include <QWidget>

#include <optional>

#include "support/widgets.h"

class QComboBox;
class QFrame;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;

namespace quirelle::app {

class Settings;
class FamilyCatalog;
class Annotations;
class Filters;

class HeaderBar : public QWidget {
    Q_OBJECT

public:
    HeaderBar(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
              Filters& filters, const UiFonts& fonts, QWidget* parent);

    // Ctrl+F: the search box, its text selected.
    void focus_search();
    // The theme toggle's colours, after a theme switch.
    void apply_theme();

    // For tests and the window's wiring.
    QLineEdit* search_box() const { return search_; }
    QComboBox* active_project_box() const { return active_; }
    QLineEdit* phrase_box() const { return preview_; }
    QPushButton* light_button() const { return light_; }
    QPushButton* dark_button() const { return dark_; }
    QPushButton* pangrams_button() const { return preset_; }
    QPushButton* phrase_button() const { return phrase_btn_; }
    QSlider* size_slider() const { return size_; }
    QLabel* size_figure() const { return size_value_; }
    QLabel* logo() const { return logo_; }
    QPushButton* add_button() const { return add_; }
    QAction* add_files_action() const { return add_files_; }
    QAction* add_folder_action() const { return add_folder_; }
    QPushButton* team_button() const { return team_; }

signals:
    // "Phrase": the first-run dialog, asked for again.
    void phraseRequested();
    // "Add fonts…": pick files and zip archives, or a folder, to install.
    void addFontsRequested(bool folder);
    // "Team store…": the team server's dialog.
    void teamStoreRequested();

private:
    void build_header(QWidget* row);
    void build_phrase_row(QWidget* row);
    void cycle_preset();
    void on_size();
    void refresh_projects();

    Settings& settings_;
    FamilyCatalog& catalog_;
    Annotations& annotations_;
    Filters& filters_;
    const UiFonts& fonts_;
    QFont phrase_font_;

    QLabel* logo_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* team_ = nullptr;
    QMenu* add_menu_ = nullptr;
    QAction* add_files_ = nullptr;
    QAction* add_folder_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* active_ = nullptr;
    QFrame* theme_wrap_ = nullptr;
    QFrame* theme_inner_ = nullptr;
    QPushButton* light_ = nullptr;
    QPushButton* dark_ = nullptr;
    QLineEdit* preview_ = nullptr;
    QPushButton* preset_ = nullptr;
    QPushButton* phrase_btn_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* size_value_ = nullptr;
};

}  // namespace quirelle::app
