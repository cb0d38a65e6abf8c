#pragma once
// A layout that places its items left to right in rows, a new row when the next does not
// fit, each at its own size hint (the detail panel's pills, the feature toggles).

#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "rules/chip_flow.h"

namespace quirelle::app {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FlowLayout() override {
        while (QLayoutItem* item = FlowLayout::takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr;
    }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override {
        QSize widest;
        for (QLayoutItem* item : items_) widest = widest.expandedTo(item->sizeHint());
        return items_.empty() ? QSize() : widest + QSize(0, 2 * GAP_Y);
    }
    QSize sizeHint() const override {
        int width = 0;
        for (QLayoutItem* item : items_) width += item->sizeHint().width() + GAP_X;
        return {width, minimumSize().height()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    static constexpr int GAP_X = 6, GAP_Y = 2;

    // Places the items in `rect` (or only measures); gives the height used.
    int place(const QRect& rect, bool apply) const {
        if (items_.empty()) return 0;
        std::vector<int> widths;
        widths.reserve(items_.size());
        for (QLayoutItem* item : items_) widths.push_back(item->sizeHint().width() + GAP_X);
        // The gap after the last item of a row may run past the edge; the item may not.
        const auto rows =
            rules::flow_rows(widths, rect.width() + GAP_X, rules::Overflow::new_row_unless_empty);
        int y = rect.y();
        for (const auto& row : rows) {
            int x = rect.x(), height = 0;
            for (std::size_t i : row) {
                const QSize hint = items_[i]->sizeHint();
                // Only an item wider than the whole width is cut to it.
                if (apply)
                    items_[i]->setGeometry(
                        QRect(x, y + GAP_Y, std::min(hint.width(), rect.width()), hint.height()));
                x += hint.width() + GAP_X;
                height = std::max(height, hint.height());
            }
            y += height + 2 * GAP_Y;
        }
        return y - rect.y();
    }

    std::vector<QLayoutItem*> items_;
};

}  // namespace quirelle::app
