/*
 * Shows one face's facts under a fold button, as text rows that fill() builds afresh when the
 * face, the wrap width, the licence length or the catalog changes while the section is open, and
 * each time it is opened. show_face() and follow_catalog() settle which face that is, keeping the
 * family by name and the face by value so that nothing points into a replaced catalog. fill()
 * reads the font file, lists its facts, then lists the files that offer the same style. The
 * removal button on a copy only emits removeFile; nothing is deleted here.
 */
#include "detail/facts_section.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/facts.h"
#include "model/catalog_model.h"
#include "model/settings.h"
#include "rules/facts_text.h"
#include "support/event_hook.h"
#include "support/guard.h"
#include "system_font.h"
#include "uninstall.h"

namespace quirelle::app {

namespace {

// A licence text with more lines than this is cut short until "more" is pressed.
constexpr int LICENCE_LINES = 3;

// Plain signs every interface font has: a character the font lacks sends the toolkit through
// its fallback search, which walks every installed family (seconds at 20,000 families).
QString fold_text(bool open) {
    return open ? QStringLiteral("FACTS  –") : QStringLiteral("FACTS  +");
}

}  // namespace

// The settings, catalog and fonts are kept as references and have to outlive the section. No rows
// are made here: the body stays empty until a later call reaches fill().
FactsSection::FactsSection(Settings& settings, FamilyCatalog& catalog, const UiFonts& fonts,
                           QWidget* parent)
    : QWidget(parent), settings_(settings), catalog_(catalog), fonts_(fonts) {
    tag(this, "panel");
    auto* lay = vbox(this, 0, 10, 0, 0);
    fold_ = flat_button(this, fold_text(settings_.facts_open()), fonts_.section, 0, 2);
    fold_->setObjectName(QStringLiteral("facts_fold"));
    fold_->setAccessibleName(QStringLiteral("Facts"));
    fold_->setCheckable(true);
    // Set before the signal is connected: toggled would otherwise run set_open(), which needs
    // body_, still null at this point.
    fold_->setChecked(settings_.facts_open());
    fold_->setStyleSheet(fold_->styleSheet() + QStringLiteral(" text-align: left;"));
    tag(fold_, "panel", "muted");
    tag_active(fold_, "panel", "ink");
    lay->addWidget(fold_, 0, Qt::AlignLeft);
    connect(fold_, &QPushButton::toggled, this,
            [this](bool on) { guarded("facts fold", [&] { set_open(on); }); });

    body_ = new QWidget(this);
    tag(body_, "panel");
    rows_ = vbox(body_, 0, 4, 0, 0);
    rows_->setSpacing(3);
    lay->addWidget(body_);
    body_->setVisible(settings_.facts_open());
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "facts", [this] { follow_catalog(); });
}

void FactsSection::follow_catalog() {
    if (family_.empty()) return;
    const catalog::FamilyRecord* family = catalog_.family(family_);
    if (!family) {
        // This also empties family_, so later catalog changes stop at the first line until a face
        // is chosen again.
        show_face(nullptr, nullptr);
        return;
    }
    const catalog::FaceRef* keep = nullptr;
    for (const auto& face : family->faces) {
        // An exact match ends the search even if a face of the same style was noted earlier; among
        // faces of the same style the first one stays. If Regular from file a is gone and files b
        // and c still offer Regular, b is kept.
        if (face == face_) {
            keep = &face;
            break;
        }
        if (!keep && face.subfamily == face_.subfamily) keep = &face;
    }
    if (!keep && !family->faces.empty()) keep = &family->faces.front();
    show_face(family, keep);
}

bool FactsSection::open() const {
    return settings_.facts_open();
}

// Folding only hides the rows. Opening fills them again, because a face or width set while folded
// was stored without building rows for it.
void FactsSection::set_open(bool open) {
    settings_.set_facts_open(open);
    fold_->setText(fold_text(open));
    body_->setVisible(open);
    if (open) fill();
}

void FactsSection::set_wrap(int wrap) {
    // Each row takes its maximum width and minimum height from wrap_ when it is made, so a new
    // width needs new rows, not just a new layout.
    wrap_ = std::max(wrap, 120);
    if (open()) fill();
}

// Both pointers are read during the call and not kept. A null face leaves the old value in face_,
// and has_face_ then says that it no longer counts.
void FactsSection::show_face(const catalog::FamilyRecord* family, const catalog::FaceRef* face) {
    const std::string name = family ? family->name : std::string();
    // Compared before the fields are overwritten. The same face shown again, as after a catalog
    // change, keeps its licence unfolded; another face starts with the short text.
    const bool same = family_ == name && has_face_ && face && face_ == *face;
    family_ = name;
    has_face_ = face != nullptr;
    if (face) face_ = *face;
    if (!same) licence_whole_ = false;
    if (open()) fill();
}

void FactsSection::add_row(const QString& label, const QString& value, bool wrap_anywhere) {
    auto* row = new QLabel(body_);
    // Text from a font file is shown as it stands; the label's automatic mode could take angle
    // brackets in it for markup.
    row->setTextFormat(Qt::PlainText);
    row->setWordWrap(true);
    row->setFont(fonts_.small);
    row->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->setFocusPolicy(Qt::TabFocus);
    // A path or URL has no spaces to wrap at: a zero-width space after each separator.
    QString shown = value;
    if (wrap_anywhere) {
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        shown.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    }
    row->setText(label.isEmpty() ? shown : label + QStringLiteral(": ") + shown);
    // The spoken name takes the value itself, without the zero-width spaces.
    row->setAccessibleName(label.isEmpty() ? value : label + QStringLiteral(": ") + value);
    row->setProperty("fact", label);
    row->setMaximumWidth(wrap_);
    // At least the height of the text wrapped a scroll bar narrower than the card's width: the
    // card's column lays its wrapped labels out again when its scroll bar comes and goes, and
    // a label measured at the wider width would lose its last line.
    const QRect r = QFontMetrics(fonts_.small)
                        .boundingRect(QRect(0, 0, std::max(wrap_ - 16, 60), 1 << 20),
                                      Qt::TextWordWrap | Qt::AlignLeft, row->text());
    // With wrap_ at 300 the text is measured at 284 pixels, so the row is tall enough at either
    // width.
    row->setMinimumHeight(r.height());
    tag(row, "panel", label.isEmpty() ? "muted" : "ink");
    rows_->addWidget(row);
}

// Looks the family up by name on every call, so a record from an earlier catalog is not used. A
// missing family, face or path ends in a single message row, and so does an unreadable file; the
// copies are not listed then.
void FactsSection::fill() {
    clear_children(body_);
    const catalog::FamilyRecord* family = family_.empty() ? nullptr : catalog_.family(family_);
    if (!family || !has_face_ || face_.path.empty()) {
        add_row({}, QStringLiteral("No file: the system lists this family without one."));
        return;
    }
    // The index parameter is unsigned, so a negative face index is read as face 0.
    const std::optional<catalog::FaceFacts> facts =
        catalog::face_facts(face_.path, static_cast<unsigned>(std::max(face_.index, 0)));
    if (!facts) {
        add_row({}, QStringLiteral("The file could not be read."));
        return;
    }
    for (auto& [label, value] : rules::facts_rows(*facts, face_.path)) {
        const bool wide = label == "File" || label.ends_with("URL");
        if (label == "Licence") {
            const auto [head, more] = rules::first_lines(value, LICENCE_LINES);
            add_row(qs(label), qs(licence_whole_ ? value : head));
            // The button exists only while text is held back. Pressing it sets licence_whole_ and
            // fills again, which leaves the button out.
            if (more && !licence_whole_) {
                auto* whole = flat_button(body_, QStringLiteral("more"), fonts_.small, 0, 0);
                whole->setObjectName(QStringLiteral("facts_more"));
                whole->setAccessibleName(QStringLiteral("Show the whole licence"));
                tag(whole, "panel", "blue");
                tag_active(whole, "panel", "ink");
                connect(whole, &QPushButton::clicked, this, [this] {
                    guarded("licence text", [this] {
                        licence_whole_ = true;
                        fill();
                    });
                });
                rows_->addWidget(whole, 0, Qt::AlignLeft);
            }
            continue;
        }
        add_row(qs(label), qs(value), wide);
    }

    // Copies: styles whose faces come from several files, installed or in the library.
    const std::vector<catalog::DuplicateStyle> copies =
        catalog::duplicate_faces(catalog_.with_copies(*family));
    // Without duplicates the removal plan is not computed at all.
    if (copies.empty()) return;
    auto* title = new QLabel(QStringLiteral("COPIES"), body_);
    title->setFont(fonts_.section);
    tag(title, "panel", "muted");
    rows_->addSpacing(6);
    rows_->addWidget(title);
    // One removal plan for every copy: planning reads the whole registry index, so once per
    // family, not once per file.
    std::vector<catalog::FaceRef> all;
    for (const catalog::DuplicateStyle& style : copies)
        all.insert(all.end(), style.faces.begin(), style.faces.end());
    // Only the paths are kept, since each copy below is looked up by its path.
    std::set<std::string> removable;
    for (const auto& entry : uninstall::plan_removal(family->name, all).removable)
        removable.insert(entry.first);
    for (const catalog::DuplicateStyle& style : copies) {
        // Asked once per style, with its first face standing for the rest; the copy whose path
        // equals the answer is marked as the one in use.
        const std::optional<std::string> used =
            system_font::file_for(family->name, style.faces.front());
        for (const catalog::FaceRef& copy : style.faces) {
            const std::optional<catalog::FaceFacts> f =
                catalog::face_facts(copy.path, static_cast<unsigned>(std::max(copy.index, 0)));
            // A copy that cannot be read still gets its row, with an empty version and a size of
            // 0.
            add_row(qs(style.style),
                    qs(rules::copy_line(f ? f->version : std::string(), copy.path,
                                        f ? f->file_size : 0, used && *used == copy.path)),
                    true);
            // A copy this program may remove (the user's own): through the removal review.
            if (removable.contains(copy.path)) {
                auto* remove =
                    flat_button(body_, QStringLiteral("Remove this copy…"), fonts_.small, 0, 0);
                remove->setObjectName(QStringLiteral("facts_remove_copy"));
                // Captured by value below: the loop's copy is gone by the time the button is
                // clicked.
                const QString path = qs(copy.path);
                remove->setProperty("path", path);
                tag(remove, "panel", "blue");
                tag_active(remove, "panel", "ink");
                connect(remove, &QPushButton::clicked, this,
                        [this, path] { guarded("remove copy", [&] { emit removeFile(path); }); });
                rows_->addWidget(remove, 0, Qt::AlignLeft);
            }
        }
    }
}

QString FactsSection::plain_text() const {
    QStringList lines;
    for (const QLabel* row : body_->findChildren<QLabel*>()) {
        // Labels marked "dying", or inside a parent so marked, are passed over, so that only the
        // current rows count. The "COPIES" title is a label too and gives a line of its own; the
        // buttons do not.
        if (row->property("dying").toBool() || row->parentWidget()->property("dying").toBool())
            continue;
        QString t = row->text();
        t.remove(QChar(0x200B));
        lines << t;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quirelle::app
