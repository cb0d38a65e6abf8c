#pragma once
// Small helpers of the detail, notes and tracking concerns: a per-widget event hook and the
// removal of rebuilt child widgets. Handlers go through guard.h.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QPointer>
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

namespace rebuilt {

// What names a rebuilt control: its "chip" key, else a button's label, else its accessible
// name. Empty when nothing does.
inline QString control_identity(const QWidget* w) {
    if (const QVariant chip = w->property("chip"); chip.isValid()) return chip.toString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    return w->accessibleName();
}

// Whether w is one of the widgets clear_children took out of holder (or inside one).
inline bool cleared(const QWidget* w, const QWidget* holder) {
    for (; w && w != holder; w = w->parentWidget())
        if (w->property("dying").toBool()) return true;
    return false;
}

}  // namespace rebuilt

// Empties a rebuilt row holder. The old widgets are hidden at once and deleted once control
// is back in the event loop: one of them may be the button whose click is being handled.
// When the keyboard was on one of them (Space on a chip rebuilds its row), it goes to the
// rebuilt control of the same name once the rebuild is done, so the user keeps their place.
// True while a rebuilt control is to get the keyboard back. Hiding the focused control moves
// the focus on, possibly into a row rebuilt next: only the first control counts.
inline bool& refocus_pending() {
    static bool pending = false;
    return pending;
}

inline void refocus_rebuilt(QWidget* holder, const QString& identity, const QMetaObject* kind,
                            int tries) {
    refocus_pending() = true;
    // Posted to the application, not the holder: a holder deleted meanwhile must still end
    // the wait.
    const bool posted = QMetaObject::invokeMethod(
        qApp,
        [holder = QPointer<QWidget>(holder), identity, kind, tries] {
            refocus_pending() = false;
            if (!holder) return;
            guarded("keep focus", [&] {
                for (QWidget* w : holder->findChildren<QWidget*>()) {
                    if (w->metaObject() != kind || rebuilt::cleared(w, holder) ||
                        rebuilt::control_identity(w) != identity ||
                        !(w->focusPolicy() & Qt::TabFocus))
                        continue;
                    // The layout shows new controls a turn of the event loop later.
                    if (!w->isVisible() && tries > 0)
                        refocus_rebuilt(holder, identity, kind, tries - 1);
                    else
                        w->setFocus(Qt::TabFocusReason);
                    return;
                }
            });
        },
        Qt::QueuedConnection);
    if (!posted) refocus_pending() = false;
}

inline void clear_children(QWidget* holder) {
    QWidget* focused = QApplication::focusWidget();
    if (focused && holder->isAncestorOf(focused) && !refocus_pending())
        refocus_rebuilt(holder, rebuilt::control_identity(focused), focused->metaObject(), 3);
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
