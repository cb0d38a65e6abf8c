#include "dialogs/removal_dialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include <cstdio>
#include <exception>

#include "rules/removal.h"
#include "support/guard.h"

namespace quirelle::app {

namespace {

constexpr int WRAP_PX = 520;
constexpr int TOPMOST_MS = 300;
constexpr int LIST_CHARS = 64;

// A label wrapped at WRAP_PX: sized from the text itself, since a word-wrapped label has no
// size of its own for a fixed-size dialog to ask for. `pad` pixels of its fill around the text.
QLabel* wrapped_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                      const QString& bg, int pad = 0) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(pad);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(fg, bg));
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, WRAP_PX - 2 * pad, 1 << 20),
                                                    Qt::TextWordWrap | Qt::AlignLeft, text);
    label->setMinimumWidth(std::min(WRAP_PX, r.width() + 1 + 2 * pad));
    label->setFixedHeight(r.height() + 2 * pad);
    return label;
}

}  // namespace

RemovalDialog* RemovalDialog::open(const catalog::FamilyRecord& family, const theme::Theme& t,
                                   const UiFonts& fonts, QWidget* window) {
    auto plan = std::make_shared<const uninstall::RemovalPlan>(
        uninstall::plan_removal(family.name, family.faces));
    auto* dlg = new RemovalDialog(std::move(plan), window);  // transient for the main window
    dlg->build(t, fonts);
    dlg->adjustSize();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const auto [x, y] =
        rules::removal_dialog_position(origin.x(), origin.y(), window->width(), dlg->width());
    dlg->move(x, y);

    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    dlg->setFocus(Qt::ActiveWindowFocusReason);
    // On top only while it appears, so that it does not hide other programs' windows later.
    QTimer::singleShot(TOPMOST_MS, dlg, [dlg] {
        const Qt::WindowFlags flags = dlg->windowFlags() & ~Qt::WindowStaysOnTopHint;
        dlg->overrideWindowFlags(flags);  // setWindowFlags would hide and re-create the window
        if (QWindow* handle = dlg->windowHandle()) handle->setFlags(flags);
    });
    return dlg;
}

RemovalDialog::RemovalDialog(std::shared_ptr<const uninstall::RemovalPlan> plan, QWidget* window)
    : QDialog(window), plan_(std::move(plan)) {}

void RemovalDialog::build(const theme::Theme& t, const UiFonts& fonts) {
    const uninstall::RemovalPlan* plan = plan_.get();
    const QString family = QString::fromStdString(plan->family);
    const std::size_t n = plan->removable.size();

    // Colours of the theme current as the dialog opens; its widgets carry no theme tags.
    auto c = [&t](const char* token) { return QString::fromUtf8(t.color(token)); };
    const QString bg = c("bg");

    QDialog* dlg = this;
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("remove_dialog"));
    dlg->setWindowTitle(QStringLiteral("Remove ") + family);
    dlg->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dlg->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setAttribute(Qt::WA_StyledBackground);
    dlg->setStyleSheet(QStringLiteral("QDialog#remove_dialog { background-color: %1; }").arg(bg));

    auto* outer = new QVBoxLayout(dlg);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    auto* frame = new QFrame(dlg);
    frame->setObjectName(QStringLiteral("remove_frame"));
    frame->setStyleSheet(QStringLiteral("QFrame#remove_frame { background-color: %1; }").arg(bg));
    outer->addWidget(frame);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Remove %1?").arg(family), frame);
    title->setObjectName(QStringLiteral("remove_title"));
    title->setFont(fonts.title);
    title->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), bg));
    lay->addWidget(title, 0, Qt::AlignLeft);

    lay->addSpacing(8);
    auto* summary = wrapped_label(frame, QString::fromStdString(rules::removal_summary(n)),
                                  fonts.ui, c("ink"), bg);
    summary->setObjectName(QStringLiteral("remove_summary"));
    lay->addWidget(summary, 0, Qt::AlignLeft);
    lay->addSpacing(6);

    if (n > 0) {
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QStringLiteral("remove_files"));
        box->setFont(fonts.small);
        box->setPlainText(QString::fromStdString(rules::file_list_text(*plan)));
        box->setReadOnly(true);
        box->setTabChangesFocus(true);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->document()->setDocumentMargin(0);
        box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                                          "solid %3; padding: 8px 10px; }")
                               .arg(c("panel"), c("muted"), c("line")));
        // The box is its lines plus everything around them: the border and padding of the
        // style sheet (frame and contents margins, known once polished) and the document's
        // own margin. The edit counts a line as shown only when it ends above the viewport's
        // last pixel, hence one pixel more.
        box->ensurePolished();
        const QSize around = box->size() - box->contentsRect().size();
        const int margin = qCeil(box->document()->documentMargin());
        const QFontMetricsF fm(fonts.small);
        const int line = qCeil(std::max(fm.lineSpacing(), fm.height()));
        const int lines = rules::file_list_lines(n);
        box->setFixedHeight(lines * line + 2 * margin + 1 + around.height());
        box->setMinimumWidth(qCeil(LIST_CHARS * fm.horizontalAdvance(QLatin1Char('0'))) +
                             2 * margin + around.width());
        box->moveCursor(QTextCursor::Start);
        lay->addWidget(box);
    }

    if (const std::string kept = rules::kept_line(*plan); !kept.empty()) {
        lay->addSpacing(8);
        auto* line =
            // Yellow as a band behind dark text: yellow text on the light theme's fill
            // cannot be read.
            wrapped_label(frame, QString::fromStdString(kept), fonts.small,
                          QString::fromUtf8(theme::contrast_on(t.yellow, t).data()), c("yellow"),
                          4);
        line->setObjectName(QStringLiteral("remove_kept"));
        lay->addWidget(line, 0, Qt::AlignLeft);
    }

    lay->addSpacing(10);
    auto* note = wrapped_label(
        frame,
        QString::fromUtf8(rules::REMOVAL_WORDS.restore_note.data(),
                          static_cast<qsizetype>(rules::REMOVAL_WORDS.restore_note.size())),
        fonts.small, c("muted"), bg);
    note->setObjectName(QStringLiteral("remove_note"));
    lay->addWidget(note, 0, Qt::AlignLeft);

    lay->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    auto button = [&](const QString& text, const char* name, const QString& style) {
        return dialog_button(frame, text, name, fonts.small, style);
    };
    if (plan->ok()) {
        const QString fill = c("pink");
        const QString on_fill = QString::fromUtf8(theme::contrast_on(t.pink, t).data());
        auto* confirm = button(QString::fromStdString(rules::confirm_label(n)), "remove_confirm",
                               QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                              "none; padding: 7px 18px; } QPushButton:pressed { "
                                              "background: %3; }")
                                   .arg(fill, on_fill, c("orange")));
        connect(confirm, &QPushButton::clicked, this,
                [this] { guarded("remove", [this] { apply(); }); });
        row->addWidget(confirm);
        row->addSpacing(8);
    }
    auto* cancel = button(QStringLiteral("Cancel"), "remove_cancel",
                          QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                         "padding: 7px 18px; }")
                              .arg(c("panel2"), c("ink")));
    connect(cancel, &QPushButton::clicked, dlg, &QDialog::close);
    row->addWidget(cancel);
    lay->addLayout(row);
}

void RemovalDialog::apply() {
    close();
    const uninstall::RemovalResult result = uninstall::apply_removal(*plan_);
    emit removed(QString::fromStdString(plan_->family), rules::removed_keys(result),
                 QString::fromStdString(rules::removal_report(plan_->family, result)));
}

}  // namespace quirelle::app
