#pragma once
// The font list card: the sort buttons, the virtual list of families (laid out once per
// refresh, drawn row by row, only what is near the visible band), its scrollbar, the
// selection and the list's keys. Reads the session; writes selection and favourites to it.

#include <QFont>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "render/face_cache.h"
#include "rules/list_layout.h"
#include "support/widgets.h"

class QFrame;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPushButton;
class QScrollBar;
class QWheelEvent;

namespace quirelle::app {

class Session;

class FontList : public QWidget {
    Q_OBJECT

public:
    // `faces` is the window's face cache, shared with the detail panel.
    FontList(Session& session, const UiFonts& fonts, std::shared_ptr<render::FaceCache> faces,
             QWidget* parent);

    // Filters and lays the list out again, keeps the selection on a shown family (else the
    // first), redraws and reports the counts on the status line.
    void refresh_list();
    void redraw();
    // The window's own list keys (Up, Down, Page Up/Down, Home, End), for keys no focused
    // widget took. True when the key was the list's.
    bool window_key(QKeyEvent* event);
    void rebuild_sort_row();

    // What tests and benchmarks look at.
    QWidget* canvas() const { return canvas_; }
    QScrollBar* scrollbar() const { return scroll_; }
    QFrame* sort_row() const { return sort_row_; }
    QPushButton* compare_button() const { return compare_; }
    const rules::ListLayout& layout() const { return layout_; }
    int scroll_y() const { return scroll_y_; }
    // Display pixels per typographic point, as the row heights use it.
    double pixels_per_point() const { return pixels_per_point_; }
    void scroll_to(int y);
    int max_scroll() const;
    void paint(QPainter& p);
    const render::FaceCache& face_cache() const { return *faces_; }

    // What assistive technology reads of a laid-out row: its name (the family, or the
    // heading's text) and, for a family, the category, marks and face drawn.
    QString row_name(std::size_t row) const;
    QString row_description(std::size_t row);
    bool row_selected(std::size_t row) const;
    // The selected family's row, if it is laid out.
    std::optional<std::size_t> selected_row() const;
    // Selects a family row and scrolls it into view, as a click and the arrow keys do.
    bool activate_row(std::size_t row);

signals:
    // After every refresh, with the number of families shown.
    void refreshed(std::size_t shown);
    // The header's "Compare" button: show the pinned families in place of the list.
    void compareRequested();

private:
    friend class ListCanvas;

    int preview_size() const;
    const catalog::FaceRef* list_face(const catalog::FamilyRecord& family);
    QFont font_for(const QString& family, int size);
    int view_h() const;
    void clamp_scroll();
    void sync_scrollbar();
    void on_scrollbar(int value);
    bool page(int direction);
    bool jump_edge(int end);
    bool move_selection(int delta);
    void on_wheel(QWheelEvent* event);
    void on_click(QMouseEvent* event);
    void on_double(QMouseEvent* event);
    bool canvas_key(QKeyEvent* event);
    const rules::ListRow* row_at(int y) const;
    void select(const std::string& name);
    void ensure_visible(int y, int h);
    void sort_button(const std::string& label);
    bool rows_current() const;

    Session& session_;
    const UiFonts& fonts_;
    double pixels_per_point_ = 1.0;

    rules::ListLayout layout_;
    int laid_out_for_ = -1;  // the session's catalog generation the rows point into
    int scroll_y_ = 0;
    bool syncing_scrollbar_ = false;  // our own scrollbar updates are not commands
    int wheel_rest_ = 0;              // part of a wheel notch not yet scrolled
    // (toolkit family, size in points) -> font made for drawing a family only Qt knows
    std::map<std::tuple<QString, int>, QFont> font_cache_;
    // Family -> the face its row draws, for the catalog generation laid out.
    std::unordered_map<const catalog::FamilyRecord*, const catalog::FaceRef*> row_faces_;
    // Faces of catalog families, loaded when a row is drawn, bounded by bytes.
    std::shared_ptr<render::FaceCache> faces_;

    QFrame* sort_row_ = nullptr;
    QPushButton* compare_ = nullptr;
    QWidget* canvas_ = nullptr;
    QScrollBar* scroll_ = nullptr;
};

// Whether a text entry (line edit, text box, drop-down) has the keyboard focus: the list's
// letter keys and the pointer's focus grab leave the user's typing alone.
bool typing_focus();

}  // namespace quirelle::app
