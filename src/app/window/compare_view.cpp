/*
 * Shows the pinned families under one another, each in its own row with a caption, an unpin button
 * and a specimen of the preview phrase. Work is split in two: rebuild makes the row widgets anew
 * when the pins or the catalog change, and restyle pushes size, phrase, face and colours into the
 * existing specimens. rebuild ends by calling restyle, and restyle matches rows to pins by
 * position, so rows must be made in pin order. An accessibility factory presents the rows as a
 * list with items.
 */
#include "window/compare_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "detail/specimen_view.h"
#include "model/catalog_model.h"
#include "model/filters.h"
#include "model/pin_board.h"
#include "model/pins.h"
#include "model/settings.h"
#include "render/text_render.h"
#include "rules/detail_logic.h"
#include "rules/specimen_logic.h"
#include "support/event_hook.h"

namespace quirelle::app {

namespace {

// The pins as assistive technology reads them: a list with one item per pin, named by its
// family and face, holding the pin's caption, its unpin button and its specimen (or note).
class PinList : public QFrame {
public:
    using QFrame::QFrame;
};

// A type of its own, so that the factory and the list's row search can tell a pin's row from other
// frames.
class PinRow : public QFrame {
public:
    using QFrame::QFrame;
};

// The list's items are its rows, not the ones a rebuild has let go of and that wait to be
// deleted.
class PinListAccessible : public QAccessibleWidget {
public:
    explicit PinListAccessible(PinList* list) : QAccessibleWidget(list, QAccessible::List) {}

    // Count, child and index all come from the same filtered search, so their numbering agrees.
    int childCount() const override { return static_cast<int>(rows().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = rows();
        return index >= 0 && index < static_cast<int>(all.size())
                   ? QAccessible::queryAccessibleInterface(all[index])
                   : nullptr;
    }
    // A null child is looked up as a null object, which is not among the rows, and gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = rows();
        const auto it = std::find(all.begin(), all.end(), child ? child->object() : nullptr);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }

private:
    std::vector<QObject*> rows() const {
        std::vector<QObject*> out;
        // Let-go rows can still be children here. After unpinning one of three there may be three
        // old rows and two new ones, and the count must be 2.
        for (QObject* o : widget()->children())
            if (dynamic_cast<PinRow*>(o) && !o->property("dying").toBool()) out.push_back(o);
        return out;
    }
};

// Qt asks this for other objects too; null leaves them to the remaining factories.
QAccessibleInterface* pin_factory(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<PinList*>(object)) return new PinListAccessible(list);
    if (auto* row = dynamic_cast<PinRow*>(object))
        return new QAccessibleWidget(row, QAccessible::ListItem);
    return nullptr;
}

QString face_name(const app::Pin& pin) {
    return pin.face.empty() ? qs(pin.family) : qs(pin.family + " " + pin.face);
}

}  // namespace

// Settings, catalog, filters and pins are held by reference and must outlive the view.
CompareView::CompareView(Settings& settings, FamilyCatalog& catalog, Filters& filters,
                         PinBoard& pins, const UiFonts& fonts,
                         std::shared_ptr<render::FaceCache> faces, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      filters_(filters),
      pins_(pins),
      fonts_(fonts),
      faces_(std::move(faces)) {
    pixels_per_point_ = screen_pixels_per_point(this);
    // Factories are registered for the whole process, so a static makes a second view skip the
    // call.
    static const bool installed = [] {
        QAccessible::installFactory(pin_factory);
        return true;
    }();
    (void)installed;
    tag(this, "panel");
    // Without this a plain QWidget subclass does not paint the background its style sheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = vbox(this, 0, 0, 0, 0);

    auto* header = new QFrame(this);
    tag(header, "panel");
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* lh = hbox(header, 14, 12, 14, 8);
    auto* title = new QLabel(QStringLiteral("COMPARE"), header);
    title->setFont(fonts_.section);
    tag(title, "panel", "muted");
    lh->addWidget(title, 0, Qt::AlignVCenter);
    lh->addStretch(1);
    back_ = flat_button(header, QStringLiteral("Back to the list"), fonts_.small, 8, 3);
    tag(back_, "panel2", "ink");
    tag_active(back_, "blue", "on_accent");
    connect(back_, &QPushButton::clicked, this,
            [this] { guarded("compare", [this] { emit closeRequested(); }); });
    lh->addWidget(back_, 0, Qt::AlignVCenter);
    outer->addWidget(header);

    auto* body = new QFrame(this);
    tag(body, "panel");
    vbox(body, 14, 0, 14, 0);
    QWidget* content = scrollable(body);
    outer->addWidget(body, 1);
    auto* lay = vbox(content, 0, 0, 0, 14);
    empty_ = new QLabel(
        QStringLiteral("No families are pinned. Press C on a family in the list, or Pin in its "
                       "detail card; up to six show here side by side."),
        content);
    empty_->setFont(fonts_.ui);
    empty_->setWordWrap(true);
    tag(empty_, "panel", "muted");
    lay->addWidget(empty_);
    rows_box_ = new PinList(content);
    rows_box_->setAccessibleName(QStringLiteral("Pinned families"));
    tag(rows_box_, "panel");
    vbox(rows_box_, 0, 0, 0, 0);
    lay->addWidget(rows_box_);
    lay->addStretch(1);

    // Needs empty_ and rows_box_, so it comes after both are built.
    rebuild();
    listen(&pins_, &PinBoard::pinsChanged, this, "compare", [this] { rebuild(); });
    // A catalog without a pinned family turns its row into a note, and back.
    listen(&catalog_, &FamilyCatalog::catalogChanged, this, "compare", [this] { rebuild(); });
    // Size and phrase do not change which rows exist, so the widgets are kept and only restyled.
    listen(&filters_, &Filters::sizeChanged, this, "compare", [this] { restyle(); });
    listen(&filters_, &Filters::previewChanged, this, "compare", [this] { restyle(); });
}

void CompareView::rebuild() {
    // The rows hold plain pointers to widgets the next call lets go of, so they are dropped first.
    rows_.clear();
    clear_children(rows_box_);
    auto* lay = static_cast<QVBoxLayout*>(rows_box_->layout());
    const auto& pins = pins_.pins();
    empty_->setVisible(pins.empty());
    for (const app::Pin& pin : pins) {
        Row row;
        auto* frame = new PinRow(rows_box_);
        frame->setAccessibleName(face_name(pin));
        tag(frame, "panel");
        auto* fl = vbox(frame, 0, 10, 0, 4);
        auto* head = new QFrame(frame);
        tag(head, "panel");
        auto* hl = hbox(head, 0, 0, 0, 0);
        QString caption = qs(pin.family);
        if (!pin.face.empty()) caption += QStringLiteral("  ·  ") + qs(pin.face);
        row.name = new QLabel(caption, head);
        row.name->setFont(fonts_.small);
        row.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tag(row.name, "panel", "muted");
        hl->addWidget(row.name, 1);
        row.remove = flat_button(head, QStringLiteral("×"), fonts_.bold, 6, 0);
        row.remove->setToolTip(QStringLiteral("Unpin ") + qs(pin.family));
        row.remove->setAccessibleName(row.remove->toolTip());
        tag(row.remove, "panel", "muted");
        tag_active(row.remove, "pink", "on_primary");
        // The family name is copied, because the pin it comes from is gone once remove_pin has
        // done its work.
        connect(row.remove, &QPushButton::clicked, this, [this, family = pin.family] {
            guarded("unpin", [&] { pins_.remove_pin(family); });
        });
        hl->addWidget(row.remove, 0, Qt::AlignRight | Qt::AlignVCenter);
        fl->addWidget(head);
        fl->addSpacing(4);

        // A row gets either a specimen or a note; restyle skips rows without a specimen.
        if (catalog_.family(pin.family)) {
            row.specimen = new SpecimenView(*faces_, frame);
            row.specimen->set_margins(QMargins(12, 10, 12, 10));
            fl->addWidget(row.specimen);
        } else {
            row.note = new QLabel(qs(app::PIN_GONE), frame);
            row.note->setFont(fonts_.ui);
            row.note->setWordWrap(true);
            tag(row.note, "panel", "muted");
            fl->addWidget(row.note);
        }
        lay->addWidget(frame);
        rows_.push_back(row);
    }
    restyle();
}

void CompareView::restyle() {
    const theme::Theme& t = settings_.theme();
    const int points = rules::specimen_points(filters_.size());
    const QString phrase = qs(rules::preview_phrase(filters_.preview()));
    const auto& pins = pins_.pins();
    // Both sizes bound the loop, as the pins may already have changed while the rows still wait
    // for a rebuild.
    for (std::size_t i = 0; i < rows_.size() && i < pins.size(); ++i) {
        SpecimenView* specimen = rows_[i].specimen;
        if (!specimen) continue;
        const app::Pin& pin = pins[i];
        const catalog::FamilyRecord* family = catalog_.family(pin.family);
        if (!family) continue;
        // Stays empty when the family lists no faces, which selects the fallback font further
        // down.
        std::optional<render::FaceKey> key;
        if (!family->faces.empty()) {
            const catalog::FaceRef* face = rules::face_for_weight(*family, pin.face);
            // A pinned face that finds no match falls back to the family's first face.
            if (!face) face = &family->faces.front();
            key = render::FaceKey{face->path, face->index};
        }
        render::TextStyle style;
        // Points become pixels here: at 1.5 pixels per point, 24 points give 36.
        style.pixel_size = points * pixels_per_point_;
        style.colour = theme_color(t, "ink");
        for (const auto& f : pin.features)
            style.features.push_back({render::tag_of(f.tag), f.value});
        for (const auto& [tag, value] : pin.axes)
            style.variations.push_back({render::tag_of(tag), static_cast<float>(value)});
        specimen->set_text(phrase);
        specimen->set_subject(face_name(pin), points);
        specimen->set_background(theme_color(t, "panel2"));
        if (!key) {
            QFont font(catalog_.toolkit_name(pin.family));
            // Qt rejects point sizes of zero or less, so 1 is the floor.
            font.setPointSize(std::max(points, 1));
            specimen->set_fallback_font(font);
        }
        // An empty key is passed on too, after the fallback font has been set.
        specimen->set_face(key);
        specimen->set_style(style);
    }
}

// Specimens are handed their colours as values, so they must be given new ones after a theme
// switch.
void CompareView::apply_theme() {
    restyle();
}

}  // namespace quirelle::app
