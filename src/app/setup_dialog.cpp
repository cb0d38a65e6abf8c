// The first-run phrase dialog: the user's own sample text for every font in the list.

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "guard.h"
#include "paths.h"
#include "quirelle_app.h"
#include "view/catalog_apply.h"
#include "view/filtering.h"
#include "view/panel.h"

namespace quirelle::app {

namespace {

// Return means Save and Escape means Skip; the window's own close control writes nothing.
class SetupDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Both must be assigned before the dialog runs: keyPressEvent calls them unchecked, and an
    // empty std::function throws when called.
    std::function<void()> on_save, on_skip;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Taken before QDialog sees it, whose own handling of Escape is reject(); that would close
        // the dialog without recording the skip.
        if (e->key() == Qt::Key_Escape) {
            on_skip();
            return;
        }
        // Key_Return is the main key and Key_Enter the keypad's. A QLineEdit passes them on to its
        // parent, so they arrive here while the user is typing.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            on_save();
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

}  // namespace

void QuirelleApp::_apply_saved_phrase() {
    // _boot calls this after _show_setup, so a phrase saved a moment ago is read back here. A
    // blank stored value changes nothing: either the constructor's default text stands, or the
    // text on_save set when storing it failed.
    const std::string phrase(view::trim(store->get_setting("custom_phrase", "")));
    if (!phrase.empty()) var_preview.set(phrase);
}

// Blocks in a nested event loop until the dialog closes. The window can be closed meanwhile, which
// is why _boot tests _closed again afterwards. With force the dialog opens even when
// setup_complete is "1", filled with the stored phrase.
void QuirelleApp::_show_setup(bool force) {
    if (!force && store->get_setting("setup_complete", "") == "1") return;

    // Colours of the theme current as the dialog opens; its widgets carry no theme tags.
    auto c = [this](const char* token) { return QString::fromUtf8(t->color(token)); };

    // The entry's observable text outlives the dialog that is bound to it.
    TextVar phrase(std::string(view::trim(store->get_setting("custom_phrase", ""))));
    SetupDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Quirelle setup"));
    dlg.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.setObjectName(QStringLiteral("setup_dialog"));
    dlg.setAttribute(Qt::WA_StyledBackground);
    // The #setup_dialog selector keeps this colour on the dialog itself; a bare declaration would
    // reach its child widgets too.
    dlg.setStyleSheet(
        QStringLiteral("QDialog#setup_dialog { background-color: %1; }").arg(c("bg")));
    std::error_code ec;
    const auto ico = paths::asset_path("tamsrel.ico");
    // Given an error code, the check returns false instead of throwing, so a missing icon file
    // costs only the icon.
    if (std::filesystem::is_regular_file(ico, ec)) {
        const QIcon icon(QString::fromStdString(ico.string()));
        if (!icon.isNull()) dlg.setWindowIcon(icon);
    }

    auto* outer = new QVBoxLayout(&dlg);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    auto* border = new QFrame(&dlg);
    // The one-pixel margins below leave a strip of this colour round the face, and that strip is
    // the border. The bare declaration is inherited by children, so the widgets inside set
    // backgrounds of their own.
    border->setStyleSheet(QStringLiteral("background-color: %1;").arg(c("line")));
    outer->addWidget(border);
    auto* border_lay = new QVBoxLayout(border);
    border_lay->setContentsMargins(1, 1, 1, 1);
    auto* face = new QFrame(border);
    face->setObjectName(QStringLiteral("setup_face"));
    face->setStyleSheet(
        QStringLiteral("QFrame#setup_face { background-color: %1; }").arg(c("panel")));
    border_lay->addWidget(face);
    auto* lay = new QVBoxLayout(face);
    lay->setContentsMargins(22, 20, 22, 20);
    lay->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Business name or custom phrase"), face);
    heading->setFont(ui_bold);
    heading->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), c("panel")));
    lay->addWidget(heading, 0, Qt::AlignLeft);

    auto* hint = new QLabel(
        QStringLiteral("This is the sample text on every font in the list. You can change it "
                       "later with Phrase."),
        face);
    hint->setFont(ui);
    hint->setWordWrap(true);
    // A fixed width settles where the text wraps and so how tall the label is, which the
    // fixed-size layout needs. It also sets the least width of the dialog: 420 + 2*22 + 2*1 + 2*16
    // = 498 px.
    hint->setFixedWidth(420);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("muted"), c("panel")));
    lay->addSpacing(4);
    lay->addWidget(hint, 0, Qt::AlignLeft);
    lay->addSpacing(12);

    auto* entry = new QLineEdit(face);
    entry->setObjectName(QStringLiteral("setup_phrase"));
    entry->setFont(ui_title);
    entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid "
                                        "%3; padding: 8px 6px; } QLineEdit:focus { border-color: "
                                        "%4; }")
                             .arg(c("panel2"), c("ink"), c("line"), c("blue")));
    // phrase already holds the stored text at this point, and on_save reads phrase, not the
    // widget.
    bind_line_edit(entry, phrase);
    lay->addWidget(entry);
    lay->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    auto* save = new QPushButton(QStringLiteral("Save phrase"), face);
    save->setObjectName(QStringLiteral("setup_save"));
    save->setFont(ui_bold);
    save->setCursor(Qt::PointingHandCursor);
    save->setFlat(true);
    save->setAutoDefault(false);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                       "padding: 8px 14px; } QPushButton:hover, "
                                       "QPushButton:pressed { background: %3; color: %2; }")
                            .arg(c("orange"), c("on_primary"), c("yellow")));
    auto* skip = new QPushButton(QStringLiteral("Skip"), face);
    skip->setObjectName(QStringLiteral("setup_skip"));
    skip->setFont(ui_small);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setFlat(true);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused Skip would then
    // take Return for itself instead of leaving it to keyPressEvent.
    skip->setAutoDefault(false);
    skip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                       "padding: 8px 14px; } QPushButton:hover, "
                                       "QPushButton:pressed { background: %1; color: %3; }")
                            .arg(c("panel2"), c("muted"), c("ink")));
    buttons->addWidget(save);
    buttons->addSpacing(8);
    buttons->addWidget(skip);
    buttons->addStretch(1);
    lay->addLayout(buttons);

    // A phrase that cannot be stored still serves this session; the dialog closes either way
    // (it asks again at the next start).
    dlg.on_save = [this, &dlg, &phrase] {
        const std::string text(view::trim(phrase.get()));
        guarded("first-run save", [&] {
            // The phrase goes first: if this write throws, setup_complete is not reached and stays
            // unset. An empty text is stored as well and still completes the setup.
            store->set_setting("custom_phrase", text);
            store->set_setting("setup_complete", "1");
        });
        // Has a guard of its own, so it runs whether or not the store took the phrase.
        if (!text.empty()) guarded("first-run phrase", [&] { var_preview.set(text); });
        dlg.accept();
    };
    dlg.on_skip = [this, &dlg] {
        // Records only that the question was answered; whatever was typed is dropped and
        // custom_phrase keeps its stored value.
        guarded("first-run skip", [this] { store->set_setting("setup_complete", "1"); });
        dlg.accept();
    };
    connect(save, &QPushButton::clicked, &dlg, [&dlg] { dlg.on_save(); });
    connect(skip, &QPushButton::clicked, &dlg, [&dlg] { dlg.on_skip(); });

    // Centred across, a third of the way down, at least 40 px from the window's corner.
    dlg.adjustSize();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const auto [x, y] =
        view::dialog_position(origin.x(), origin.y(), width(), height(), dlg.width(), dlg.height());
    dlg.move(x, y);
    entry->setFocus();
    // Runs before exec(), so the hook has to schedule its work and return. The timer that
    // screenshot mode starts here fires inside the dialog's event loop.
    if (on_setup_shown) on_setup_shown(&dlg);
    // The result is not needed: on_save and on_skip have done their storing before they accept,
    // and a reject stores nothing.
    dlg.exec();
}

}  // namespace quirelle::app
