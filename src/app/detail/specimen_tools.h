#pragma once
// The detail card's specimen tools for the selected face: its OpenType features as toggles
// (with "Use in list", which hands the same choices to the list through the session), and a
// variable face's axes as sliders with a picker of its named instances. Each part collapses
// to nothing for a face that has none. The lists are what the renderer's face applies, so a
// toggle or slider always changes the drawing.

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/face.h"
#include "render/face_cache.h"
#include "render/text_render.h"
#include "rules/specimen_logic.h"
#include "support/widgets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace quirelle::app {

class Filters;

class SpecimenTools : public QWidget {
    Q_OBJECT

public:
    // `faces` is the window's face cache, which the specimen draws from.
    SpecimenTools(Filters& filters, const UiFonts& fonts, render::FaceCache& faces,
                  QWidget* parent);

    // Shows the tools of this face (none: nothing shows). Axis coordinates start at the
    // face's defaults, also when its file has changed since; feature choices carry over to
    // faces that have the same features.
    void set_face(const std::optional<render::FaceKey>& key);

    // What the specimen draws with: the toggles that differ from the defaults, the axes.
    std::vector<render::Feature> features() const;
    std::vector<render::Variation> variations() const;
    // The same choices by tag name, as a pin keeps them.
    std::vector<rules::FeatureSetting> feature_choices() const;
    std::vector<std::pair<std::string, double>> axis_choices() const;

    // Moves an axis (clamped to its range); false for an axis the face does not have.
    bool set_axis(const std::string& tag, double value);
    std::optional<double> axis_value(const std::string& tag) const;
    // Applies a named instance's coordinates (clamped).
    void pick_instance(int index);
    void set_feature(const std::string& tag, bool on);

    // For tests.
    QWidget* features_section() const { return features_box_; }
    QWidget* axes_section() const { return axes_box_; }
    QCheckBox* feature_toggle(const std::string& tag) const;
    QCheckBox* list_switch() const { return use_in_list_; }
    QComboBox* instance_picker() const { return instances_; }
    QSlider* axis_slider(const std::string& tag) const;

signals:
    // The features or axis coordinates changed: redraw.
    void changed();

private:
    void build_features();
    void build_axes();
    void sync_axes();
    void publish_list_features();

    Filters& filters_;
    const UiFonts& fonts_;
    render::FaceCache& faces_;
    std::optional<render::FaceKey> face_;
    render::FileStamp stamp_;  // of the face's file as the tools show it
    catalog::FaceDetails details_;
    std::vector<catalog::FaceFeature> offered_;
    std::map<std::string, bool> chosen_;  // tag -> on, as the user set it
    std::map<std::string, double> coordinates_;
    bool syncing_ = false;

    QWidget* features_box_ = nullptr;
    QWidget* feature_flow_ = nullptr;
    QCheckBox* use_in_list_ = nullptr;
    QWidget* axes_box_ = nullptr;
    QComboBox* instances_ = nullptr;
    QWidget* axis_rows_ = nullptr;
    std::map<std::string, std::pair<QSlider*, QLabel*>> sliders_;
    std::map<std::string, QCheckBox*> toggles_;
};

}  // namespace quirelle::app
