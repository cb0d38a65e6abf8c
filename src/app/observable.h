#pragma once
// A value that tells its listeners about every write, and the two-way bindings that keep a
// widget and such a value in step. Event-loop thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "guard.h"

namespace quirelle::app {

template <class T>
class Var {
public:
    using Listener = std::function<void(const T&)>;

    Var() = default;
    explicit Var(T initial) : value_(std::move(initial)) {}
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;

    const T& get() const { return value_; }

    // Every write notifies, also one that leaves the value unchanged: listeners such as the
    // list refresh expect a notification per write, as a variable trace gives.
    void set(T value) {
        value_ = std::move(value);
        notify();
    }

    // Returns an id for unlisten. Listeners run in the order they were added.
    int listen(Listener fn) {
        const int id = next_id_++;
        listeners_.emplace(id, std::move(fn));
        return id;
    }
    void unlisten(int id) { listeners_.erase(id); }
    std::size_t listener_count() const { return listeners_.size(); }

private:
    void notify() {
        // A listener may add or remove listeners, or write again: walk a snapshot of the ids.
        std::vector<int> ids;
        ids.reserve(listeners_.size());
        for (const auto& [id, fn] : listeners_) ids.push_back(id);
        const T snapshot = value_;
        for (int id : ids) {
            auto it = listeners_.find(id);
            if (it != listeners_.end()) it->second(snapshot);
        }
    }

    T value_{};
    std::map<int, Listener> listeners_;
    int next_id_ = 1;
};

using TextVar = Var<std::string>;
using IntVar = Var<int>;
using BoolVar = Var<bool>;

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

// The bindings below copy the value into the widget at once, then follow both ways. The
// widget side uses the user-edit signals, so a write from the value never echoes back.
// Listeners hold the widget weakly: a destroyed widget simply stops following.

inline void bind_line_edit(QLineEdit* edit, TextVar& var) {
    edit->setText(qs(var.get()));
    edit->setCursorPosition(0);
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&var](const QString& text) { guarded("edit", [&] { var.set(ss(text)); }); });
    var.listen([w = QPointer<QLineEdit>(edit)](const std::string& v) {
        if (!w) return;
        const QString text = qs(v);
        if (w->text() == text) return;
        w->setText(text);
        // Text written from outside shows from its start, as a fresh entry does.
        if (!w->hasFocus()) w->setCursorPosition(0);
    });
}

inline void bind_slider(QSlider* slider, IntVar& var) {
    slider->setValue(var.get());
    QObject::connect(slider, &QSlider::valueChanged, slider, [&var](int value) {
        if (var.get() != value) guarded("slider", [&] { var.set(value); });
    });
    var.listen([w = QPointer<QSlider>(slider)](int v) {
        if (w && w->value() != v) w->setValue(v);
    });
}

inline void bind_check_box(QCheckBox* box, BoolVar& var) {
    box->setChecked(var.get());
    QObject::connect(box, &QCheckBox::toggled, box, [&var](bool on) {
        if (var.get() != on) guarded("check box", [&] { var.set(on); });
    });
    var.listen([w = QPointer<QCheckBox>(box)](bool v) {
        if (w && w->isChecked() != v) w->setChecked(v);
    });
}

// An editable or read-only combo box bound to the text it shows.
inline void bind_combo_text(QComboBox* combo, TextVar& var) {
    combo->setCurrentText(qs(var.get()));
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [&var](const QString& text) {
        if (var.get() != ss(text)) guarded("combo box", [&] { var.set(ss(text)); });
    });
    var.listen([w = QPointer<QComboBox>(combo)](const std::string& v) {
        if (!w) return;
        const QString text = qs(v);
        if (w->currentText() != text) w->setCurrentText(text);
    });
}

}  // namespace quirelle::app
