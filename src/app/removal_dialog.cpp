// The removal dialog: shows what removing the selected family would do, applies it on
// confirmation, and prunes the cached catalog so that the next start needs no rescan.

#include <QDialog>
#include <QFontDatabase>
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

#include "catalog/cache.h"
#include "guard.h"
#include "quirelle_app.h"
#include "scan_controller.h"
#include "view/removal.h"

namespace quirelle::app {

namespace {

constexpr int WRAP_PX = 520;
constexpr int TOPMOST_MS = 300;
constexpr int LIST_CHARS = 64;

// A label wrapped at WRAP_PX: sized from the text itself, since a word-wrapped label has no
// size of its own for a fixed-size dialog to ask for.
QLabel* wrapped_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                      const QString& bg) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(fg, bg));
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, WRAP_PX, 1 << 20),
                                                    Qt::TextWordWrap | Qt::AlignLeft, text);
    label->setMinimumWidth(std::min(WRAP_PX, r.width() + 1));
    label->setFixedHeight(r.height());
    return label;
}

}  // namespace

void QuirelleApp::_confirm_remove() {
    if (!selected) return;
    const catalog::FamilyRecord* record = nullptr;
    for (const auto& f : families)
        if (f.name == *selected) record = &f;
    if (!record) return;

    const auto plan = std::make_shared<const uninstall::RemovalPlan>(
        uninstall::plan_removal(record->name, record->faces));
    const QString family = QString::fromStdString(plan->family);
    const std::size_t n = plan->removable.size();

    // Colours of the theme current as the dialog opens; its widgets carry no theme tags.
    auto c = [this](const char* token) { return QString::fromUtf8(t->color(token)); };
    const QString bg = c("bg");

    auto* dlg = new QDialog(this);  // transient for the main window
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
    title->setFont(ui_title);
    title->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(c("ink"), bg));
    lay->addWidget(title, 0, Qt::AlignLeft);

    lay->addSpacing(8);
    auto* summary =
        wrapped_label(frame, QString::fromStdString(view::removal_summary(n)), ui, c("ink"), bg);
    summary->setObjectName(QStringLiteral("remove_summary"));
    lay->addWidget(summary, 0, Qt::AlignLeft);
    lay->addSpacing(6);

    if (n > 0) {
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QStringLiteral("remove_files"));
        box->setFont(ui_small);
        box->setPlainText(QString::fromStdString(view::file_list_text(*plan)));
        box->setReadOnly(true);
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
        const QFontMetricsF fm(ui_small);
        const int line = qCeil(std::max(fm.lineSpacing(), fm.height()));
        const int lines = view::file_list_lines(n);
        box->setFixedHeight(lines * line + 2 * margin + 1 + around.height());
        box->setMinimumWidth(qCeil(LIST_CHARS * fm.horizontalAdvance(QLatin1Char('0'))) +
                             2 * margin + around.width());
        box->moveCursor(QTextCursor::Start);
        lay->addWidget(box);
    }

    if (const std::string kept = view::kept_line(*plan); !kept.empty()) {
        lay->addSpacing(8);
        auto* line = wrapped_label(frame, QString::fromStdString(kept), ui_small, c("yellow"), bg);
        line->setObjectName(QStringLiteral("remove_kept"));
        lay->addWidget(line, 0, Qt::AlignLeft);
    }

    lay->addSpacing(10);
    auto* note = wrapped_label(
        frame,
        QString::fromUtf8(view::REMOVAL_WORDS.restore_note.data(),
                          static_cast<qsizetype>(view::REMOVAL_WORDS.restore_note.size())),
        ui_small, c("muted"), bg);
    note->setObjectName(QStringLiteral("remove_note"));
    lay->addWidget(note, 0, Qt::AlignLeft);

    lay->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    auto button = [&](const QString& text, const char* name, const QString& style) {
        auto* b = new QPushButton(text, frame);
        b->setObjectName(QLatin1String(name));
        b->setFont(ui_small);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        // Return must never confirm a removal: no button is the dialog's default.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setStyleSheet(style);
        return b;
    };
    if (plan->ok()) {
        const QString fill = c("pink");
        const QString on_fill = QString::fromUtf8(theme::contrast_on(t->pink, *t).data());
        auto* confirm = button(QString::fromStdString(view::confirm_label(n)), "remove_confirm",
                               QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                              "none; padding: 7px 18px; } QPushButton:pressed { "
                                              "background: %3; }")
                                   .arg(fill, on_fill, c("orange")));
        connect(confirm, &QPushButton::clicked, this,
                [this, plan, dlg] { guarded("remove", [&] { _do_remove(*plan, dlg); }); });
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

    dlg->adjustSize();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const auto [x, y] =
        view::removal_dialog_position(origin.x(), origin.y(), width(), dlg->width());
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
}

void QuirelleApp::_do_remove(const uninstall::RemovalPlan& plan, QDialog* dialog) {
    if (dialog) dialog->close();
    const uninstall::RemovalResult result = uninstall::apply_removal(plan);
    const std::set<std::string> removed = view::removed_keys(result);
    if (!removed.empty()) {
        _prune_catalog(plan.family, removed);
        // A scan that was already reading the folders would bring the removed files back
        // when it ends; have a fresh one follow it.
        if (scanner_->running()) rescan();
    }
    _set_status(QString::fromStdString(view::removal_report(plan.family, result)));
}

void QuirelleApp::_prune_catalog(const std::string& family, const std::set<std::string>& removed) {
    catalog::CatalogDocument doc = _catalog;
    view::prune_catalog(doc, family, removed);
    try {
        catalog::save_catalog(doc);
    } catch (const std::exception& e) {
        // The old cache stays; it no longer matches the font folders, so the next start
        // rescans. The window goes on with the pruned catalog.
        std::fprintf(stderr, "quirelle: saving the pruned catalog failed: %s\n", e.what());
    }
    _forget_removed_fonts(doc.files);
    _apply_catalog(std::move(doc), "Updated");
    refresh_list();
}

void QuirelleApp::_forget_removed_fonts(const catalog::FileSignature& remaining) {
    // The toolkit reads the system's font list once and keeps it; the one public way to make
    // it read the list again is to drop an application font. So add one of the fonts that
    // stay and drop it at once: the toolkit then lists what the system lists now, without
    // the removed files (the removal has already made the system read its folders again).
    int tries = 0;
    for (const auto& [path, mtime] : remaining) {
        if (++tries > 8) break;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        if (id < 0) continue;
        QFontDatabase::removeApplicationFont(id);
        break;
    }
    _font_cache.clear();
}

}  // namespace quirelle::app
