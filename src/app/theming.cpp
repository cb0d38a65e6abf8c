// Theme tags and the window's style sheet. A widget's colours are never set directly: its
// token names are recorded as properties ("bg", "fg", "abg", "afg", "ring") and the style
// sheet built from the current theme gives every token its colour, so a theme switch is
// one new sheet plus the few state-coloured parts.

#include <QPushButton>
#include <QStyle>

#include "quirelle_app.h"
#include "view/stylesheet.h"

namespace quirelle::app {

QWidget* QuirelleApp::_tag(QWidget* w, const char* bg, const char* fg) {
    w->setProperty("bg", bg);
    if (fg) w->setProperty("fg", fg);
    _retheme_widget(w);
    return w;
}

void QuirelleApp::_tag_active(QWidget* w, const char* abg, const char* afg) {
    w->setProperty("abg", abg);
    w->setProperty("afg", afg);
    _retheme_widget(w);
}

void QuirelleApp::_ring(QWidget* w) {
    w->setProperty("ring", "1");
    _retheme_widget(w);
}

void QuirelleApp::_retheme_widget(QWidget* w) {
    // Property selectors are matched at polish time; a changed property needs a re-polish.
    if (!w->testAttribute(Qt::WA_WState_Polished)) return;
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void QuirelleApp::_apply_window_style() {
    const theme::Theme& th = *t;
    setStyleSheet(QString::fromStdString(view::window_style_sheet(
        [&th](std::string_view token) { return std::string(th.color(token)); })));
}

QColor QuirelleApp::color(const char* token) const {
    const auto c = t->color(token);
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

// TODO(theming): the full switch of the theming concern (detail recolouring, licence
// chips, preview fonts). The tagged widgets already follow the new sheet.
void QuirelleApp::set_theme(const std::string& name) {
    const theme::Theme* next = nullptr;
    for (const auto& [key, th] : theme::THEMES)
        if (key == name) next = th;
    if (!next || next == t) {
        _sync_theme_toggle();
        return;
    }
    t = next;
    store->set_setting("theme", name);
    _apply_window_style();
    _sync_theme_toggle();
    if (cat_box) _rebuild_filter_chips();
    _redraw();
}

void QuirelleApp::_sync_theme_toggle() {
    if (!theme_light_btn || !theme_dark_btn) return;
    const bool dark = t->name == "dark";
    auto paint = [this](QPushButton* b, const char* bg, const char* fg) {
        b->setProperty("bg", bg);
        b->setProperty("fg", fg);
        b->setProperty("abg", bg);
        b->setProperty("afg", fg);
        _retheme_widget(b);
    };
    paint(theme_light_btn, dark ? "panel2" : "orange", dark ? "muted" : "on_primary");
    paint(theme_dark_btn, dark ? "blue" : "panel2", dark ? "on_accent" : "muted");
    if (theme_wrap) _tag(theme_wrap, "line");
    if (theme_inner) _tag(theme_inner, "panel");
}

}  // namespace quirelle::app
