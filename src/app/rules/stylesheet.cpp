#include "rules/stylesheet.h"

namespace quirelle::rules {

std::string window_style_sheet(const std::function<std::string(std::string_view)>& color) {
    std::string s;
    s.reserve(8192);
    auto rule = [&s](std::string_view selector, std::string_view body) {
        s.append(selector).append(" { ").append(body).append(" }\n");
    };
    for (std::string_view tok : THEME_TOKENS) {
        const std::string t(tok);
        const std::string c = color(tok);
        rule("*[bg=\"" + t + "\"]", "background-color: " + c + ";");
        rule("*[fg=\"" + t + "\"]", "color: " + c + ";");
    }
    // Buttons are flat and borderless; their active colours follow abg/afg. These rules come
    // after the plain ones and are more specific, so hover and press win.
    rule("QPushButton", "border: none;");
    for (std::string_view tok : THEME_TOKENS) {
        const std::string t(tok);
        const std::string c = color(tok);
        // Keyboard focus looks like hover: the same colours, no change of size.
        rule("QPushButton[abg=\"" + t + "\"]:hover, QPushButton[abg=\"" + t +
                 "\"]:pressed, QPushButton[abg=\"" + t + "\"]:focus, QCheckBox[abg=\"" + t +
                 "\"]:hover, QCheckBox[abg=\"" + t + "\"]:focus",
             "background-color: " + c + ";");
        rule("QPushButton[afg=\"" + t + "\"]:hover, QPushButton[afg=\"" + t +
                 "\"]:pressed, QPushButton[afg=\"" + t + "\"]:focus, QCheckBox[afg=\"" + t +
                 "\"]:hover, QCheckBox[afg=\"" + t + "\"]:focus",
             "color: " + c + ";");
    }
    // Focus also underlines a button's label and rings a check box, so that it shows where
    // hover colours are not set or are close to the resting ones.
    rule("QPushButton:focus", "text-decoration: underline;");
    rule("QCheckBox::indicator:focus", "border: 1px solid " + color("blue") + ";");
    rule("QLineEdit[ring=\"1\"], QPlainTextEdit[ring=\"1\"], QTextEdit[ring=\"1\"]",
         "border: 1px solid " + color("line") + "; selection-background-color: " + color("blue") +
             "; selection-color: " + color("on_accent") + ";");
    rule(
        "QLineEdit[ring=\"1\"]:focus, QPlainTextEdit[ring=\"1\"]:focus, "
        "QTextEdit[ring=\"1\"]:focus",
        "border: 1px solid " + color("blue") + ";");

    // The size slider: trough panel, handle ink, active orange.
    rule("QSlider::groove:horizontal", "height: 6px; background: " + color("panel") +
                                           "; border: 1px solid " + color("line") +
                                           "; border-radius: 3px;");
    // Once repainted by a theme switch the trough is panel2.
    rule("QSlider[trough=\"panel2\"]::groove:horizontal", "background: " + color("panel2") + ";");
    rule("QSlider::sub-page:horizontal", "background: " + color("line") + "; border-radius: 3px;");
    rule("QSlider::handle:horizontal",
         "width: 14px; margin: -5px 0; border-radius: 7px; background: " + color("ink") + ";");
    rule(
        "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed, "
        "QSlider::handle:horizontal:focus",
        "background: " + color("orange") + ";");

    // Scroll bars: face panel, trough bg, active blue.
    rule("QScrollBar:vertical",
         "width: 12px; margin: 0; border: none; background: " + color("bg") + ";");
    rule("QScrollBar::handle:vertical",
         "min-height: 28px; margin: 2px; border-radius: 4px; background: " + color("line") + ";");
    rule("QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed",
         "background: " + color("blue") + ";");
    rule("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
         "height: 0; border: none; background: none;");
    rule("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", "background: none;");

    // Check boxes: a panel2 box, and an ink dot in it when checked.
    rule("QCheckBox", "spacing: 6px;");
    rule("QCheckBox::indicator", "width: 12px; height: 12px; border: 1px solid " + color("line") +
                                     "; background: " + color("panel2") + ";");
    rule("QCheckBox::indicator:checked",
         "background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 " +
             color("ink") + ", stop:0.42 " + color("ink") + ", stop:0.5 " + color("panel2") + ");");

    // Every drop-down of the window, editable or not.
    rule("QComboBox", "background-color: " + color("panel2") + "; color: " + color("ink") +
                          "; border: 1px solid " + color("line") +
                          "; padding: 3px 6px; selection-background-color: " + color("blue") +
                          "; selection-color: " + color("on_accent") + ";");
    rule("QComboBox:focus", "border: 1px solid " + color("blue") + ";");
    rule("QComboBox::drop-down", "border: none; width: 18px;");
    rule("QComboBox QAbstractItemView",
         "background-color: " + color("panel") + "; color: " + color("ink") +
             "; selection-background-color: " + color("blue") + "; selection-color: " +
             color("on_accent") + "; border: 1px solid " + color("line") + ";");
    rule("QMenu", "background-color: " + color("panel") + "; color: " + color("ink") +
                      "; border: 1px solid " + color("line") + "; padding: 4px 0;");
    rule("QMenu::item", "padding: 5px 18px;");
    rule("QMenu::item:selected",
         "background-color: " + color("blue") + "; color: " + color("on_accent") + ";");
    rule("QToolTip", "background-color: " + color("panel") + "; color: " + color("ink") +
                         "; border: 1px solid " + color("line") + ";");
    return s;
}

}  // namespace quirelle::rules
