#include "dialogs/problems_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "rules/facts_text.h"
#include "support/guard.h"

namespace quirelle::app {

ProblemsDialog* ProblemsDialog::open(const std::vector<catalog::FileProblem>& problems,
                                     const theme::Theme& t, const UiFonts& fonts, QWidget* window) {
    auto* dlg = new ProblemsDialog(window);
    auto c = [&t](const char* token) { return QString::fromUtf8(t.color(token)); };
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("problems_dialog"));
    dlg->setWindowTitle(QStringLiteral("Problems"));
    dlg->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dlg->setAttribute(Qt::WA_StyledBackground);
    dlg->setStyleSheet(
        QStringLiteral("QDialog#problems_dialog { background-color: %1; } QLabel { color: %2; }")
            .arg(c("bg"), c("ink")));

    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(10);
    auto* title = new QLabel(qs(rules::problems_summary(problems.size())), dlg);
    title->setFont(fonts.title);
    lay->addWidget(title);
    auto* hint = new QLabel(
        QStringLiteral("These files were left out of the list. Each line gives the reason, then "
                       "the file."),
        dlg);
    hint->setFont(fonts.small);
    hint->setWordWrap(true);
    lay->addWidget(hint);

    dlg->list_ = new QPlainTextEdit(dlg);
    dlg->list_->setObjectName(QStringLiteral("problems_list"));
    dlg->list_->setAccessibleName(QStringLiteral("Files that could not be read"));
    dlg->list_->setReadOnly(true);
    dlg->list_->setTabChangesFocus(true);
    dlg->list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dlg->list_->setFont(fonts.small);
    dlg->list_->setPlainText(qs(rules::problems_text(problems)));
    dlg->list_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                       "selection-background-color: %4; selection-color: %5; } "
                       "QPlainTextEdit:focus { border-color: %4; }")
            .arg(c("panel2"), c("ink"), c("line"), c("blue"), c("on_accent")));
    const QFontMetrics fm(fonts.small);
    dlg->list_->setMinimumSize(fm.horizontalAdvance(QLatin1Char('0')) * 80,
                               fm.lineSpacing() * 12 + 12);
    lay->addWidget(dlg->list_, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const QString button_style = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: none; padding: 7px 18px; } "
        "QPushButton:hover, QPushButton:pressed, QPushButton:focus { background: "
        "%3; color: %4; }");
    dlg->copy_ = dialog_button(dlg, QStringLiteral("Copy"), "problems_copy", fonts.small,
                               button_style.arg(c("blue"), qs(theme::contrast_on(t.blue, t)),
                                                c("pink"), qs(theme::contrast_on(t.pink, t))));
    auto* close = dialog_button(
        dlg, QStringLiteral("Close"), "problems_close", fonts.small,
        button_style.arg(c("panel2"), c("ink"), c("pink"), qs(theme::contrast_on(t.pink, t))));
    row->addWidget(dlg->copy_);
    row->addSpacing(8);
    row->addWidget(close);
    lay->addLayout(row);

    connect(dlg->copy_, &QPushButton::clicked, dlg, [dlg] {
        guarded("copy problems",
                [dlg] { QApplication::clipboard()->setText(dlg->list_->toPlainText()); });
    });
    connect(close, &QPushButton::clicked, dlg, &QDialog::close);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    return dlg;
}

}  // namespace quirelle::app
