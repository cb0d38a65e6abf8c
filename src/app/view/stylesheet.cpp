/*
 * Builds the window's whole style sheet as one string from the colours the callback returns for
 * token names. It first writes a background and a text rule for each theme token, matched through
 * the widgets' bg and fg properties, then the hover and pressed rules for buttons, and last the
 * fixed rules for fields, sliders, scroll bars, drop-downs and tooltips. Colours are baked into
 * the text, so a theme change needs a new call. The callback must also know the tokens named
 * directly below, such as line and on_accent.
 */
#include "view/stylesheet.h"

namespace quirelle::view {

std::string window_style_sheet(const std::function<std::string(std::string_view)>& color) {
    std::string s;
    s.reserve(8192);
    // Joins one selector and its declarations; each body brings its own semicolons.
    auto rule = [&s](std::string_view selector, std::string_view body) {
        s.append(selector).append(" { ").append(body).append(" }\n");
    };
    // For the token panel this gives a rule that any widget with bg set to "panel" takes that
    // colour as background, and another that does the same for fg and text.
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
        // The state has to be repeated after the comma, since each selector in a list stands
        // alone.
        rule("QPushButton[abg=\"" + t + "\"]:hover, QPushButton[abg=\"" + t + "\"]:pressed",
             "background-color: " + c + ";");
        rule("QPushButton[afg=\"" + t + "\"]:hover, QPushButton[afg=\"" + t + "\"]:pressed",
             "color: " + c + ";");
    }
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
    rule("QSlider::sub-page:horizontal", "background: " + color("line") + "; border-radius: 3px;");
    // The negative margin lets the handle reach 5px past the 6px groove above and below, so it is
    // 16px tall and 14px wide.
    rule("QSlider::handle:horizontal",
         "width: 14px; margin: -5px 0; border-radius: 7px; background: " + color("ink") + ";");
    rule("QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed",
         "background: " + color("orange") + ";");

    // Scroll bars: face panel, trough bg, active blue.
    rule("QScrollBar:vertical",
         "width: 12px; margin: 0; border: none; background: " + color("bg") + ";");
    // With 2px margins in a 12px bar the handle is 8px wide, so a 4px radius rounds its ends
    // fully.
    rule("QScrollBar::handle:vertical",
         "min-height: 28px; margin: 2px; border-radius: 4px; background: " + color("line") + ";");
    rule("QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed",
         "background: " + color("blue") + ";");
    // Zero height removes the arrow buttons.
    rule("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
         "height: 0; border: none; background: none;");
    rule("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", "background: none;");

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
    rule("QToolTip", "background-color: " + color("panel") + "; color: " + color("ink") +
                         "; border: 1px solid " + color("line") + ";");
    return s;
}

}  // namespace quirelle::view
