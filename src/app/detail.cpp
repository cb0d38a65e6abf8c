// The detail panel and face preview.
// TODO(detail): the detail concern fills this file.

#include <QLabel>
#include <QVBoxLayout>

#include "quirelle_app.h"

namespace quirelle::app {

void QuirelleApp::_build_detail(QWidget* parent) {
    auto* pad = new QVBoxLayout(parent);
    pad->setContentsMargins(18, 18, 18, 18);
    QWidget* content = _scrollable(parent);
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    detail_name = new QLabel(QStringLiteral("Select a font"), content);
    detail_name->setFont(ui_title);
    detail_name->setWordWrap(true);
    _tag(detail_name, "panel", "ink");
    lay->addWidget(detail_name);
    lay->addStretch(1);
}

void QuirelleApp::_load_detail() {
    // TODO(detail): fill the panel for `selected`.
}

}  // namespace quirelle::app
