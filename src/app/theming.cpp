// Theme tags and the window's style sheet. A widget's colours are never set directly: its
// token names are recorded as properties ("bg", "fg", "abg", "afg", "ring", "trough") and
// the style sheet built from the current theme gives every token its colour, so a theme
// switch is one new sheet, a walk that settles the per-kind tokens, and a rebuild of the few
// state-coloured parts (chips, pills, toggle, list).

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextEdit>

#include <vector>

#include "list_canvas.h"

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

namespace {

// The drop-down arrow in a colour: style sheets take arrows only as image files, so each
// colour is drawn once into a folder that lives as long as the program.
QString arrow_image(const QColor& ink) {
    static QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString path = dir.filePath(QStringLiteral("arrow-%1.png").arg(ink.name().mid(1)));
    if (QFileInfo::exists(path)) return path;
    QImage img(10, 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(5, 6)}));
    p.end();
    return img.save(path) ? path : QString();
}

}  // namespace

void QuirelleApp::_apply_window_style() {
    const theme::Theme& th = *t;
    QString sheet = QString::fromStdString(view::window_style_sheet(
        [&th](std::string_view token) { return std::string(th.color(token)); }));
    if (const QString arrow = arrow_image(color("ink")); !arrow.isEmpty())
        sheet += QStringLiteral(
                     "QComboBox::down-arrow { image: url(%1); width: 10px; height: "
                     "6px; }\n")
                     .arg(arrow);
    setStyleSheet(sheet);
}

QColor QuirelleApp::color(const char* token) const {
    const auto c = t->color(token);
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

void QuirelleApp::_paint_widget(QWidget* w) {
    const QVariant bg = w->property("bg");
    if (!bg.isValid()) return;
    bool changed = false;
    auto put = [&](const char* name, const QVariant& value) {
        if (w->property(name) != value) {
            w->setProperty(name, value);
            changed = true;
        }
    };
    const QVariant fg = w->property("fg");
    if (qobject_cast<ListCanvas*>(w) || qobject_cast<QScrollBar*>(w)) {
        // Drawn surfaces follow their kind alone.
        put("bg", QByteArray("panel"));
        put("fg", QVariant());
    } else {
        if (fg.isValid() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
            put("abg", bg);
            put("afg", fg);
        }
        if (qobject_cast<QCheckBox*>(w)) {
            put("abg", QByteArray("panel"));
            put("afg", QByteArray("ink"));
        }
        // Text in fields is ink whatever the tag says; a shown hint is muted again by
        // apply_theme once the walk is done.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w))
            put("fg", QByteArray("ink"));
        if (qobject_cast<QSlider*>(w)) {
            put("fg", QByteArray("ink"));
            put("trough", QByteArray("panel2"));
        }
    }
    if (changed) _retheme_widget(w);
}

void QuirelleApp::apply_theme() {
    // One new sheet recolours every tagged widget and the window's own `bg`.
    _apply_window_style();
    // Depth first, each widget before its children, children in the order they were made.
    std::vector<QWidget*> stack{this};
    while (!stack.empty()) {
        QWidget* w = stack.back();
        stack.pop_back();
        if (w != this) _paint_widget(w);
        const QObjectList& kids = w->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->isWidgetType() && !(*it)->property("dying").toBool())
                stack.push_back(static_cast<QWidget*>(*it));
    }
    _sync_theme_toggle();
    _style_combobox();
    if (cat_box) _rebuild_filter_chips();
    _recolor_detail();
    if (selected) _render_license();
    _redraw();
    for (auto& [watched, hinted] : _hints) {
        auto* entry = static_cast<QWidget*>(watched);
        if (hinted.first->get() == hinted.second) {
            entry->setProperty("fg", "muted");
            _retheme_widget(entry);
        }
    }
}

void QuirelleApp::_recolor_detail() {
    if (!glyphs) return;
    if (_current_family()) _render_pills();
    _apply_preview_fonts();
    if (save_btn) {
        _tag(save_btn, "orange", "on_primary");
        _tag_active(save_btn, "yellow", "on_primary");
    }
}

void QuirelleApp::_style_combobox() {
    // Every drop-down takes its colours by kind from the window's sheet; this only makes the
    // ones already polished pick up the current sheet.
    if (!weight_combo) return;
    for (QComboBox* combo : findChildren<QComboBox*>()) _retheme_widget(combo);
}

void QuirelleApp::set_theme(const std::string& name) {
    const theme::Theme* next = nullptr;
    for (const auto& [key, th] : theme::THEMES)
        if (key == name) next = th;
    if (!next || next == t) {
        _sync_theme_toggle();
        return;
    }
    // Stored first: a switch that cannot be stored leaves the window as it was.
    store->set_setting("theme", name);
    t = next;
    apply_theme();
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
