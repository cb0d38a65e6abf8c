#pragma once
// The pinned families the compare view shows, stored as the settings row `compare_pins`,
// and the detail card's current choice that a new pin of the selected family takes.

#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "model/pins.h"

namespace quirelle::app {

class Selection;
class Settings;

class PinBoard : public QObject {
    Q_OBJECT

public:
    PinBoard(Settings& settings, const Selection& selection, QObject* parent = nullptr);

    // In the order pinned; a pin keeps the face, features and axes it was pinned with.
    const std::vector<app::Pin>& pins() const;
    bool is_pinned(const std::string& family) const;
    // Pins the family, or unpins it when pinned. Pinning the selected family takes the detail
    // card's current choices (see set_pin_choice). A pin past MAX_PINS is refused (`refused`).
    // Stored first: a pin that cannot be stored changes nothing.
    void toggle_pin(const std::string& family);
    void remove_pin(const std::string& family);
    // The detail card's face, features and axes for the selected family, kept for a pin.
    void set_pin_choice(app::Pin choice) { pin_choice_ = std::move(choice); }

signals:
    void pinsChanged();
    // Why a pin was not taken, for the status line.
    void refused(const QString& text);

private:
    void store_pins(std::vector<app::Pin> pins);

    Settings& settings_;
    const Selection& selection_;
    app::Pin pin_choice_;
};

}  // namespace quirelle::app
