/*
 * Builds the tags and notes boxes and the save bar, and keeps them in step with the draft held by
 * Selection. Text typed in a box goes into that draft; when a draft is loaded, its text comes back
 * into the boxes, with loading_ raised so that filling the notes box is not taken for typing.
 * Selection's other signals drive the save bar: the status line, and the panel that offers a
 * choice when a save was refused. Buttons either call Selection or emit a request for the owner to
 * act on, so nothing here writes annotations or removes fonts itself.
 */
#include "detail/notes_editor.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/selection.h"
#include "rules/detail_logic.h"
#include "rules/removal.h"
#include "support/event_hook.h"

namespace quirelle::app {

namespace {

// Their annotation, the parts that differ from ours.
QString their_words(const Draft& theirs, const Draft& mine) {
    QStringList parts;
    // Adds one line for a field that differs and nothing for one that matches. If their tags are
    // "serif" and ours "serif, display", the line is "Tags: serif"; if theirs are empty, it is
    // "Tags: none". The notes have no label, so their text stands alone.
    const auto part = [&](const std::string& a, const std::string& b, const QString& label,
                          const QString& none) {
        if (a == b) return;
        const QString text = a.empty() ? none : qs(a);
        parts << (label.isEmpty() ? text : label + text);
    };
    part(theirs.tags, mine.tags, QStringLiteral("Tags: "), QStringLiteral("none"));
    part(theirs.body, mine.body, {}, QStringLiteral("(no notes)"));
    part(theirs.license_source, mine.license_source, QStringLiteral("Licence source: "),
         QStringLiteral("none"));
    part(theirs.license_note, mine.license_note, QStringLiteral("Licence terms: "),
         QStringLiteral("none"));
    if (parts.isEmpty()) return QStringLiteral("The same text as yours.");
    // A long note would push the bar over the card: its start is enough to choose by.
    constexpr int MOST = 280;
    QString text = parts.join(QLatin1Char('\n'));
    // The cut is made before trimming, so the result is at most 280 characters and the ellipsis,
    // with no space left in front of it.
    if (text.size() > MOST) text = text.left(MOST).trimmed() + QStringLiteral("…");
    return text;
}

}  // namespace

NotesEditor::NotesEditor(FamilyCatalog& catalog, Annotations& annotations, Selection& selection,
                         const UiFonts& fonts, QWidget* parent, QWidget* bar_parent)
    : QWidget(parent),
      catalog_(catalog),
      annotations_(annotations),
      selection_(selection),
      fonts_(fonts) {
    tag(this, "panel");
    setAttribute(Qt::WA_StyledBackground);
    auto* lay = vbox(this, 0, 0, 0, 0);
    // The lambdas below run long after the constructor returns, so they capture this pointer by
    // value.
    Selection* s = &selection_;

    section_label(this, lay, QStringLiteral("TAGS  (comma-separated)"), fonts_.section);
    lay->addSpacing(4);
    tags_ = new QLineEdit(this);
    tags_->setFont(fonts_.ui);
    tags_->setStyleSheet(QStringLiteral("padding: 6px 4px;"));
    tag(tags_, "panel2", "ink");
    ring(tags_);
    // The setter copies the whole draft and changes one field, so the notes and licence fields
    // survive an edit of the tags.
    bind_line_edit(
        tags_, s, &Selection::draftLoaded, [s] { return s->draft().tags; },
        [s](const std::string& v) {
            Draft d = s->draft();
            d.tags = v;
            s->edit_draft(d);
        });
    lay->addWidget(tags_);
    lay->addSpacing(8);

    section_label(this, lay, QStringLiteral("NOTES  /  USAGE"), fonts_.section);
    lay->addSpacing(4);
    notes_ = new QPlainTextEdit(this);
    notes_->setFont(fonts_.ui);
    notes_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes_->setWordWrapMode(QTextOption::WordWrap);
    // Tab moves on through the card rather than trapping the keyboard in the notes.
    notes_->setTabChangesFocus(true);
    notes_->document()->setDocumentMargin(8);
    // Five lines of text, with 16 for the document margin of 8 above and below. At a line spacing
    // of 20 the box is 118 pixels high.
    notes_->setFixedHeight(QFontMetrics(fonts_.ui).lineSpacing() * 5 + 16 + 2);
    tag(notes_, "panel2", "ink");
    ring(notes_);
    // The body follows the box quietly; only a key released in it counts as an edit.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        // The draftLoaded handler clears the box before it reads the draft's body. Without this
        // guard that clear would write an empty body into the draft just loaded, and the notes
        // would come up blank.
        if (loading_) return;
        guarded("notes", [this] {
            Draft d = selection_.draft();
            d.body = ss(notes_->toPlainText());
            selection_.set_draft(d);
        });
    });
    lay->addWidget(notes_);
    lay->addSpacing(14);


    auto* holder = new QFrame(this);
    tag(holder, "panel");
    auto* holder_lay = new QHBoxLayout(holder);
    holder_lay->setContentsMargins(0, 0, 0, 0);
    remove_btn_ = flat_button(holder, qs(rules::REMOVAL_WORDS.remove_button), fonts_.small, 8, 6);
    tag(remove_btn_, "panel2", "muted");
    tag_active(remove_btn_, "pink", "on_primary");
    connect(remove_btn_, &QPushButton::clicked, this, [this] {
        // Decided at the click by the same test sync_remove_label() uses for the wording, so the
        // two must stay alike. With nothing selected the request is to remove.
        const auto& selected = selection_.selected();
        if (selected && catalog_.is_library_only(*selected))
            emit installRequested();
        else
            emit removeRequested();
    });
    holder_lay->addWidget(remove_btn_);
    lay->addWidget(holder);
    lay->addSpacing(6);

    project_hint_ = new QLabel(this);
    project_hint_->setFont(fonts_.small);
    project_hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    project_hint_->setWordWrap(true);
    project_hint_->setMaximumWidth(360);
    tag(project_hint_, "panel", "muted");
    lay->addWidget(project_hint_);

    // Any key released in the boxes counts as an edit, whether or not it changed the text.
    auto on_release = [this](QEvent* e) {
        // Releases during a load are passed over, as the text is then being filled in from the
        // draft.
        if (e->type() == QEvent::KeyRelease && !loading_)
            guarded("notes", [this] { selection_.touch_draft(); });
        return false;
    };
    hook(tags_, on_release);
    hook(notes_, on_release);

    // ---- The save bar ----
    bar_ = new QFrame(bar_parent);
    tag(bar_, "panel");
    auto* bar_lay = vbox(bar_, 14, 8, 14, 14);
    // A save someone else's change came before: theirs beside the boxes, which keep ours; in
    // the bar, which stays in view wherever the card is scrolled.
    refusal_ = new QFrame(bar_);
    tag(refusal_, "panel2");
    auto* refusal_lay = vbox(refusal_, 8, 8, 8, 8);
    refusal_title_ = new QLabel(refusal_);
    refusal_title_->setFont(fonts_.bold);
    refusal_title_->setWordWrap(true);
    tag(refusal_title_, "panel2", "ink");
    refusal_lay->addWidget(refusal_title_);
    their_text_ = new QLabel(refusal_);
    their_text_->setFont(fonts_.ui);
    their_text_->setWordWrap(true);
    // Another person's notes may hold angle brackets; a label left to detect the format could
    // render them as rich text instead of showing them as written.
    their_text_->setTextFormat(Qt::PlainText);
    their_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tag(their_text_, "panel2", "muted");
    refusal_lay->addWidget(their_text_);
    auto* choice = new QHBoxLayout;
    choice->setContentsMargins(0, 4, 0, 0);
    keep_mine_ = flat_button(refusal_, QStringLiteral("Keep mine"), fonts_.small, 8, 6);
    tag(keep_mine_, "orange", "on_primary");
    take_theirs_ = flat_button(refusal_, QStringLiteral("Take theirs"), fonts_.small, 8, 6);
    tag(take_theirs_, "panel", "ink");
    connect(keep_mine_, &QPushButton::clicked, this,
            [this] { guarded("keep mine", [this] { selection_.keep_mine(); }); });
    connect(take_theirs_, &QPushButton::clicked, this,
            [this] { guarded("take theirs", [this] { selection_.take_theirs(); }); });
    choice->addWidget(keep_mine_);
    choice->addWidget(take_theirs_);
    choice->addStretch(1);
    refusal_lay->addLayout(choice);
    // Stays hidden until sync_refusal() finds a refusal to show.
    refusal_->hide();
    bar_lay->addWidget(refusal_);
    bar_lay->addSpacing(6);
    // "&&" shows one "&": a single one would mark a mnemonic.
    save_btn_ = flat_button(bar_, QStringLiteral("Save notes && licence"), fonts_.bold, 12, 10);
    tag(save_btn_, "orange", "on_primary");
    tag_active(save_btn_, "yellow", "on_primary");
    connect(save_btn_, &QPushButton::clicked, this, [this] { save(); });
    bar_lay->addWidget(save_btn_);
    bar_lay->addSpacing(6);
    save_status_ = new QLabel(bar_);
    save_status_->setFont(fonts_.small);
    save_status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    save_status_->setWordWrap(true);
    tag(save_status_, "panel", "muted");
    bar_lay->addWidget(save_status_);

    // These two calls use the boxes and the status label, so they must come after all of those are
    // made.
    set_enabled(false);  // until a family is selected
    sync_save_label();

    // A new selection refreshes the labels and the read-only state; the text of the notes box
    // waits for draftLoaded.
    listen(&selection_, &Selection::selectionChanged, this, "notes",
           [this] { guarded("notes", [this] { load(); }); });
    // Installing the selected library family (or its folder going) changes what it offers.
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "notes",
           [this] { sync_remove_label(); });
    // loading_ must cover both the clear and the fill, since each can emit textChanged.
    listen(&selection_, &Selection::draftLoaded, this, "notes", [this] {
        loading_ = true;
        notes_->clear();
        notes_->setPlainText(qs(selection_.draft().body));
        loading_ = false;
    });
    listen(&selection_, &Selection::dirtyChanged, this, "notes", [this] { sync_save_label(); });
    listen(&selection_, &Selection::refusalChanged, this, "notes", [this] { sync_refusal(); });
    // The status label has several writers: this handler, annotationMessage and sync_save_label().
    // The last signal to arrive decides what stays on show.
    listen(&selection_, &Selection::draftSaved, this, "notes", [this](const QString& family) {
        save_status_->setText(QStringLiteral("Saved for ") + family);
    });
    listen(&selection_, &Selection::annotationMessage, this, "notes",
           [this](const QString& text) { save_status_->setText(text); });
}

void NotesEditor::sync_remove_label() {
    const auto& selected = selection_.selected();
    remove_btn_->setText(selected && catalog_.is_library_only(*selected)
                             ? QStringLiteral("Install this font…")
                             : qs(rules::REMOVAL_WORDS.remove_button));
}

// A null refusal hides the panel and leaves its old texts in place, unseen. Otherwise their side
// is the saved draft and ours is the draft kept in the refusal, not what the boxes hold now.
void NotesEditor::sync_refusal() {
    const Refusal* r = selection_.refusal();
    refusal_->setVisible(r != nullptr);
    if (!r) return;
    // An empty author gives "Changed meanwhile by someone else. Theirs:".
    refusal_title_->setText(
        QStringLiteral("Changed meanwhile by %1. Theirs:")
            .arg(r->author.empty() ? QStringLiteral("someone else") : qs(r->author)));
    their_text_->setText(their_words(selection_.saved_draft(), r->mine));
}

// Leaves the text boxes alone, as draftLoaded fills them. With no selection the tags hint keeps
// its last text, while the buttons and the status line still follow.
void NotesEditor::load() {
    set_enabled(selection_.selected().has_value());
    sync_remove_label();
    if (selection_.selected())
        project_hint_->setText(qs(rules::tags_in_use_text(annotations_.tags())));
    sync_save_label();
}

// Sets no status itself: the outcome comes back through the Selection signals the constructor
// listens to. Whether there is anything to save is left to save_draft().
void NotesEditor::save() {
    guarded("save", [this] { selection_.save_draft(); });
}

// Replaces whatever message the label held, including "Saved for …", with wording chosen from two
// facts: whether a family is selected and whether its draft is dirty.
void NotesEditor::sync_save_label() {
    save_status_->setText(
        qs(rules::save_label_text(selection_.selected().has_value(), selection_.dirty())));
}

// The boxes keep showing the last family when nothing is selected; typing there could
// never be saved, so they take no input until a family is selected again.
void NotesEditor::set_enabled(bool on) {
    // Read-only rather than disabled, so the text left showing can still be selected and copied.
    tags_->setReadOnly(!on);
    notes_->setReadOnly(!on);
}

void NotesEditor::set_wrap(int wrap) {
    project_hint_->setMaximumWidth(wrap);
}

// Repeats the roles the constructor gives the save button; change both places together.
void NotesEditor::apply_theme() {
    tag(save_btn_, "orange", "on_primary");
    tag_active(save_btn_, "yellow", "on_primary");
}

}  // namespace quirelle::app
