#pragma once
// Small helpers of the detail, notes and tracking concerns: a per-widget event hook and the
// removal of rebuilt child widgets. Handlers go through guard.h.

#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

#include "support/guard.h"

namespace quirelle::app {

// Calls fn for every event of the watched object; fn returns true to stop the event there.
// Owned by the watched object, so it lives exactly as long as what it watches.
class EventHook : public QObject {
public:
    using Fn = std::function<bool(QEvent*)>;
    EventHook(QObject* watched, Fn fn) : QObject(watched), fn_(std::move(fn)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return guarded("event hook", [&] { return fn_(event); });
    }

private:
    Fn fn_;
};

inline void hook(QObject* watched, EventHook::Fn fn) {
    new EventHook(watched, std::move(fn));
}

// Empties a rebuilt row holder. The old widgets are hidden at once and deleted once control
// is back in the event loop: one of them may be the button whose click is being handled.
inline void clear_children(QWidget* holder) {
    if (QLayout* lay = holder->layout()) {
        while (QLayoutItem* item = lay->takeAt(0)) delete item;
    }
    for (QWidget* w : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->setProperty("dying", true);
        w->deleteLater();
    }
}

}  // namespace quirelle::app
