#pragma once
// The filter sidebar: glyph search and its hint, the filter boxes, the category, licence and
// project chips, the writing-system picker, "Rescan fonts" and the key hints. Every control
// shows and sets a filter choice of the session.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "rules/filtering.h"
#include "support/widgets.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quirelle::app {

class Filters;
class Settings;
class FamilyCatalog;
class Annotations;
class Filters;
enum class Filter;

class Sidebar : public QWidget {
    Q_OBJECT

public:
    Sidebar(Settings& settings, FamilyCatalog& catalog, Annotations& annotations, Filters& filters,
            const UiFonts& fonts, QWidget* parent);

    // Rebuilds the chips in the current theme and choices.
    void rebuild_chips();
    // The glyph hint for the number of families the list shows.
    void show_glyph_hint(std::size_t shown);

    // For tests.
    QLineEdit* glyph_box() const { return glyph_; }
    QLabel* glyph_hint() const { return glyph_hint_; }
    // The characters offered for a name query, in order; hidden ones are unused.
    std::vector<QPushButton*> pick_buttons() const;
    QLabel* more_picks() const { return more_picks_; }  // null until first needed
    QFrame* category_chips() const { return cat_box_; }
    QFrame* license_chips() const { return license_box_; }
    QFrame* project_chips() const { return project_box_; }
    QComboBox* script_picker() const { return script_; }
    QPushButton* rescan_button() const { return rescan_; }
    QFrame* source_chips() const { return source_box_; }
    QFrame* library_rows() const { return library_box_; }
    QPushButton* add_library_button() const { return add_library_; }

signals:
    void rescanRequested();
    // "Add a library folder…": the window asks for the folder.
    void addLibraryRequested();
    // "Activate all" / "Deactivate all" of a library folder or a project (on: activate).
    void folderActivationRequested(const QString& folder, bool on);
    void projectActivationRequested(const QString& project, bool on);

private:
    QCheckBox* check(QWidget* parent, const char* label, bool rules::FilterChoices::*field,
                     void (Filters::*set)(bool));
    // Replaces parent's content with one chip per (key, label); the chip of `current` is
    // selected, in its category colour when category_accents, else in blue.
    void chip_row(QWidget* parent, const std::vector<rules::KeyLabel>& items,
                  const std::string& current, void (Filters::*set)(const std::string&),
                  bool category_accents);
    void sync_script_picker();
    void on_filter(Filter field);
    void rebuild_library_rows();
    // "Activate all" and "Deactivate all", owned by `owner`.
    QMenu* activation_menu(QWidget* owner, std::function<void(bool)> request);

    Settings& settings_;
    FamilyCatalog& catalog_;
    Annotations& annotations_;
    Filters& filters_;
    const UiFonts& fonts_;

    QLineEdit* glyph_ = nullptr;
    QLabel* glyph_hint_ = nullptr;
    QFrame* picks_ = nullptr;
    QLabel* more_picks_ = nullptr;
    QFrame* cat_box_ = nullptr;
    QComboBox* script_ = nullptr;
    QFrame* license_box_ = nullptr;
    QFrame* project_box_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QFrame* source_box_ = nullptr;
    QFrame* library_box_ = nullptr;
    QPushButton* add_library_ = nullptr;
};

}  // namespace quirelle::app
