/*
 * Offers a face's OpenType features as checkboxes and its variation axes as sliders, and turns the
 * choices into settings for rendering. set_face() reads the face, puts the axes at their defaults
 * and rebuilds both groups of controls. Feature choices are kept by tag in chosen_ and outlast a
 * change of face, while coordinates_ starts afresh with each one. A user's action updates one of
 * these maps first; the controls are then brought in line with it and changed() is emitted.
 * Sliders, value labels and the instance box are thus views of coordinates_, and syncing_ keeps
 * their refresh from being read as input.
 */
#include "detail/specimen_tools.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/filters.h"
#include "rules/specimen_logic.h"
#include "support/event_hook.h"
#include "support/flow_layout.h"

namespace quirelle::app {

namespace {

// Slider steps per axis unit: axes such as 'ital' run from 0 to 1.
constexpr double SLIDER_SCALE = 100;

// Rounds to hundredths, and the 'g' format drops trailing zeros: 87.456 gives "87.46", 400 gives
// "400" and 0.5 gives "0.5".
QString axis_text(double value) {
    return QString::number(std::round(value * 100) / 100, 'g', 6);
}

// Tags as the reader spells them: four bytes, each read as Latin-1.
std::string tag_text(std::uint32_t tag) {
    // The highest byte comes first, so 0x77676874 gives "wght". A byte above 0x7F takes two bytes
    // in the UTF-8 result, which can then be longer than four.
    const char bytes[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    return QString::fromLatin1(bytes, 4).toStdString();
}

// The features, axes and instances the shaper applies for this face, named from its `name`
// table as the reader names them.
catalog::FaceDetails details_of(const render::Face& face) {
    // name_table is only a view into these bytes, so they must stay alive until both naming calls
    // at the end have run.
    const QByteArray names = render::table_bytes(face, render::tag("name"));
    const std::string_view name_table(names.constData(), static_cast<std::size_t>(names.size()));
    std::vector<catalog::FeatureRecord> records;
    for (const render::LayoutFeature& f : render::layout_features(face))
        if (f.tag != 0) records.push_back({tag_text(f.tag), f.label_name_id});
    catalog::Variations variations;
    for (const render::Axis& a : render::variation_axes(face)) {
        catalog::VariationAxis axis;
        axis.tag = tag_text(a.tag);
        axis.min = a.min;
        axis.def = a.def;
        axis.max = a.max;
        axis.flags = a.flags;
        axis.name_id = a.name_id;
        variations.axes.push_back(std::move(axis));
    }
    for (const render::NamedInstance& n : render::named_instances(face)) {
        catalog::NamedInstance instance;
        instance.subfamily_name_id = n.subfamily_name_id;
        instance.postscript_name_id = n.postscript_name_id;
        instance.coordinates.assign(n.coordinates.begin(), n.coordinates.end());
        variations.instances.push_back(std::move(instance));
    }
    return {catalog::named_variations(name_table, std::move(variations)),
            catalog::named_features(name_table, records)};
}

// An axis's slider. Its steps are hundredths of the axis's unit; assistive technology
// hears the axis's own values.
class AxisSlider : public QSlider {
public:
    using QSlider::QSlider;
};

// Sits between the slider's whole steps and the axis's own units: each value is divided by
// SLIDER_SCALE on the way out and multiplied by it on the way in. A slider at 45050 is read out as
// 450.5.
class AxisSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AxisSliderAccessible(AxisSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return axis_text(slider()->value() / SLIDER_SCALE);
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: the value interface is the second base, at another address than the
        // object's start, and a void pointer can't be adjusted later by the receiver.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return slider()->value() / SLIDER_SCALE; }
    void setCurrentValue(const QVariant& value) override {
        // Rounds because the product can fall just short: 0.29 times 100 comes out slightly under
        // 29, and truncating would give 28. setValue() keeps the result in range and emits
        // valueChanged, so this takes the same path as dragging.
        slider()->setValue(static_cast<int>(std::lround(value.toDouble() * SLIDER_SCALE)));
    }
    QVariant maximumValue() const override { return slider()->maximum() / SLIDER_SCALE; }
    QVariant minimumValue() const override { return slider()->minimum() / SLIDER_SCALE; }
    QVariant minimumStepSize() const override { return slider()->singleStep() / SLIDER_SCALE; }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// AxisSlider has no Q_OBJECT, so its class name reads as QSlider's and can't tell it apart; the
// dynamic_cast does. Returning null for other objects leaves them to Qt's other factories.
QAccessibleInterface* axis_slider_factory(const QString&, QObject* object) {
    if (auto* slider = dynamic_cast<AxisSlider*>(object)) return new AxisSliderAccessible(slider);
    return nullptr;
}

}  // namespace

SpecimenTools::SpecimenTools(Filters& filters, const UiFonts& fonts, render::FaceCache& faces,
                             QWidget* parent)
    : QWidget(parent), filters_(filters), fonts_(fonts), faces_(faces) {
    tag(this, "panel");
    auto* lay = vbox(this, 0, 0, 0, 0);

    features_box_ = new QWidget(this);
    tag(features_box_, "panel");
    auto* f_lay = vbox(features_box_, 0, 8, 0, 0);
    auto* f_head = new QWidget(features_box_);
    tag(f_head, "panel");
    auto* f_head_lay = hbox(f_head, 0, 0, 0, 0);
    auto* f_title = new QLabel(QStringLiteral("OPENTYPE FEATURES"), f_head);
    f_title->setFont(fonts_.section);
    tag(f_title, "panel", "muted");
    f_head_lay->addWidget(f_title, 1, Qt::AlignVCenter);
    use_in_list_ = new QCheckBox(QStringLiteral("Use in list"), f_head);
    use_in_list_->setFont(fonts_.small);
    // Reached with Tab only, so a click on the box doesn't take the keyboard from where it was.
    use_in_list_->setFocusPolicy(Qt::TabFocus);
    use_in_list_->setToolTip(
        QStringLiteral("Draw the list's samples with these feature choices, for the fonts that "
                       "have the features"));
    tag(use_in_list_, "panel", "ink");
    tag_active(use_in_list_, "panel", "ink");
    connect(use_in_list_, &QCheckBox::toggled, this,
            [this] { guarded("use features in list", [this] { publish_list_features(); }); });
    f_head_lay->addWidget(use_in_list_, 0, Qt::AlignVCenter);
    f_lay->addWidget(f_head);
    f_lay->addSpacing(4);
    feature_flow_ = new QWidget(features_box_);
    tag(feature_flow_, "panel");
    // The row's own width hint is ignored, so a long set of features wraps within the panel
    // instead of widening it.
    feature_flow_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new FlowLayout(feature_flow_);
    f_lay->addWidget(feature_flow_);
    lay->addWidget(features_box_);

    axes_box_ = new QWidget(this);
    tag(axes_box_, "panel");
    auto* a_lay = vbox(axes_box_, 0, 8, 0, 0);
    section_label(axes_box_, a_lay, QStringLiteral("VARIATION AXES"), fonts_.section);
    a_lay->addSpacing(4);
    instances_ = new DropDown(axes_box_);
    instances_->setFont(fonts_.ui);
    instances_->setPlaceholderText(QStringLiteral("Custom"));
    instances_->setAccessibleName(QStringLiteral("Named instance"));
    // activated comes only from a user's choice, not from setCurrentIndex(), so sync_axes() can
    // move the box without picking an instance again.
    connect(instances_, &QComboBox::activated, this, [this](int index) {
        guarded("named instance", [this, index] { pick_instance(index); });
    });
    a_lay->addWidget(instances_);
    a_lay->addSpacing(4);
    axis_rows_ = new QWidget(axes_box_);
    tag(axis_rows_, "panel");
    vbox(axis_rows_, 0, 0, 0, 0);
    a_lay->addWidget(axis_rows_);
    lay->addWidget(axes_box_);

    // Both groups stay hidden until set_face() finds something to put in them.
    features_box_->hide();
    axes_box_->hide();

    // A function-local static, so the factory is installed by the first of these widgets and later
    // ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(axis_slider_factory);
        return true;
    }();
    (void)installed;
}

// The stamp is compared as well as the key, so a file replaced under the same key is read again.
// With no key, or a face that can't be had, the details are empty and both groups are hidden.
// changed() is not emitted from here.
void SpecimenTools::set_face(const std::optional<render::FaceKey>& key) {
    const std::shared_ptr<const render::Face> face = key ? faces_.face(*key) : nullptr;
    const render::FileStamp stamp = face ? face->stamp() : render::FileStamp{};
    if (key == face_ && stamp == stamp_) return;
    face_ = key;
    stamp_ = stamp;
    details_ = face ? details_of(*face) : catalog::FaceDetails{};
    offered_ = rules::toggleable_features(details_.features);
    // An index one past the last instance stands for the defaults. The coordinates must be set
    // before build_axes(), which places the sliders from them.
    coordinates_ =
        rules::instance_coordinates(details_.variations, details_.variations.instances.size());
    build_features();
    build_axes();
}

// chosen_ may hold tags from faces shown earlier, so the settings are worked out against this
// face's own features.
std::vector<render::Feature> SpecimenTools::features() const {
    std::vector<render::Feature> out;
    for (const auto& s : rules::feature_settings(details_.features, chosen_))
        out.push_back({render::tag_of(s.tag), s.value});
    return out;
}

// Gives the current position on the axes, with text tags turned into numeric ones and values
// narrowed to float.
std::vector<render::Variation> SpecimenTools::variations() const {
    std::vector<render::Variation> out;
    for (const auto& [tag, value] : coordinates_)
        out.push_back({render::tag_of(tag), static_cast<float>(value)});
    return out;
}

// The same settings as features(), with the tags left as text.
std::vector<rules::FeatureSetting> SpecimenTools::feature_choices() const {
    return rules::feature_settings(details_.features, chosen_);
}

std::vector<std::pair<std::string, double>> SpecimenTools::axis_choices() const {
    return {coordinates_.begin(), coordinates_.end()};
}

// Null when the current face doesn't offer the feature. The pointer is good only until the next
// rebuild.
QCheckBox* SpecimenTools::feature_toggle(const std::string& tag) const {
    const auto it = toggles_.find(tag);
    return it == toggles_.end() ? nullptr : it->second;
}

QSlider* SpecimenTools::axis_slider(const std::string& tag) const {
    const auto it = sliders_.find(tag);
    return it == sliders_.end() ? nullptr : it->second.first;
}

// ---- Features ----

void SpecimenTools::build_features() {
    // toggles_ points at the boxes being removed, so the two must be cleared together.
    clear_children(feature_flow_);
    toggles_.clear();
    for (const auto& f : offered_) {
        auto* box = new QCheckBox(qs(f.label), feature_flow_);
        box->setFont(fonts_.small);
        box->setFocusPolicy(Qt::TabFocus);
        box->setToolTip(qs(f.tag));
        tag(box, "panel", "ink");
        tag_active(box, "panel", "ink");
        // Set before the signal is connected, so showing an earlier choice isn't taken for a new
        // one.
        box->setChecked(rules::feature_on(f, chosen_));
        // The lambda needs its own copy of the tag, because offered_ is replaced when the face
        // changes.
        const std::string t = f.tag;
        connect(box, &QCheckBox::toggled, this, [this, t](bool on) {
            guarded("feature toggle", [this, t, on] {
                if (!syncing_) set_feature(t, on);
            });
        });
        feature_flow_->layout()->addWidget(box);
        toggles_[f.tag] = box;
    }
    features_box_->setVisible(!offered_.empty());
}

// Serves both the checkbox and outside callers. The choice is stored even if this face has no box
// for the tag, and will show on a later face that offers it.
void SpecimenTools::set_feature(const std::string& tag, bool on) {
    chosen_[tag] = on;
    if (QCheckBox* box = feature_toggle(tag); box && box->isChecked() != on) {
        // Without the blocker, moving the box would call this function again and emit changed()
        // twice.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    if (use_in_list_->isChecked()) publish_list_features();
    emit changed();
}

void SpecimenTools::publish_list_features() {
    // Sends the choices without limiting them to this face's features, since the list draws other
    // fonts. Unticking sends an empty set, which withdraws them.
    filters_.set_list_features(use_in_list_->isChecked() ? rules::chosen_settings(chosen_)
                                                         : std::vector<rules::FeatureSetting>{});
}

// ---- Axes ----

void SpecimenTools::build_axes() {
    clear_children(axis_rows_);
    sliders_.clear();
    {
        // Clearing and filling the box moves its current index; the blocker keeps those passing
        // states from being announced.
        const QSignalBlocker block(instances_);
        instances_->clear();
        instances_->addItem(QStringLiteral("Default"));
        for (const auto& instance : details_.variations.instances)
            instances_->addItem(qs(instance.name));
    }
    bool any = false;
    for (const auto& axis : details_.variations.axes) {
        // A hidden axis gets no slider but stays in details_, so set_axis() can still find it by
        // tag.
        if (axis.hidden()) continue;
        any = true;
        auto* row = new QWidget(axis_rows_);
        tag(row, "panel");
        auto* row_lay = hbox(row, 0, 2, 0, 2);
        auto* name = new QLabel(qs(axis.name), row);
        name->setFont(fonts_.small);
        // Fixed widths for the name and the value line the sliders up from row to row.
        name->setFixedWidth(chars_wide(fonts_.small, 11));
        name->setToolTip(
            QStringLiteral("%1: %2 to %3, default %4")
                .arg(qs(axis.tag), axis_text(axis.min), axis_text(axis.max), axis_text(axis.def)));
        tag(name, "panel", "ink");
        row_lay->addWidget(name);
        auto* slider = new AxisSlider(Qt::Horizontal, row);
        slider->setAccessibleName(qs(axis.name) + QStringLiteral(" axis"));
        slider->setFocusPolicy(Qt::TabFocus);
        // An axis from 100 to 900 gives steps 10000 to 90000. This comes before the connection
        // below, because setting a range that excludes the current value moves the slider and
        // would overwrite the coordinate.
        slider->setRange(static_cast<int>(std::lround(axis.min * SLIDER_SCALE)),
                         static_cast<int>(std::lround(axis.max * SLIDER_SCALE)));
        // One arrow key press moves a whole axis unit; on an axis from 0 to 1 that is the full
        // range.
        slider->setSingleStep(static_cast<int>(SLIDER_SCALE));
        tag(slider, "panel", "ink");
        row_lay->addWidget(slider, 1);
        row_lay->addSpacing(6);
        auto* value = new QLabel(row);
        value->setFont(fonts_.small);
        value->setFixedWidth(chars_wide(fonts_.small, 5));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tag(value, "panel", "ink");
        row_lay->addWidget(value);
        const std::string t = axis.tag;
        connect(slider, &QSlider::valueChanged, this, [this, t](int v) {
            guarded("axis slider", [this, t, v] {
                if (!syncing_) set_axis(t, v / SLIDER_SCALE);
            });
        });
        axis_rows_->layout()->addWidget(row);
        sliders_[axis.tag] = {slider, value};
    }
    instances_->setVisible(!details_.variations.instances.empty());
    axes_box_->setVisible(any);
    // The sliders have only their ranges so far; this gives them their positions, fills the value
    // labels and selects the matching instance.
    sync_axes();
}

void SpecimenTools::sync_axes() {
    // Each setValue() may emit valueChanged. Without this flag the handler would store the
    // slider's rounded value, turning a coordinate of 0.333 into 0.33, and come back into this
    // function.
    syncing_ = true;
    for (auto& [tag, widgets] : sliders_) {
        const double value = coordinates_[tag];
        widgets.first->setValue(static_cast<int>(std::lround(value * SLIDER_SCALE)));
        widgets.second->setText(axis_text(value));
    }
    syncing_ = false;
    // Negative when no instance matches. Instance 2 is row 3 in the box, as "Default" takes row 0;
    // an instance that sits at the defaults is shown by its own name.
    const int instance = rules::matching_instance(details_.variations, coordinates_);
    const auto defaults =
        rules::instance_coordinates(details_.variations, details_.variations.instances.size());
    const QSignalBlocker block(instances_);
    // "Default" unless a named instance matches; neither: the "Custom" placeholder.
    instances_->setCurrentIndex(instance >= 0 ? instance + 1 : coordinates_ == defaults ? 0 : -1);
}

// Returns false only for a tag the face doesn't have. A value out of range is clamped and
// accepted: 950 on an axis that ends at 900 becomes 900.
bool SpecimenTools::set_axis(const std::string& tag, double value) {
    const auto& axes = details_.variations.axes;
    const auto axis = std::find_if(axes.begin(), axes.end(),
                                   [&](const catalog::VariationAxis& a) { return a.tag == tag; });
    if (axis == axes.end()) return false;
    const double clamped = rules::clamp_axis(*axis, value);
    if (coordinates_[tag] == clamped) {
        // Nothing has changed, so changed() isn't emitted, but the controls are still put back in
        // line, as the request may have come from a slider that moved.
        sync_axes();
        return true;
    }
    coordinates_[tag] = clamped;
    // The controls are refreshed before the signal, so listeners find them and coordinates_ in
    // agreement.
    sync_axes();
    emit changed();
    return true;
}

std::optional<double> SpecimenTools::axis_value(const std::string& tag) const {
    const auto it = coordinates_.find(tag);
    if (it == coordinates_.end()) return std::nullopt;
    return it->second;
}

void SpecimenTools::pick_instance(int index) {
    // Item 0 is "Default"; the named instances follow.
    const auto& instances = details_.variations.instances;
    // Row 3 picks instance 2. Row 0, a negative index or one past the end gives the instance
    // count, which stands for the defaults.
    const std::size_t at =
        index <= 0 ? instances.size() : std::min<std::size_t>(index - 1, instances.size());
    const auto next = rules::instance_coordinates(details_.variations, at);
    // Compared before coordinates_ is overwritten; choosing the instance already in force
    // refreshes the controls but doesn't emit changed().
    const bool same = next == coordinates_;
    coordinates_ = next;
    sync_axes();
    if (!same) emit changed();
}

}  // namespace quirelle::app
