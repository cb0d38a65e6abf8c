#pragma once
// The font list's drawing surface. It holds no state: painting, pointer, wheel, key and
// resize events go straight to the window's list and navigation methods.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include "guard.h"
#include "quirelle_app.h"

namespace quirelle::app {

class ListCanvas : public QWidget {
    Q_OBJECT

public:
    ListCanvas(QuirelleApp& app, QWidget* parent) : QWidget(parent), app_(app) {
        // Focus comes from a press on a family row (_on_click) and from the pointer entering
        // while no text entry has it; a press on a header or on empty space leaves it where
        // it is.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        guarded("paint list", [&] { app_._paint_list(p, e->rect()); });
    }
    void resizeEvent(QResizeEvent*) override {
        guarded("list resize", [this] { app_._on_canvas_configure(); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) app_._on_click(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) app_._on_double(e);
    }
    void wheelEvent(QWheelEvent* e) override {
        app_._on_wheel(e);
        e->accept();
    }
    // The pointer entering the list gives it the keyboard focus, unless the user is typing
    // elsewhere: a pointer drifting over the list must not send their f or u to it.
    void enterEvent(QEnterEvent*) override {
        if (!app_._typing_focus()) setFocus(Qt::MouseFocusReason);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The list's own keys run first; a key they act on stops here.
        if (guarded("list key", [&] { return app_._canvas_key(e); })) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);  // passes the key on to the window
    }

private:
    QuirelleApp& app_;
};

}  // namespace quirelle::app
