#pragma once
// What every part of the window builds with: the interface fonts, theme tags, cards, side
// panels that scroll, flat buttons, entries with a hint, and widgets that follow a value of
// the session both ways.
//
// Theme tags: a widget's colours are never set directly. Its token names are recorded as
// properties ("bg", "fg", "abg", "afg", "ring", "trough") and the window's style sheet, built
// from the current theme, gives every token its colour.

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/guard.h"
#include "theme.h"

class QBoxLayout;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace quirelle::app {

// Every drop-down of the window. The style sheet draws its box; the arrow is drawn here, in
// the box's text colour, so it follows the theme without an image per colour.
class DropDown : public QComboBox {
public:
    explicit DropDown(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

// The interface fonts, all in ui_family().
struct UiFonts {
    QFont ui, bold, small, title, section, mark;
    static UiFonts make();
};
// Inter, else Nunito Sans, else Segoe UI, else the Inter built into the program (Linux), else
// the desktop's interface family; chosen once.
QString ui_family();
// The built-in family when the interface uses it, else empty. The toolkit lists it among its
// families; it is no font of the user's.
QString bundled_ui_family_in_use();
// Display pixels per typographic point (1/72 inch) on the widget's screen; 1 without one.
double screen_pixels_per_point(const QWidget* widget);

QColor theme_color(const theme::Theme& t, std::string_view token);

// ---- Theme tags ----
QWidget* tag(QWidget* w, const char* bg, const char* fg = nullptr);
void tag_active(QWidget* w, const char* abg, const char* afg);
void ring(QWidget* w);  // 1-pixel focus ring: line, blue with focus
// Re-applies the tagged colours after a property change.
void retheme(QWidget* w);
// Settles the per-kind tokens of one widget after a theme switch.
void settle_theme_tags(QWidget* w);

// ---- Builders ----
QHBoxLayout* hbox(QWidget* w, int l, int t, int r, int b);
QVBoxLayout* vbox(QWidget* w, int l, int t, int r, int b);
// Width of `chars` average characters in `font`.
int chars_wide(const QFont& font, int chars);
// A flat, borderless button with the hand cursor and inner space pad_x by pad_y.
QPushButton* flat_button(QWidget* parent, const QString& text, const QFont& font, int pad_x,
                         int pad_y);
// A dialog's action button, styled by `style`. Never the default: Return must not confirm
// a removal or an install on its own.
QPushButton* dialog_button(QWidget* parent, const QString& text, const char* object_name,
                           const QFont& font, const QString& style);
// A chip or sort button. Its "selected" property, once set, is what assistive technology
// hears: a chip that can be selected, and whether it is. A click only reports itself; the
// chips are rebuilt for the new choice.
class Chip : public QPushButton {
public:
    Chip(const QString& text, QWidget* parent);

protected:
    bool event(QEvent* event) override;
};

// A flat chip or sort button in fixed colours, pink with on_primary text under the pointer.
// These carry no theme tag: every theme change rebuilds them.
QPushButton* chip_button(QWidget* parent, const QString& label, const QFont& font,
                         const theme::Theme& t, std::string_view bg, std::string_view fg,
                         int pad_y);
// A card: a 1-pixel "line" shell around a "panel" face. Returns {shell, face}.
std::pair<QFrame*, QFrame*> card(QWidget* parent, std::optional<int> width = std::nullopt);
// A side panel's scrolling content, added to parent's layout.
QWidget* scrollable(QWidget* parent);
// Lets every drop-down in `panel` (a scrollable()) change only once focused; until then the
// wheel scrolls the panel past it.
void guard_panel_combos(QWidget* panel);
// A section caption in muted capitals, added at the end of `lay`.
QLabel* section_label(QWidget* parent, QVBoxLayout* lay, const QString& text, const QFont& font);

// New choices for a drop-down without touching the text it shows or telling its listeners.
void set_choices(QComboBox* combo, const std::vector<std::string>& items);

// Connects a signal to fn through the handler boundary: a failure ends this listener only
// and is reported as `what`.
template <class Sender, class Signal, class Fn>
QMetaObject::Connection listen(Sender* sender, Signal signal, QObject* receiver, const char* what,
                               Fn fn) {
    return QObject::connect(sender, signal, receiver, [what, fn](const auto&... args) {
        guarded(what, [&] {
            if constexpr (std::is_invocable_v<const Fn&, decltype(args)...>)
                fn(args...);
            else
                fn();
        });
    });
}

// ---- Widgets that follow a session value both ways ----
// The widget shows get() at once; the user's edits call set (guarded); the source's
// `changed` signal brings the value back into the widget when it differs. No echo either way.
template <class Source, class Signal>
void bind_line_edit(QLineEdit* edit, Source* source, Signal changed,
                    std::function<std::string()> get, std::function<void(const std::string&)> set) {
    edit->setText(qs(get()));
    edit->setCursorPosition(0);
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [set](const QString& text) { guarded("edit", [&] { set(ss(text)); }); });
    QObject::connect(source, changed, edit, [edit, get] {
        const QString text = qs(get());
        if (edit->text() == text) return;
        edit->setText(text);
        // Text written from outside shows from its start, as a fresh entry does.
        if (!edit->hasFocus()) edit->setCursorPosition(0);
    });
}

// An editable or read-only drop-down, by the text it shows.
template <class Source, class Signal>
void bind_combo_text(QComboBox* combo, Source* source, Signal changed,
                     std::function<std::string()> get,
                     std::function<void(const std::string&)> set) {
    combo->setCurrentText(qs(get()));
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [get, set](const QString& t) {
        if (get() != ss(t)) guarded("combo box", [&] { set(ss(t)); });
    });
    QObject::connect(source, changed, combo, [combo, get] {
        const QString text = qs(get());
        if (combo->currentText() != text) combo->setCurrentText(text);
    });
}

// An entry that shows `hint` in muted ink while it is blank and unfocused. The hint is the
// value's text while it shows (as it always was: the filters read the hint as no search).
void add_hint(QLineEdit* entry, const std::string& hint, std::function<std::string()> get,
              std::function<void(const std::string&)> set);

}  // namespace quirelle::app
