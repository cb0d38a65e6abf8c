/*
 * Reads the pinned families straight from the settings and changes them by copying the list,
 * editing the copy and handing it to store_pins, which writes it and then signals. No second list
 * is held here, so pins() shows a change as soon as the settings take it.
 */
#include "model/pin_board.h"

#include <algorithm>

#include "model/selection.h"
#include "model/settings.h"

namespace quirelle::app {

PinBoard::PinBoard(Settings& settings, const Selection& selection, QObject* parent)
    : QObject(parent), settings_(settings), selection_(selection) {}

const std::vector<app::Pin>& PinBoard::pins() const {
    return settings_.pins();
}

bool PinBoard::is_pinned(const std::string& family) const {
    return std::any_of(pins().begin(), pins().end(),
                       [&](const app::Pin& p) { return p.family == family; });
}

void PinBoard::toggle_pin(const std::string& family) {
    if (family.empty()) return;
    if (is_pinned(family)) {
        remove_pin(family);
        return;
    }
    if (pins().size() >= app::MAX_PINS) {
        emit refused(QString::fromUtf8(app::PINS_FULL.data(),
                                       static_cast<qsizetype>(app::PINS_FULL.size())));
        return;
    }
    app::Pin pin;
    // The kept choice may belong to another family, so it is taken only when it names this one and
    // this one is selected. Otherwise the pin holds just its name.
    if (pin_choice_.family == family && selection_.selected() == family) pin = pin_choice_;
    pin.family = family;
    std::vector<app::Pin> next = pins();
    next.push_back(std::move(pin));
    store_pins(std::move(next));
}

void PinBoard::remove_pin(const std::string& family) {
    std::vector<app::Pin> next = pins();
    if (std::erase_if(next, [&](const app::Pin& p) { return p.family == family; }) == 0) return;
    store_pins(std::move(next));
}

void PinBoard::store_pins(std::vector<app::Pin> pins) {
    settings_.set_pins(std::move(pins));
    emit pinsChanged();
}

}  // namespace quirelle::app
