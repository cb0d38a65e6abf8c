#pragma once
// A specimen: a phrase drawn from one face of a font file with a text style (size, colour,
// OpenType features, axis coordinates), word-wrapped to the widget's width; or, as a
// waterfall, one line per size with the size written beside it. Families only the toolkit
// knows draw with a QFont instead. Height follows width, as a word-wrapped label's does.
// Assistive technology reads it as static text: named by the face and size, its text the
// phrase; a waterfall's lines are its children, each named by its own size.
//
//   auto* view = new SpecimenView(cache, parent);
//   view->set_face(render::FaceKey{face.path, face.index});
//   view->set_style(style);
//   view->set_text(QStringLiteral("Sphinx of black quartz"));

#include <QFont>
#include <QMargins>
#include <QWidget>

#include <optional>
#include <vector>

#include "render/face_cache.h"
#include "render/text_render.h"

namespace quirelle::app {

class SpecimenAccessible;
class WaterfallLineAccessible;

class SpecimenView : public QWidget {
    Q_OBJECT

public:
    SpecimenView(render::FaceCache& cache, QWidget* parent);

    // The face to draw from; none draws with the fallback font.
    void set_face(std::optional<render::FaceKey> key);
    void set_fallback_font(const QFont& font);
    void set_style(const render::TextStyle& style);
    void set_text(const QString& text);
    void set_background(const QColor& colour);
    // Waterfall: the phrase once per size (pixels), each line labelled in `label_font`.
    void set_waterfall(bool on, const std::vector<int>& sizes = {});
    void set_label_style(const QFont& font, const QColor& colour);
    void set_margins(const QMargins& margins);
    // What the specimen shows, for assistive technology: the face ("Inter Bold") and the
    // size in points it is drawn at.
    void set_subject(const QString& face_name, int points);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // For tests.
    const QString& text() const { return text_; }
    const std::optional<render::FaceKey>& face() const { return face_; }
    const QFont& fallback_font() const { return fallback_; }
    const render::TextStyle& style() const { return style_; }
    bool waterfall() const { return waterfall_; }
    // Lines the phrase takes at the current width (the waterfall's: one per size).
    int line_count() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SpecimenAccessible;
    friend class WaterfallLineAccessible;
    struct Line {
        render::ShapedLine shaped;  // from the face
        QString text;               // with the fallback font
        qreal size = 0;             // waterfall size, pixels
        qreal top = 0, baseline = 0, height = 0;
    };
    struct Layout {
        int width = -1;
        std::vector<Line> lines;
        int height = 0;  // margins included
    };
    const Layout& layout_for(int width) const;
    void lay_out_wrapped(Layout& out, int avail) const;
    void lay_out_waterfall(Layout& out, int avail) const;
    void changed();
    static void install_accessible_factory();
    // Assistive technology's view: the name ("Inter Bold, 28 pt"), a waterfall line's name
    // ("Inter Bold, 24 px"), and where a line sits in the widget.
    QString accessible_name() const;
    QString line_name(int line) const;
    QRect line_rect(int line) const;

    render::FaceCache& cache_;
    std::optional<render::FaceKey> face_;
    QFont fallback_;
    render::TextStyle style_;
    QString text_;
    QColor background_;
    bool waterfall_ = false;
    std::vector<int> sizes_;
    QFont label_font_;
    QColor label_colour_ = Qt::gray;
    QMargins margins_{12, 10, 12, 10};
    QString subject_;
    int points_ = 0;
    mutable Layout layout_;  // the last width laid out
};

}  // namespace quirelle::app
