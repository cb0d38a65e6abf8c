#pragma once
// The glyph chart: a face's characters in titled sections, the titles in the interface's
// section font, the characters drawn from the face's file with a text style (or, for a
// family only the toolkit knows, with a QFont), wrapping at the width. Scrolls by whole
// lines of characters with the wheel and the arrow and page keys; the scrollbar is always shown.
// Assistive technology reads it as a list: each section's heading, then one item per character,
// named by the character and its Unicode name.

#include <QFont>
#include <QWidget>

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/chart.h"
#include "render/face_cache.h"
#include "render/text_render.h"

class QScrollBar;
class QWheelEvent;

namespace quirelle::app {

class GlyphChartAccessible;
class ChartEntryAccessible;

class GlyphChart : public QWidget {
    Q_OBJECT

public:
    // (title, characters) as catalog::glyph_chart gives them.
    using Sections = std::vector<std::pair<std::string, std::string>>;

    GlyphChart(render::FaceCache& cache, QWidget* parent);

    void set_sections(Sections sections);
    // Shown, in the heading style, when there are no sections.
    void set_idle_text(const QString& text);
    void set_face(std::optional<render::FaceKey> key);
    void set_fallback_font(const QFont& font);
    void set_style(const render::TextStyle& style);
    void set_heading_style(const QFont& font, const QColor& colour);
    void set_background(const QColor& colour);
    // The frame drawn while the chart has the keyboard (arrows and page keys scroll it).
    void set_focus_colour(const QColor& colour);
    void scroll_to_top();

    // For tests.
    // The chart as text: each title in capitals on its own line, then the characters, a
    // blank line between sections.
    QString plain_text() const;
    QScrollBar* scrollbar() const {
        const_cast<GlyphChart*>(this)->sync_if_stale();
        return bar_;
    }
    QWidget* canvas() const { return canvas_; }
    // Pixels of one line of characters.
    int line_step() const;
    const std::optional<render::FaceKey>& face() const { return face_; }
    const render::TextStyle& style() const { return style_; }

private:
    friend class ChartCanvas;
    friend class GlyphChartAccessible;
    friend class ChartEntryAccessible;
    struct Item {
        bool heading = false;
        QString text;  // a heading's, or a fallback line's
        render::ShapedLine glyphs;
        qreal top = 0, baseline = 0;
    };
    // What assistive technology reads, in reading order: each heading, then each character
    // (a run between spaces) of its section, with its box on the canvas before scrolling.
    struct Entry {
        bool heading = false;
        int section = -1;  // none for the idle text
        QString text;      // a heading's title, or the character
        QRectF box;
    };
    void changed();
    // A new list of entries for assistive technology: sections or idle text changed.
    void entries_changed();
    // Scrolls the entry into the visible band.
    void show_entry(int index);
    static void install_accessible_factory();
    void lay_out();
    void sync_bar();
    void sync_if_stale();
    void paint(QPainter& p);
    void on_wheel(QWheelEvent* event);
    bool on_key(int key);  // false: not a key the chart uses

    render::FaceCache& cache_;
    Sections sections_;
    QString idle_;
    std::optional<render::FaceKey> face_;
    QFont fallback_;
    render::TextStyle style_;
    QFont heading_font_;
    QColor heading_colour_ = Qt::gray;
    QColor background_;
    QColor focus_colour_;
    int wheel_rest_ = 0;

    bool laid_out_ = false;
    bool bar_stale_ = false;  // a change since the scrollbar last followed the layout
    int laid_width_ = -1;
    std::vector<Item> items_;
    std::vector<Entry> entries_;
    unsigned entries_generation_ = 0;  // counts entries_changed()
    qreal glyph_line_ = 20;
    int total_h_ = 0;

    QWidget* canvas_ = nullptr;
    QScrollBar* bar_ = nullptr;
};

// The chart of a face's characters (catalog::glyph_chart reads the file's cmap), remembered
// for the faces shown last: known by the file's identity, so a replaced file is read again.
class ChartCache {
public:
    static constexpr std::size_t KEPT = 16;

    // The chart of face `index` of the file (no path: a family only the toolkit knows).
    std::vector<catalog::ChartSection> sections(const std::string& path, int index);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string path;
        int index = 0;
        render::FileStamp stamp;
        std::vector<catalog::ChartSection> sections;
    };
    std::list<Entry> entries_;  // most recent first
};

}  // namespace quirelle::app
