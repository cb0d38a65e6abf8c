#pragma once
// Projects and licence tracking of the selected family: its project chips and the add box,
// the declared licence, the user's ruling chips, and the bought-from and terms boxes (part of
// the session's draft, saved with the notes).

#include <QWidget>

#include <string>

#include "support/widgets.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quirelle::app {

class Settings;
class FamilyCatalog;
class Annotations;
class Selection;

class TrackingEditor : public QWidget {
    Q_OBJECT

public:
    TrackingEditor(Settings& settings, FamilyCatalog& catalog, Annotations& annotations,
                   Selection& selection, const UiFonts& fonts, QWidget* parent);

    void set_wrap(int wrap);
    void apply_theme();

    // For tests.
    QFrame* project_chips() const { return project_chips_; }
    QComboBox* project_box() const { return project_; }
    QPushButton* add_button() const { return add_; }
    QLabel* declared_label() const { return declared_; }
    QFrame* license_chips() const { return license_chips_; }
    QComboBox* source_box() const { return source_; }
    QLineEdit* terms_box() const { return terms_; }
    QLabel* history_label() const { return history_; }
    // The "History" toggle beside the ruling, where the family has one.
    QPushButton* history_button() const;

private:
    void load();
    void render_license();
    void render_history();
    void render_project_chips();
    void refresh_lists();
    void add_project();
    void remove_project(const std::string& project);
    void set_enabled(bool on);

    Settings& settings_;
    FamilyCatalog& catalog_;
    Annotations& annotations_;
    Selection& selection_;
    const UiFonts& fonts_;
    int wrap_;

    QFrame* project_chips_ = nullptr;
    QComboBox* project_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* declared_ = nullptr;
    QFrame* license_chips_ = nullptr;
    QLabel* history_ = nullptr;  // the family's rulings, newest first, while open
    bool history_open_ = false;
    QComboBox* source_ = nullptr;
    QLineEdit* terms_ = nullptr;
};

}  // namespace quirelle::app
