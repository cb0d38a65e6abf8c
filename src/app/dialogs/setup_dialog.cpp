#include "dialogs/setup_dialog.h"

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

#include "model/filters.h"
#include "model/settings.h"
#include "rules/catalog_apply.h"
#include "rules/filtering.h"
#include "rules/panel.h"
#include "support/paths.h"

namespace quirelle::app {

void apply_saved_phrase(const Settings& settings, Filters& filters) {
    const std::string phrase(rules::trim(settings.custom_phrase()));
    if (!phrase.empty()) filters.set_preview(phrase);
}

void SetupDialog::ask(Settings& settings, Filters& filters, const UiFonts& fonts, QWidget* window,
                      bool force, const std::function<void(QDialog*)>& on_shown) {
    if (!force && settings.setup_complete()) return;
    SetupDialog dlg(settings, filters, fonts, window);
    // Centred across, a third of the way down, at least 40 px from the window's corner.
    dlg.adjustSize();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const auto [x, y] = rules::dialog_position(origin.x(), origin.y(), window->width(),
                                              window->height(), dlg.width(), dlg.height());
    dlg.move(x, y);
    dlg.entry_->setFocus();
    if (on_shown) on_shown(&dlg);
    dlg.exec();
}

SetupDialog::SetupDialog(Settings& settings, Filters& filters, const UiFonts& fonts,
                         QWidget* window)
    : QDialog(window), settings_(settings), filters_(filters) {
    // Colours of the theme current as the dialog opens; its widgets carry no theme tags.
    const theme::Theme& t = settings_.theme();
    auto c = [&t](const char* token) { return QString::fromUtf8(t.color(token)); };

    QDialog& dlg = *this;
    dlg.setWindowTitle(QStringLiteral("Quirelle setup"));
    dlg.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.setObjectName(QStringLiteral("setup_dialog"));
    dlg.setAttribute(Qt::WA_StyledBackground);
    dlg.setStyleSheet(
        QStringLiteral("QDialog#setup_dialog { background-color: %1; }").arg(c("bg")));
    std::error_code ec;
    const auto ico = paths::asset_path("tamsrel.ico");
    if (std::filesystem::is_regular_file(ico, ec)) {
        const QIcon icon(QString::fromStdString(ico.string()));
        if (!icon.isNull()) dlg.setWindowIcon(icon);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    auto* border = new QFrame(this);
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
    heading->setFont(fonts.bold);
    heading->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), c("panel")));
    lay->addWidget(heading, 0, Qt::AlignLeft);

    auto* hint = new QLabel(
        QStringLiteral("This is the sample text on every font in the list. You can change it "
                       "later with Phrase."),
        face);
    hint->setFont(fonts.ui);
    hint->setWordWrap(true);
    hint->setFixedWidth(420);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("muted"), c("panel")));
    lay->addSpacing(4);
    lay->addWidget(hint, 0, Qt::AlignLeft);
    lay->addSpacing(12);

    entry_ = new QLineEdit(face);
    QLineEdit* entry = entry_;
    entry->setObjectName(QStringLiteral("setup_phrase"));
    entry->setFont(fonts.title);
    entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid "
                                        "%3; padding: 8px 6px; } QLineEdit:focus { border-color: "
                                        "%4; }")
                             .arg(c("panel2"), c("ink"), c("line"), c("blue")));
    entry->setText(qs(std::string(rules::trim(settings_.custom_phrase()))));
    entry->setCursorPosition(0);
    lay->addWidget(entry);
    lay->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    auto* save = new QPushButton(QStringLiteral("Save phrase"), face);
    save->setObjectName(QStringLiteral("setup_save"));
    save->setFont(fonts.bold);
    save->setCursor(Qt::PointingHandCursor);
    save->setFlat(true);
    save->setAutoDefault(false);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                       "padding: 8px 14px; } QPushButton:hover, "
                                       "QPushButton:pressed { background: %3; color: %2; }")
                            .arg(c("orange"), c("on_primary"), c("yellow")));
    auto* skip = new QPushButton(QStringLiteral("Skip"), face);
    skip->setObjectName(QStringLiteral("setup_skip"));
    skip->setFont(fonts.small);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setFlat(true);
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

    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(skip, &QPushButton::clicked, this, [this] { this->skip(); });
}

void SetupDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        skip();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(e);
}

// A phrase that cannot be stored still serves this session; the dialog closes either way
// (it asks again at the next start).
void SetupDialog::save() {
    const std::string text(rules::trim(ss(entry_->text())));
    guarded("first-run save", [&] {
        settings_.set_custom_phrase(text);
        settings_.set_setup_complete();
    });
    if (!text.empty()) guarded("first-run phrase", [&] { filters_.set_preview(text); });
    accept();
}

void SetupDialog::skip() {
    guarded("first-run skip", [this] { settings_.set_setup_complete(); });
    accept();
}

}  // namespace quirelle::app
