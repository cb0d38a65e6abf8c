#pragma once
// The notes editor: tags and notes boxes, "Remove this font…", the tags-in-use hint, and the
// save bar ("Save notes & licence" and its status). The boxes edit the session's draft; any
// key released in them counts as an edit; the session saves it (button, Ctrl+S, autosave,
// another selection, closing).

#include <QWidget>

#include "support/widgets.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quirelle::app {

class FamilyCatalog;
class Annotations;
class Selection;

class NotesEditor : public QWidget {
    Q_OBJECT

public:
    // The save bar is made as a child of `bar_parent`, for its owner to place.
    NotesEditor(FamilyCatalog& catalog, Annotations& annotations, Selection& selection,
                const UiFonts& fonts, QWidget* parent, QWidget* bar_parent);

    QWidget* save_bar() const { return bar_; }
    // Ctrl+S and the button: saves, reporting a failure as every handler does.
    void save();
    void set_wrap(int wrap);
    void apply_theme();

    // For tests.
    QLineEdit* tags_box() const { return tags_; }
    QPlainTextEdit* notes_box() const { return notes_; }
    QPushButton* save_button() const { return save_btn_; }
    QLabel* save_status() const { return save_status_; }
    QPushButton* remove_button() const { return remove_btn_; }
    QLabel* tags_hint() const { return project_hint_; }
    QWidget* refusal_box() const { return refusal_; }
    QLabel* their_text() const { return their_text_; }
    QPushButton* keep_mine_button() const { return keep_mine_; }
    QPushButton* take_theirs_button() const { return take_theirs_; }

signals:
    void removeRequested();
    // The same button for a family listed from a library folder: install its files.
    void installRequested();

private:
    void load();
    void sync_remove_label();
    void sync_save_label();
    void set_enabled(bool on);
    void sync_refusal();

    FamilyCatalog& catalog_;
    Annotations& annotations_;
    Selection& selection_;
    const UiFonts& fonts_;
    bool loading_ = false;

    QLineEdit* tags_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* remove_btn_ = nullptr;
    QLabel* project_hint_ = nullptr;
    QFrame* refusal_ = nullptr;  // someone else's change came first: theirs, and the choice
    QLabel* refusal_title_ = nullptr;
    QLabel* their_text_ = nullptr;
    QPushButton* keep_mine_ = nullptr;
    QPushButton* take_theirs_ = nullptr;
    QFrame* bar_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QLabel* save_status_ = nullptr;
};

}  // namespace quirelle::app
