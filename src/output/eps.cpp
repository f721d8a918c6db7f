/*
 * Writes a drawing as an Encapsulated PostScript file: segments stroked as lines or arcs in one of
 * four edge colours, filled discs for labelled nodes, and optionally the node numbers in
 * Helvetica. drawingbounds grows a box around everything that will be drawn. picturebox rounds
 * that box outward to whole units, or uses the whole page when a border is wanted. writeeps puts
 * the box in the header, then emits the drawing commands. Every y coordinate is flipped against
 * verticalSize, because y grows upward in PostScript.
 */
#include "output/eps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/output_file.h"

namespace kalvira {

namespace {

// add widens the box to cover a square of half-width m around (x, y).
struct Box {
    DrawingBounds b;
    void add(double x, double y, double m) {
        b.x0 = std::min(b.x0, x - m);
        b.x1 = std::max(b.x1, x + m);
        b.y0 = std::min(b.y0, y - m);
        b.y1 = std::max(b.y1, y + m);
    }
};

// Endpoints are excluded because the arc's own start and end points are added separately.
bool strictlyBetween(double c, double a, double b) { return (c > a && c < b) || (c > b && c < a); }

// Clamps to the int range. NaN and values at or below -2^31 give INT_MIN, which is written as
// -2147483647 - 1 because the literal 2147483648 does not fit in an int.
int toInt(double v) {
    if (!(v > -2147483648.0)) return -2147483647 - 1;
    if (v > 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}

// Counts the decimal digits of a positive n: 9 gives ceil(log10 10) = 1, and 10 gives ceil(log10
// 11) = 2.
int digits(int n) { return static_cast<int>(std::ceil(std::log10(static_cast<double>(n) + 1.0))); }

}  // namespace

DrawingBounds drawingbounds(const std::vector<Segment>& segments, const PointList& points, int horizontalSize,
                            int verticalSize, int nodeRadius, bool describeNodes, int edgeThickness) {
    const double v = verticalSize;
    // A stroke reaches half the line width beyond its path, so each path point is padded by h.
    const double h = edgeThickness / 2.0;
    Box box;
    box.b = {static_cast<double>(horizontalSize), v, 0.0, 0.0};
    for (const Segment& s : segments) {
        box.add(s.startX, v - s.startY, h);
        if (s.radius == 0.0) {
            box.add(s.endX, v - s.endY, h);
            continue;
        }
        // PostScript arc takes the centre and then the angles, so end is the centre here. The
        // angles are negated because the y flip reverses the turning direction; writeeps passes
        // the same values.
        const double cx = s.endX, cy = v - s.endY, r = std::fabs(s.radius);
        double a = -s.first, b = -s.second;
        // a into [-180, 180] by whole turns, b moved alike; then b past a in the arc's direction.
        if (a > 180.0) {
            // Example: a = 600 gives ceil(420 / 360) * 360 = 720, so a becomes -120.
            const double turns = std::ceil((a - 180.0) / 360.0) * 360.0;
            a -= turns;
            b -= turns;
        }
        // Example: a = -500 gives ceil(320 / 360) * 360 = 360, so a becomes -140.
        if (a < -180.0) {
            const double turns = std::ceil((-180.0 - a) / 360.0) * 360.0;
            a += turns;
            b += turns;
        }
        // arc turns counter-clockwise and arcn clockwise. Example: a = 170, b = -170 with a
        // positive radius gives ceil(340 / 360) * 360 = 360, so b becomes 190.
        if (s.radius > 0 && b < a) b += std::ceil((a - b) / 360.0) * 360.0;
        if (s.radius < 0 && b > a) b -= std::ceil((b - a) / 360.0) * 360.0;
        const double kDeg = 3.14159265358979323846 / 180.0;
        box.add(cx + r * std::cos(b * kDeg), cy + r * std::sin(b * kDeg), h);
        // Extreme points of the circle the arc passes. An arc may run from just past 90 degrees to
        // just short of 450 (or the mirror for arcn), so 450 and -450 are extremes too.
        struct Extreme {
            double angle, px, py;
        };
        const Extreme extremes[] = {{-180, -1, 0}, {180, -1, 0}, {0, 1, 0},    {360, 1, 0},
                                    {-360, 1, 0},  {-90, 0, -1}, {270, 0, -1}, {-450, 0, -1},
                                    {90, 0, 1},    {-270, 0, 1}, {450, 0, 1}};
        // Each axis extreme strictly inside the swept range pushes the box out to that side of the
        // circle. For example, an arc from 0 to 180 passes 90 and adds the top point (cx, cy + r).
        for (const Extreme& e : extremes)
            if (strictlyBetween(e.angle, a, b)) box.add(cx + e.px * r, cy + e.py * r, h);
    }
    const double r = nodeRadius;
    for (const NodePoint& p : points) {
        // Only nodes with a positive label are drawn, matching writeeps.
        if (p.label <= 0) continue;
        box.add(p.x, v - p.y, r);
    }
    if (describeNodes) {
        // size is the font size 3r + 1 that writeeps sets.
        const double size = 3.0 * nodeRadius + 1.0;
        const double q = edgeThickness / 4.0;
        for (const NodePoint& p : points) {
            if (p.label <= 0) continue;
            const double lx = p.labelX, ly = v - p.labelY;
            box.b.x0 = std::min(box.b.x0, lx - q);
            box.b.y0 = std::min(box.b.y0, ly - q);
            // Label text starts at its point and grows right and up. Width is estimated as 0.54 of
            // the font size per digit, and height as 0.7 of it.
            box.b.x1 = std::max(box.b.x1, lx + 0.54 * size * digits(p.label));
            box.b.y1 = std::max(box.b.y1, ly + 0.7 * size);
        }
    }
    return box.b;
}

PictureBox picturebox(const std::vector<Segment>& segments, const PointList& points,
                      const DrawingOptions& o) {
    const int hs = o.horizontalSize, vs = o.verticalSize;
    // With a border, the box is the whole page and the drawing is not measured.
    if (o.includeBorder) return {0, 0, hs, vs};
    const DrawingBounds b =
        drawingbounds(segments, points, hs, vs, o.nodeRadius, o.describeNodes, o.edgeThickness);
    // Rounding outward keeps every fractional extent inside the integer box: 3.2..7.6 becomes
    // 3..8.
    return {toInt(std::floor(b.x0)), toInt(std::floor(b.y0)), toInt(std::ceil(b.x1)), toInt(std::ceil(b.y1))};
}

int writeeps(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o) {
    // The picture replaces an older one only when it is whole.
    ReplacingFile picture(fileName);
    if (!picture.open()) {
        reporter.showFileOpenError(fileName, picture.error());
        return picture.error();
    }
    std::FILE* f = picture.get();
    const int vs = o.verticalSize, r = o.nodeRadius;
    const PictureBox b = picturebox(segments, points, o);

    // The strings stay empty when localtime_r fails, so the header then shows a blank date and
    // time.
    char date[64] = "", time[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        std::strftime(date, sizeof date, "%m/%d/%y", &local);
        std::strftime(time, sizeof time, "%H:%M:%S", &local);
    }
    std::fprintf(f, "%%!PS-Adobe-2.0 EPSF-1.2\n");
    std::fprintf(f, "%%%%Creator: QUIBE\n");
    std::fprintf(f, "%%%%Title: %s\n", fileName.c_str());
    std::fprintf(f, "%%%%CreationDate: %s  %s\n", date, time);
    std::fprintf(f, "%%%%DocumentProcessColors: Cyan Magenta Yellow Black\n");
    std::fprintf(f, "%%%%Pages : 1\n");
    std::fprintf(f, "%%%%BoundingBox: %d %d %d %d\n", b.x0, b.y0, b.x1, b.y1);
    std::fprintf(f, "%%%%EndComments\n\n");
    std::fprintf(f, "gsave\n\n");
    std::fprintf(f, "%d setlinewidth\n\n", o.edgeThickness);

    const double v = vs;
    for (const Segment& s : segments) {
        // Colours outside 0..3 fall back to entry 0.
        const int c = s.colour >= 0 && s.colour <= 3 ? static_cast<int>(s.colour) : 0;
        const Rgb& rgb = o.edgeColours.entry[c];
        std::fprintf(f, "%d %d %d setrgbcolor\n", rgb.red, rgb.green, rgb.blue);
        std::fprintf(f, "%g %g moveto\n", s.startX, v - s.startY);
        // Each segment is its own stroked path, so each keeps its own colour. A negative radius
        // selects the clockwise arcn with the radius's magnitude.
        if (s.radius == 0.0)
            std::fprintf(f, "%g %g lineto\n", s.endX, v - s.endY);
        else if (s.radius > 0.0)
            std::fprintf(f, "%g %g %g %g %g arc\n", s.endX, v - s.endY, s.radius, -s.first, -s.second);
        else
            std::fprintf(f, "%g %g %g %g %g arcn\n", s.endX, v - s.endY, -s.radius, -s.first, -s.second);
        std::fprintf(f, "stroke\n\n");
    }
    std::fprintf(f, "%d %d %d setrgbcolor\n\n", 0, 0, 0);
    for (const NodePoint& p : points) {
        if (p.label <= 0) continue;
        // Moving to the centre starts a fresh path. The full 0..360 arc then forms a circle that
        // fill turns into a disc.
        std::fprintf(f, "%d %d moveto\n", p.x, vs - p.y);
        std::fprintf(f, "%d %d %d %d %d arc\n", p.x, vs - p.y, r, 0, 360);
        std::fprintf(f, "fill\n\n");
    }
    if (o.describeNodes) {
        std::fprintf(f, "/Helvetica findfont\n");
        std::fprintf(f, "%d scalefont setfont\n\n", 3 * r + 1);
        for (const NodePoint& p : points) {
            if (p.label <= 0) continue;
            std::fprintf(f, "%d %d moveto\n", p.labelX, vs - p.labelY);
            std::fprintf(f, "(%d) show\n\n", p.label);
        }
    }
    std::fprintf(f, "grestore\n\n");
    std::fprintf(f, "%%%%EOF\n");
    // When commit fails, its error code is shown and returned, like a failed open; 0 means the
    // picture was written.
    if (!picture.commit()) {
        showError(reporter, "Error in writegraphs", writeFailureText(fileName, picture.error()));
        return picture.error();
    }
    return 0;
}

}  // namespace kalvira
