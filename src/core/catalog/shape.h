#pragma once
// What a face's glyph outlines show about its style: serifs at stem ends, equal advances,
// strokes that run past the letter's box, decorated stems. Measured with FreeType on the
// unscaled, unhinted outlines of a few Latin letters; only asked for when the tables leave a
// face without a category, so the scan pays for it rarely.

#include <optional>
#include <string>
#include <vector>

#include "classify.h"

namespace quirelle::catalog {
class FontFile;
}

namespace quirelle::catalog::shape {

// One point of a flattened outline, in font units.
struct Point {
    double x = 0, y = 0;
};
// Closed polygons (the last point joins the first); curves already flattened.
using Outline = std::vector<std::vector<Point>>;

// One measured letter.
struct Glyph {
    Outline outline;
    double advance = 0;  // horizontal advance in font units
    int points = 0;      // on- and off-curve points of the original outline
};

// Total width of ink on the horizontal line at `y` (non-zero winding, so overlapping contours
// count once), its extent from the leftmost to the rightmost ink and the number of separate
// runs; all 0 when the line meets no ink.
struct InkSpan {
    double width = 0;
    double extent = 0;
    int pieces = 0;   // separate runs of ink
    double left = 0;  // where the leftmost ink starts
};
InkSpan ink_at(const Outline& outline, double y);

// Bottom and top of the outline's points; nullopt for an empty outline.
struct VerticalBounds {
    double bottom = 0, top = 0;
};
std::optional<VerticalBounds> vertical_bounds(const Outline& outline);

// How far the ink at a stem's foot reaches beyond the stem itself: the widest ink extent in
// the bottom few hundredths of the letter, divided by the ink width half way up. About 1 for
// a plain stem (sans), 2 and more with serifs; nullopt without ink. A foot that reaches out
// on one side only is a tail or a hook (a sans l, a rounded t), not a serif: 1.
std::optional<double> stem_end_ratio(const Outline& outline);

// What the measuring found for one face (the classifier's view of it).
using ShapeTraits = classify::ShapeEvidence;

// Measures letters given by character (missing ones left out) and the advances of the
// letters and digits the face has.
ShapeTraits measure(const std::vector<std::pair<char, Glyph>>& letters,
                    const std::vector<double>& advances, double units_per_em);

// Whether the share of joined letters (overhang_share), with `over` of `seen` letters
// overhanging and `left` letters still to read, falls on the same side of
// classify::JOINED_AT_LEAST whatever those show.
bool joins_settled(int over, int seen, int left);

// Opens face `index` of the file with FreeType and measures it, reading the lower-case
// letters only until joins_settled (overhang_share is then the share of those read); empty
// traits when FreeType cannot open it or it has no outlines (bitmap-only faces).
ShapeTraits measure_face(const FontFile& file, unsigned index);
// The same for the file at `path`; empty traits when it cannot be opened.
ShapeTraits measure_face(const std::string& path, unsigned index);

}  // namespace quirelle::catalog::shape
