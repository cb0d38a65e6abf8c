// The notes editor: tags and notes boxes, dirty tracking, the autosave and saving. One
// save writes the note and the licence details of the selected family together.

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "event_hook.h"
#include "quirelle_app.h"
#include "view/detail_logic.h"
#include "view/removal.h"

namespace quirelle::app {

namespace {

// Quiet time in milliseconds before an autosave. Each edit starts the wait again: edits at 0, 500
// and 1000 ms give one save, at about 1900 ms.
constexpr int AUTOSAVE_MS = 900;

}  // namespace

// Widgets are appended to the panel from top to bottom, so the order of calls here is the order on
// screen. The cast is unchecked: inner must already have a QVBoxLayout.
void QuirelleApp::_build_notes(QWidget* inner, const FieldLabel& field_label) {
    auto* lay = static_cast<QVBoxLayout*>(inner->layout());

    field_label(QStringLiteral("TAGS  (comma-separated)"));
    lay->addSpacing(4);
    tags_entry = new QLineEdit(inner);
    tags_entry->setFont(ui);
    tags_entry->setStyleSheet(QStringLiteral("padding: 6px 4px;"));
    _tag(tags_entry, "panel2", "ink");
    _ring(tags_entry);
    // Bound before the listener at the end of this method is added, and listeners run in order, so
    // a write to var_tags reaches the box before it marks the note dirty.
    bind_line_edit(tags_entry, var_tags);
    lay->addWidget(tags_entry);
    lay->addSpacing(8);

    field_label(QStringLiteral("NOTES  /  USAGE"));
    lay->addSpacing(4);
    notes = new QPlainTextEdit(inner);
    notes->setFont(ui);
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes->setWordWrapMode(QTextOption::WordWrap);
    notes->document()->setDocumentMargin(8);
    // Five text lines, the 8-pixel document margin above and below, and 2 pixels more: a line
    // spacing of 18 gives 90 + 16 + 2 = 108.
    notes->setFixedHeight(QFontMetrics(ui).lineSpacing() * 5 + 16 + 2);
    _tag(notes, "panel2", "ink");
    _ring(notes);
    lay->addWidget(notes);
    lay->addSpacing(14);

    auto* holder = new QFrame(inner);
    _tag(holder, "panel");
    auto* holder_lay = new QHBoxLayout(holder);
    holder_lay->setContentsMargins(0, 0, 0, 0);
    remove_btn =
        _flat_button(holder,
                     QString::fromUtf8(view::REMOVAL_WORDS.remove_button.data(),
                                       qsizetype(view::REMOVAL_WORDS.remove_button.size())),
                     ui_small, 8, 6);
    _tag(remove_btn, "panel2", "muted");
    _tag_active(remove_btn, "pink", "ink");
    connect(remove_btn, &QPushButton::clicked, this,
            [this] { guarded("remove", [this] { _confirm_remove(); }); });
    holder_lay->addWidget(remove_btn);
    lay->addWidget(holder);
    lay->addSpacing(6);

    project_hint = new QLabel(inner);
    project_hint->setFont(ui_small);
    project_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    project_hint->setWordWrap(true);
    project_hint->setMaximumWidth(360);
    _tag(project_hint, "panel", "muted");
    lay->addWidget(project_hint);

    // Any key released in the boxes counts as an edit, whether or not it changed the text.
    auto on_release = [this](QEvent* e) {
        if (e->type() == QEvent::KeyRelease) guarded("notes", [this] { _mark_notes_dirty(); });
        return false;
    };
    hook(tags_entry, on_release);
    hook(notes, on_release);
    // Catches tag changes that involve no key release, such as a paste with the mouse or a write
    // from code.
    var_tags.listen([this](const std::string&) { _mark_notes_dirty(); });
}

void QuirelleApp::_mark_notes_dirty() {
    // Filling the boxes for a family also writes var_tags; without the _loading_detail check,
    // merely showing a family would count as an edit and start an autosave.
    if (_loading_detail || !selected) return;
    _notes_dirty = true;
    _sync_save_label();
    _schedule_save();
}

void QuirelleApp::_sync_save_label() {
    if (!save_status) return;
    save_status->setText(qs(view::save_label_text(selected.has_value(), _notes_dirty)));
}

void QuirelleApp::_schedule_save() {
    if (!_note_timer) {
        _note_timer = new QTimer(this);
        _note_timer->setSingleShot(true);
        _note_timer->setInterval(AUTOSAVE_MS);
        connect(_note_timer, &QTimer::timeout, this, [this] {
            // The timer has fired, so nothing is pending any more; cleared before the save runs.
            _note_job = nullptr;
            guarded("autosave", [this] { _save_note(); });
        });
    }
    _note_timer->start();  // restarts a pending one: 900 ms after the last edit
    _note_job = _note_timer;
}

// Saves under the family selected when it runs, not when the edit was made. The store is written
// before the caches, so if it throws, _notes_dirty stays set.
void QuirelleApp::_save_note() {
    if (!selected || !notes) return;
    const std::string family = *selected;
    const std::string body = ss(notes->toPlainText());
    const std::string tags = var_tags.get();

    store->save_note(family, tags, body);
    std::string status;
    // The licence status is not edited here, but save_license takes it with the source and note,
    // so the cached one is passed back; a family without a record gets an empty status.
    if (const auto it = _licenses.find(family); it != _licenses.end()) status = it->second.status;
    store->save_license(family, status, var_license_source.get(), var_license_note.get());

    // Reread before the _noted test below, which asks whether the family now has a licence record.
    _licenses = store->all_licenses();
    _refresh_license_sources();
    _notes[family] = store::Note{tags, body};

    const auto usage = _usage.find(family);
    const bool has_projects = usage != _usage.end() && !usage->second.empty();
    if (view::counts_as_noted(tags, body, has_projects, _licenses.contains(family)))
        _noted.insert(family);
    else
        _noted.erase(family);

    _notes_dirty = false;
    _sync_save_label();
    // Must follow _sync_save_label, which would overwrite this text.
    save_status->setText(QStringLiteral("Saved for ") + qs(family));
}

bool QuirelleApp::_on_save_click() {
    guarded("save", [this] { _save_note(); });
    return true;
}

}  // namespace quirelle::app
