#pragma once
// The font list as assistive technology sees it: an accessible list (a one-column table, as
// Qt's own list views are) with one item per laid-out row. The rows are painted, so nothing
// of them exists as widgets; these interfaces are made only when a client asks (Qt's
// factory), so a window without one pays nothing.

class QAccessibleInterface;
class QObject;
class QString;

namespace quirelle::app {

class FontList;

// For QAccessible::installFactory: the interface of a font list's canvas, else null.
QAccessibleInterface* font_list_accessible(const QString& class_name, QObject* object);

// Tells a listening client that the rows were laid out again, or that the selected row
// changed. Nothing happens while no client listens.
void announce_rows_changed(FontList& list);
void announce_selection(FontList& list);

}  // namespace quirelle::app
