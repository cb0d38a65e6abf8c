/*
 * Presents the painted font rows to Qt's accessibility layer as a list that is also a one-column
 * table. The factory makes a ListAccessible for a list's canvas; its child() creates a
 * RowAccessible the first time an index is asked for, registers it with Qt and keeps the id in
 * rows_. Neither class copies row data: queries go through a QPointer to the FontList's current
 * layout, scroll offset and selection. Once the rows are laid out again, announce_rows_changed has
 * to run, because its model reset empties rows_. announce_selection then names the selected row by
 * its index.
 */
#include "window/font_list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <unordered_map>

#include "rules/list_layout.h"
#include "rules/scroll.h"
#include "window/font_list.h"

namespace quirelle::app {

namespace {

// Qt caches one interface per object, so a row gets back the same ListAccessible that made it.
// indexOfChild depends on this when it compares a child's parent with itself.
QAccessibleInterface* list_interface(FontList* list) {
    return list ? QAccessible::queryAccessibleInterface(list->canvas()) : nullptr;
}

// One laid-out row. Made when a client asks for it and dropped when the rows are laid out
// again, so its index always names the row it was made for.
class RowAccessible : public QAccessibleInterface,
                      public QAccessibleTableCellInterface,
                      public QAccessibleActionInterface {
public:
    RowAccessible(FontList& list, int row) : list_(&list), row_(row) {}

    // False once the list is destroyed or the layout has become too short: row 12 is invalid when
    // 10 rows remain. Methods that index the rows test this first, so a stale index cannot read
    // past the end.
    bool isValid() const override {
        return list_ && row_ >= 0 && std::size_t(row_) < list_->layout().rows.size();
    }
    QObject* object() const override { return nullptr; }
    // With no object to find a window from, the row names the canvas's top-level window. The
    // handle is null until that window has a native one.
    QWindow* window() const override {
        return list_ ? list_->canvas()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return list_interface(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name:
                return list_->row_name(std::size_t(row_));
            case QAccessible::Description:
                return list_->row_description(std::size_t(row_));
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const rules::ListRow& r = list_->layout().rows[std::size_t(row_)];
        const QWidget* canvas = list_->canvas();
        // Row positions count from the top of the whole list, so the scroll offset comes off
        // first: a row at 500 with the list scrolled to 460 starts 40 pixels down the canvas. A
        // row scrolled out of view still gets a rectangle, outside the canvas.
        return QRect(canvas->mapToGlobal(QPoint(0, r.y - list_->scroll_y())),
                     QSize(canvas->width(), r.height));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const rules::ListRow& r = list_->layout().rows[std::size_t(row_)];
        const bool family = r.kind == rules::RowKind::family;
        s.selectable = family;
        s.focusable = family;
        s.selected = list_->row_selected(std::size_t(row_));
        // Rows are not widgets and the canvas holds the keyboard focus, so the selected row stands
        // in for it.
        s.focused = s.selected && list_->canvas()->hasFocus();
        const int top = r.y - list_->scroll_y();
        // With a row 40 high and a canvas 600 high, a top of -40 or 600 is offscreen, while -39
        // still shows one pixel.
        s.offscreen = top + r.height <= 0 || top >= list_->canvas()->height();
        s.invisible = s.offscreen;
        return s;
    }

    // The caller gets a void pointer and casts it back, so the static_cast must pick the exact
    // base: with several bases, their addresses inside the object differ.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // As a cell of the one-column table.
    bool isSelected() const override { return isValid() && list_->row_selected(std::size_t(row_)); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Pressing or focusing a family row selects it and scrolls it into view.
    QStringList actionNames() const override {
        if (!isValid() || list_->layout().rows[std::size_t(row_)].kind != rules::RowKind::family)
            return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        // Validity is tested again because the layout may have shrunk since the client read the
        // action names. Other names are ignored.
        if (isValid() && (name == pressAction() || name == setFocusAction()))
            list_->activate_row(std::size_t(row_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the list is destroyed, so an interface a client still holds turns invalid
    // instead of dangling.
    QPointer<FontList> list_;
    int row_;
};

// The canvas: a list whose items are the laid-out rows.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    ListAccessible(QWidget* canvas, FontList& list)
        : QAccessibleWidget(canvas, QAccessible::List, QStringLiteral("Fonts")), list_(&list) {}
    // The rows have no QObject whose destruction would make Qt delete them, so they are deleted
    // here.
    ~ListAccessible() override { drop_rows(); }

    int childCount() const override { return list_ ? int(list_->layout().rows.size()) : 0; }
    QAccessibleInterface* child(int index) const override {
        // Also covers a destroyed list: childCount() is then 0, and *list_ below is never reached.
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto it = rows_.find(index); it != rows_.end())
            return QAccessible::accessibleInterface(it->second);
        auto* row = new RowAccessible(*list_, index);
        // Registration hands the row to Qt, which owns it from here; rows_ keeps the id, so the
        // next request for this index returns the same interface.
        rows_.emplace(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface()
                                 : nullptr;
        // A cell of another table has a row index too, so the parent is compared before the index
        // is believed.
        return cell && child->parent() == this ? cell->rowIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!list_) return nullptr;
        const QPoint local = list_->canvas()->mapFromGlobal(QPoint(x, y));
        if (!list_->canvas()->rect().contains(local)) return nullptr;
        // Turns the canvas position into a list position: 25 pixels down with the list scrolled to
        // 300 looks up 325. A negative result means no row lies there.
        const int i = rules::row_at(list_->layout().rows, list_->scroll_y() + local.y());
        return i < 0 ? nullptr : child(i);
    }
    QAccessibleInterface* focusChild() const override {
        if (!list_ || !list_->canvas()->hasFocus()) return nullptr;
        const auto row = list_->selected_row();
        return row ? child(int(*row)) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Fonts");
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        // Other interfaces come from the base class, which keeps the widget's own actions
        // reachable.
        return QAccessibleWidget::interface_cast(type);
    }

    // A one-column table, as Qt's list views present themselves.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        for (int row : selectedRows()) out << child(row);
        return out;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    // Holds one row or none; it is empty while the selected family has no laid-out row. The
    // selected count and cells are derived from it.
    QList<int> selectedRows() const override {
        if (!list_) return {};
        const auto row = list_->selected_row();
        return row ? QList<int>{int(*row)} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        // Negative rows stop here, before the cast would turn -1 into a huge index.
        return list_ && row >= 0 && list_->row_selected(std::size_t(row));
    }
    bool selectRow(int row) override { return list_ && row >= 0 && list_->activate_row(std::size_t(row)); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }  // the list always has a selection
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { drop_rows(); }

private:
    // Deletes the row objects, so pointers child() returned earlier are dead afterwards; the next
    // request makes new ones.
    void drop_rows() {
        for (const auto& [index, id] : rows_) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    QPointer<FontList> list_;
    // Mutable because child() is const in Qt's interface yet fills this on demand.
    mutable std::unordered_map<int, QAccessible::Id> rows_;
};

}  // namespace

// The class name is not used: a widget qualifies when its parent is a FontList and it is that
// list's canvas. Null for the rest, such as the scrollbar, leaves them to Qt's other factories.
QAccessibleInterface* font_list_accessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* list = widget ? qobject_cast<FontList*>(widget->parentWidget()) : nullptr;
    if (!list || list->canvas() != widget) return nullptr;
    return new ListAccessible(widget, *list);
}

void announce_rows_changed(FontList& list) {
    if (!QAccessible::isActive()) return;
    QAccessibleTableModelChangeEvent event(list.canvas(),
                                           QAccessibleTableModelChangeEvent::ModelReset);
    // Qt passes a table model event to the canvas interface's modelChange, which drops the cached
    // rows.
    QAccessible::updateAccessibility(&event);
}

void announce_selection(FontList& list) {
    if (!QAccessible::isActive()) return;
    const auto row = list.selected_row();
    if (!row) return;
    QAccessibleEvent selection(list.canvas(), QAccessible::Selection);
    // A row has no QObject to send the event from, so the canvas sends it with the row's child
    // index.
    selection.setChild(int(*row));
    QAccessible::updateAccessibility(&selection);
    // Without this test, a selection changed while another widget has the focus would be announced
    // as the focus moving to the list.
    if (list.canvas()->hasFocus()) {
        QAccessibleEvent focus(list.canvas(), QAccessible::Focus);
        focus.setChild(int(*row));
        QAccessible::updateAccessibility(&focus);
    }
}

}  // namespace quirelle::app
