// The filter sidebar and the sort buttons.
// TODO(sidebar): the sidebar concern fills this file; the stand-ins build the glyph box and
// the rescan button so the window works end to end.

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "quirelle_app.h"
#include "view/filtering.h"

namespace quirelle::app {

void QuirelleApp::_build_filters(QWidget* parent) {
    auto* pad = new QVBoxLayout(parent);
    pad->setContentsMargins(14, 14, 14, 14);
    QWidget* content = _scrollable(parent);
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* caption = new QLabel(QStringLiteral("GLYPH SEARCH"), content);
    caption->setFont(ui_section);
    _tag(caption, "panel", "muted");
    lay->addWidget(caption);
    lay->addSpacing(8);
    glyph_entry = new QLineEdit(content);
    glyph_entry->setFont(ui);
    glyph_entry->setStyleSheet(QStringLiteral("padding: 6px 6px;"));
    _tag(glyph_entry, "panel2", "ink");
    _ring(glyph_entry);
    bind_line_edit(glyph_entry, var_glyph);
    _placeholder(glyph_entry, var_glyph, std::string(view::GLYPH_HINT));
    lay->addWidget(glyph_entry);
    lay->addSpacing(6);
    glyph_hint = new QLabel(qs(std::string(view::GLYPH_IDLE)), content);
    glyph_hint->setFont(ui_small);
    glyph_hint->setWordWrap(true);
    _tag(glyph_hint, "panel", "muted");
    lay->addWidget(glyph_hint);
    lay->addSpacing(22);

    rescan_btn = _flat_button(content, QStringLiteral("Rescan fonts"), ui_small, 8, 7);
    _tag(rescan_btn, "blue", "on_accent");
    _tag_active(rescan_btn, "pink", "on_accent");
    connect(rescan_btn, &QPushButton::clicked, this, [this] { rescan(); });
    lay->addWidget(rescan_btn);
    lay->addStretch(1);
}

void QuirelleApp::_rebuild_filter_chips() {
    // TODO(sidebar): chip rows, script picker, sort buttons.
}

void QuirelleApp::_sort_btn(QWidget* parent, const std::string& label) {
    auto* b = _flat_button(parent, qs(label), ui_small, 8, 4);
    const bool on = var_sort.get() == label;
    _tag(b, on ? "blue" : "panel2", on ? "on_accent" : "ink");
    _tag_active(b, "pink", "ink");
    connect(b, &QPushButton::clicked, this, [this, label] {
        var_sort.set(label);
        refresh_list();
    });
    parent->layout()->addWidget(b);
    if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) box->addSpacing(4);
}

}  // namespace quirelle::app
