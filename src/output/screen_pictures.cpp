/*
 * Draws a graph's segments and node points for screens, as SVG text and as an RGB raster that is
 * saved as PNG when stb is built in. Both follow the EPS picture: arcOf turns PostScript arc and
 * arcn angles into an Arc, colours are reduced to full or no intensity per channel, and viewBox
 * flips picturebox's frame into screen coordinates. The raster sets each pixel by anti-aliased
 * coverage, using signed distances to strokes, arcs, discs and a small built-in stroke font for
 * the node numbers. writeFileBytes is the file writer used by both outputs.
 */
#include "output/screen_pictures.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/text_format.h"

#ifdef KALVIRA_HAVE_STB
#include <stb/stb_image_write.h>
#endif

namespace kalvira {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kCaption = "Error in writegraphs";

double radians(double degrees) { return degrees * kPi / 180.0; }

// A number as the pictures write it: up to six significant digits like "%g", whatever the locale.
std::string num(double v) {
    if (v == 0.0 || !std::isfinite(v)) return "0";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

// PostScript clamps colour values to 0..1 and the EPS writes them unscaled: every channel of 1 or
// more is full intensity.
Rgb shownColour(const Rgb& c) {
    auto channel = [](int v) { return v >= 1 ? 255 : 0; };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

Rgb segmentColour(const Segment& s, const DrawingOptions& o) {
    // A colour index outside 0..3 uses entry 0.
    const int c = s.colour >= 0 && s.colour <= 3 ? static_cast<int>(s.colour) : 0;
    return shownColour(o.edgeColours.entry[c]);
}

std::string svgColour(const Rgb& c) {
    return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) +
           ")";
}

// Control characters other than tab and newline are dropped. Bytes of 0x80 and above pass
// unchanged, so UTF-8 names stay intact.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (c >= 0x20 || c == '\t' || c == '\n') out += static_cast<char>(c);
                break;
        }
    }
    return out;
}

// An arc of a segment as PostScript draws it: from layout angle `start` through `sweep` degrees
// (0 to 360) in direction dir (+1: growing layout angle, which is arcn in the picture; -1: arc).
struct Arc {
    double cx = 0, cy = 0, r = 0, start = 0, sweep = 0;
    int dir = -1;
    bool full() const { return sweep >= 360.0; }
    // start plus dir times the sweep, capped at one turn.
    double endAngle() const { return start + dir * std::min(sweep, 360.0); }
    double px(double angle) const { return cx + r * std::cos(radians(angle)); }
    double py(double angle) const { return cy + r * std::sin(radians(angle)); }
};

// The segment's end point is the circle's centre. Example: radius > 0, first 30, second 90 gives
// a1 -30 and a2 -90; the sweep of -60 is raised by one turn to 300, dir is -1, and the end angle
// is 30 - 300 = -270.
Arc arcOf(const Segment& s) {
    Arc a;
    a.cx = s.endX;
    a.cy = s.endY;
    a.r = std::fabs(s.radius);
    a.start = s.first;  // the picture angle -first is the layout angle first
    const double a1 = -s.first, a2 = -s.second;
    // arc: the second angle is raised by whole turns until it is not below the first; arcn mirrors.
    double sweep = s.radius > 0 ? a2 - a1 : a1 - a2;
    if (sweep < 0) sweep += std::ceil(-sweep / 360.0) * 360.0;
    a.sweep = sweep;
    a.dir = s.radius > 0 ? -1 : 1;
    return a;
}

// The colour, width and visibility shared by every stroke.
double strokeWidth(const DrawingOptions& o) { return o.edgeThickness > 0 ? o.edgeThickness : 1.0; }

// ---- the stroke font of the node numbers (digits only) ----
// Glyphs on a grid 10 units wide and 14 high (y upward from the baseline); one unit is 0.05 of
// the font size, so digits are 0.7 em high like Helvetica's and advance 0.556 em.
struct Stroke {
    // One polyline of a glyph, in grid units.
    std::vector<std::pair<double, double>> points;
};

// 25 points, the last equal to the first, close the outline.
void ellipse(std::vector<Stroke>& g, double cx, double cy, double rx, double ry) {
    Stroke s;
    for (int i = 0; i <= 24; ++i) {
        const double t = 2.0 * kPi * i / 24.0;
        s.points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    g.push_back(s);
}

// Built once, on the first call. Digit 9 is digit 6 turned half a turn about the grid's centre (x
// to 10 - x, y to 14 - y). digit must be 0..9.
const std::vector<Stroke>& glyph(int digit) {
    static const std::vector<std::vector<Stroke>> glyphs = [] {
        std::vector<std::vector<Stroke>> all(10);
        ellipse(all[0], 5.0, 7.0, 4.2, 6.9);
        all[1] = {{{{1.8, 10.4}, {5.6, 14.0}, {5.6, 0.0}}}};
        all[2] = {{{{0.8, 10.2},
                    {1.6, 12.6},
                    {3.4, 13.8},
                    {6.4, 13.8},
                    {8.4, 12.6},
                    {9.2, 10.4},
                    {8.6, 8.4},
                    {6.6, 6.6},
                    {3.0, 4.0},
                    {1.0, 1.6},
                    {0.6, 0.0},
                    {9.6, 0.0}}}};
        all[3] = {{{{0.8, 11.0},
                    {2.0, 13.2},
                    {5.0, 14.0},
                    {7.8, 13.3},
                    {8.9, 11.2},
                    {8.0, 8.8},
                    {4.0, 7.6},
                    {8.0, 6.8},
                    {9.4, 4.2},
                    {8.8, 1.6},
                    {6.4, 0.1},
                    {3.4, 0.1},
                    {1.2, 1.4},
                    {0.6, 3.4}}}};
        all[4] = {{{{7.2, 0.0}, {7.2, 14.0}, {0.5, 4.2}, {9.6, 4.2}}}};
        all[5] = {{{{8.8, 14.0},
                    {1.8, 14.0},
                    {0.9, 7.0},
                    {2.8, 8.5},
                    {5.2, 9.0},
                    {7.6, 8.4},
                    {9.2, 6.4},
                    {9.4, 4.0},
                    {8.6, 1.6},
                    {6.4, 0.1},
                    {3.6, 0.1},
                    {1.4, 1.2},
                    {0.6, 3.0}}}};
        all[6] = {{{{8.8, 11.0},
                    {7.6, 13.4},
                    {5.4, 14.0},
                    {3.0, 13.4},
                    {1.4, 11.4},
                    {0.7, 7.4},
                    {0.9, 3.6},
                    {2.0, 1.0},
                    {4.4, 0.0},
                    {6.8, 0.3},
                    {8.6, 1.8},
                    {9.3, 4.4},
                    {8.6, 7.0},
                    {6.6, 8.6},
                    {4.2, 8.8},
                    {2.2, 7.8},
                    {0.8, 5.4}}}};
        all[7] = {{{{0.6, 14.0}, {9.4, 14.0}, {6.4, 9.0}, {4.0, 3.6}, {3.2, 0.0}}}};
        ellipse(all[8], 5.0, 10.6, 3.7, 3.4);
        ellipse(all[8], 5.0, 3.8, 4.3, 3.8);
        for (const Stroke& s : all[6]) {
            Stroke turned;
            for (const auto& [x, y] : s.points) turned.points.push_back({10.0 - x, 14.0 - y});
            all[9].push_back(turned);
        }
        return all;
    }();
    return glyphs[static_cast<std::size_t>(digit)];
}

// ---- rasterisation ----
class Canvas {
  public:
    // The image starts white. The origin maps layout coordinates to pixel indices: pixel i spans
    // layout x0 + i to x0 + i + 1.
    Canvas(int width, int height, double originX, double originY) : x0_(originX), y0_(originY) {
        image_.width = width;
        image_.height = height;
        image_.pixels.assign(static_cast<std::size_t>(width) * height * 3, 255);
    }

    // Paints every pixel of the layout rectangle [xa, xb] x [ya, yb] with the coverage that
    // `distance` (signed distance of a layout point to the shape, negative inside) gives its centre.
    template <typename Distance>
    void paint(double xa, double ya, double xb, double yb, const Rgb& colour, Distance distance) {
        // The rectangle is clipped to the image, so shapes partly outside it are cut, not refused.
        const int ia = std::max(0, static_cast<int>(std::floor(xa - x0_)));
        const int ib = std::min(image_.width - 1, static_cast<int>(std::ceil(xb - x0_)));
        const int ja = std::max(0, static_cast<int>(std::floor(ya - y0_)));
        const int jb = std::min(image_.height - 1, static_cast<int>(std::ceil(yb - y0_)));
        for (int j = ja; j <= jb; ++j)
            for (int i = ia; i <= ib; ++i) {
                // A centre on the shape's edge gets half coverage, and one 0.5 inside it gets
                // full. Example: distance -0.2 gives 0.7.
                const double cover = std::clamp(0.5 - distance(x0_ + i + 0.5, y0_ + j + 0.5), 0.0, 1.0);
                if (cover <= 0.0) continue;
                unsigned char* p = &image_.pixels[(static_cast<std::size_t>(j) * image_.width + i) * 3];
                const int c[3] = {colour.red, colour.green, colour.blue};
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<unsigned char>(std::lround(p[k] + (c[k] - p[k]) * cover));
            }
    }

    // Moves the image out; the canvas is empty afterwards.
    RgbImage take() { return std::move(image_); }

  private:
    RgbImage image_;
    double x0_, y0_;
};

// The projection is clamped to the segment; a zero-length segment gives the distance to its one
// point.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Signed distance to the rectangle of a straight stroke with butt ends.
double distanceToStroke(double px, double py, double ax, double ay, double bx, double by, double half) {
    const double dx = bx - ax, dy = by - ay;
    const double l = std::hypot(dx, dy);
    const double u = ((px - ax) * dx + (py - ay) * dy) / l;
    const double v = ((px - ax) * -dy + (py - ay) * dx) / l;
    const double qx = std::fabs(u - l / 2.0) - l / 2.0, qy = std::fabs(v) - half;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

// The angle is measured from start in the arc's own direction and normalised to 0..360. Example:
// start 30, dir -1, angle 0 gives (0 - 30) × -1 = 30, inside a sweep of 300.
bool withinArc(const Arc& a, double angle) {
    if (a.full()) return true;
    double rel = std::fmod((angle - a.start) * a.dir, 360.0);
    if (rel < 0) rel += 360.0;
    return rel <= a.sweep;
}

// Signed distance to an arc stroke with butt ends.
double distanceToArc(double px, double py, const Arc& a, double half) {
    // atan2 gives -180..180 degrees; withinArc normalises it.
    const double angle = std::atan2(py - a.cy, px - a.cx) * 180.0 / kPi;
    // Inside the arc's angles, the distance is to the ring of width 2 × half.
    if (withinArc(a, angle)) return std::fabs(std::hypot(px - a.cx, py - a.cy) - a.r) - half;
    double best = 1e300;
    // Outside them, the nearest butt end counts: the radial line across the stroke at each end.
    for (double e : {a.start, a.endAngle()}) {
        const double c = std::cos(radians(e)), s = std::sin(radians(e));
        best = std::min(best, distanceToSegment(px, py, a.cx + c * (a.r - half), a.cy + s * (a.r - half),
                                                a.cx + c * (a.r + half), a.cy + s * (a.r + half)));
    }
    return best;
}

void paintSegment(Canvas& canvas, const Segment& s, const DrawingOptions& o) {
    const Rgb colour = segmentColour(s, o);
    const double half = strokeWidth(o) / 2.0;
    // The paint box is padded by half the width plus one pixel, so anti-aliased edges are not cut
    // off.
    const double m = half + 1.0;
    if (s.radius == 0.0) {
        const double ax = s.startX, ay = s.startY, bx = s.endX, by = s.endY;
        if (ax == bx && ay == by) return;  // a stroke of no length with butt ends paints nothing
        canvas.paint(std::min(ax, bx) - m, std::min(ay, by) - m, std::max(ax, bx) + m, std::max(ay, by) + m,
                     colour,
                     [&](double x, double y) { return distanceToStroke(x, y, ax, ay, bx, by, half); });
        return;
    }
    const Arc a = arcOf(s);
    // A zero sweep paints nothing.
    if (a.sweep == 0.0) return;
    // The arc's box: its two ends and the extreme points of the circle that it passes.
    double xa = std::min(a.px(a.start), a.px(a.endAngle())), xb = std::max(a.px(a.start), a.px(a.endAngle()));
    double ya = std::min(a.py(a.start), a.py(a.endAngle())), yb = std::max(a.py(a.start), a.py(a.endAngle()));
    // The quadrant points that the arc passes widen the box beyond its two ends.
    for (double e : {0.0, 90.0, 180.0, 270.0})
        if (withinArc(a, e)) {
            xa = std::min(xa, a.px(e));
            xb = std::max(xb, a.px(e));
            ya = std::min(ya, a.py(e));
            yb = std::max(yb, a.py(e));
        }
    canvas.paint(xa - m, ya - m, xb + m, yb + m, colour,
                 [&](double x, double y) { return distanceToArc(x, y, a, half); });
}

// The font size 3 × nodeRadius + 1 matches the SVG text; strokes are 0.09 em wide. The y
// coordinates are subtracted because glyph y grows upward and image y grows downward. Example:
// nodeRadius 3 gives size 10, unit 0.5 and half 0.45 pixel. Callers pass only positive labels, so
// every character is a digit.
void paintLabel(Canvas& canvas, const NodePoint& p, const DrawingOptions& o) {
    const double size = 3.0 * o.nodeRadius + 1.0;
    const double unit = size * 0.05;
    const double half = 0.045 * size;
    const std::string digits = std::to_string(p.label);
    std::vector<std::array<double, 4>> lines;
    double x = p.labelX;
    for (char d : digits) {
        for (const Stroke& s : glyph(d - '0'))
            for (std::size_t k = 1; k < s.points.size(); ++k)
                lines.push_back({x + s.points[k - 1].first * unit, p.labelY - s.points[k - 1].second * unit,
                                 x + s.points[k].first * unit, p.labelY - s.points[k].second * unit});
        x += 0.556 * size;
    }
    const double m = half + 1.0;
    canvas.paint(p.labelX - m, p.labelY - 0.7 * size - m, x + m, p.labelY + m, Rgb{0, 0, 0},
                 [&](double px, double py) {
                     double best = 1e300;
                     for (const auto& l : lines)
                         best = std::min(best, distanceToSegment(px, py, l[0], l[1], l[2], l[3]));
                     return best - half;
                 });
}

// Writes `data` to a new file; 0 or the error number after a message.
int writeFileBytes(ProgressReporter& reporter, const std::string& fileName, const std::string& data) {
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) {
        const int error = errno;
        reporter.showFileOpenError(fileName, error);
        return error != 0 ? error : EIO;
    }
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const int error = errno;
    if (std::fclose(f) != 0 || !written) {
        showError(reporter, kCaption, formatText("The file '%s' cannot be written.", fileName.c_str()));
        return error != 0 ? error : EIO;
    }
    return 0;
}

struct ViewBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The top is verticalSize - y1, because picture y grows upward. Example: box {10, 20, 110, 70}
// with verticalSize 200 gives x 10, y 130, width 100, height 50. Width and height are clamped to
// 1..2^30.
ViewBox viewBox(const std::vector<Segment>& segments, const PointList& points, const DrawingOptions& o) {
    const PictureBox b = picturebox(segments, points, o);
    // An empty drawing gives an inverted box; the screen pictures keep at least one point.
    const long long w = static_cast<long long>(b.x1) - b.x0, h = static_cast<long long>(b.y1) - b.y0;
    return {b.x0, o.verticalSize - b.y1, static_cast<int>(std::clamp(w, 1LL, 1LL << 30)),
            static_cast<int>(std::clamp(h, 1LL, 1LL << 30))};
}

}  // namespace

std::string svgpicture(const std::string& title, const std::vector<Segment>& segments,
                       const PointList& points, const DrawingOptions& o) {
    const ViewBox v = viewBox(segments, points, o);
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(v.width) +
           "\" height=\"" + std::to_string(v.height) + "\" viewBox=\"" + std::to_string(v.x) + " " +
           std::to_string(v.y) + " " + std::to_string(v.width) + " " + std::to_string(v.height) + "\">\n";
    out += "<title>" + xmlEscape(title) + "</title>\n";
    // PostScript's line width 0 is the thinnest line the device can draw: one pixel at any zoom.
    out += o.edgeThickness > 0
               ? "<g fill=\"none\" stroke-width=\"" + std::to_string(o.edgeThickness) + "\">\n"
               : std::string("<g fill=\"none\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\">\n");
    for (const Segment& s : segments) {
        // Each path starts at the segment's start point, as PostScript's current point.
        std::string d = "M" + num(s.startX) + " " + num(s.startY);
        if (s.radius == 0.0) {
            d += " L" + num(s.endX) + " " + num(s.endY);
        } else {
            const Arc a = arcOf(s);
            // A zero-sweep arc gets no path at all.
            if (a.sweep == 0.0) continue;
            const double sx = a.px(a.start), sy = a.py(a.start);
            // PostScript joins the current point to the arc's start with a line.
            if (std::hypot(sx - s.startX, sy - s.startY) > 1e-6) d += " L" + num(sx) + " " + num(sy);
            const std::string radius = num(a.r) + " " + num(a.r) + " 0 ";
            // The sweep flag follows dir in SVG's downward y.
            const char* sweepFlag = a.dir > 0 ? " 1 " : " 0 ";
            if (a.full()) {
                // SVG cannot draw a whole circle in one arc: two halves.
                const double mid = a.start + a.dir * 180.0;
                d += " A" + radius + "0" + sweepFlag + num(a.px(mid)) + " " + num(a.py(mid));
                d += " A" + radius + "0" + sweepFlag + num(sx) + " " + num(sy);
            } else {
                const double e = a.endAngle();
                // The large-arc flag is set when the sweep is over 180 degrees, since SVG cannot
                // otherwise tell the two possible arcs apart.
                d += " A" + radius + (a.sweep > 180.0 ? "1" : "0") + sweepFlag + num(a.px(e)) + " " +
                     num(a.py(e));
            }
        }
        out += "<path d=\"" + d + "\" stroke=\"" + svgColour(segmentColour(s, o)) + "\"/>\n";
    }
    out += "</g>\n";
    out += "<g fill=\"rgb(0,0,0)\">\n";
    for (const NodePoint& p : points) {
        // Points with a label of 0 or less get neither a disc nor a number.
        if (p.label <= 0) continue;
        out += "<circle cx=\"" + std::to_string(p.x) + "\" cy=\"" + std::to_string(p.y) + "\" r=\"" +
               std::to_string(o.nodeRadius) + "\"/>\n";
    }
    out += "</g>\n";
    if (o.describeNodes) {
        out += "<g font-family=\"Helvetica, Arial, sans-serif\" font-size=\"" +
               std::to_string(3 * o.nodeRadius + 1) + "\" fill=\"rgb(0,0,0)\">\n";
        for (const NodePoint& p : points) {
            if (p.label <= 0) continue;
            out += "<text x=\"" + std::to_string(p.labelX) + "\" y=\"" + std::to_string(p.labelY) + "\">" +
                   std::to_string(p.label) + "</text>\n";
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

int writesvg(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o) {
    // The file name serves as the picture's title.
    return writeFileBytes(reporter, fileName, svgpicture(fileName, segments, points, o));
}

RgbImage rasterpicture(const std::vector<Segment>& segments, const PointList& points,
                       const DrawingOptions& o) {
    const ViewBox v = viewBox(segments, points, o);
    // An oversized picture gives an empty image; writepng reports it.
    if (v.width > kMaxRasterSide || v.height > kMaxRasterSide) return {};
    Canvas canvas(v.width, v.height, v.x, v.y);
    for (const Segment& s : segments) paintSegment(canvas, s, o);
    const double r = o.nodeRadius;
    for (const NodePoint& p : points) {
        // A node radius of 0 or less draws no discs; the numbers are still drawn.
        if (p.label <= 0 || o.nodeRadius <= 0) continue;
        const double x = p.x, y = p.y;
        canvas.paint(x - r - 1, y - r - 1, x + r + 1, y + r + 1, Rgb{0, 0, 0},
                     [&](double px, double py) { return std::hypot(px - x, py - y) - r; });
    }
    if (o.describeNodes)
        for (const NodePoint& p : points)
            if (p.label > 0) paintLabel(canvas, p, o);
    return canvas.take();
}

bool pngavailable() {
#ifdef KALVIRA_HAVE_STB
    return true;
#else
    return false;
#endif
}

// Returns EFBIG for an oversized picture, EIO when encoding gives no bytes, ENOSYS without stb, or
// writeFileBytes's result.
int writepng(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o) {
#ifdef KALVIRA_HAVE_STB
    const RgbImage image = rasterpicture(segments, points, o);
    if (image.pixels.empty()) {
        showError(reporter, kCaption,
                  formatText("The picture '%s' is larger than %d pixels on a side and is not drawn.",
                             fileName.c_str(), kMaxRasterSide));
        return EFBIG;
    }
    std::string data;
    stbi_write_png_to_func(
        [](void* context, void* bytes, int size) {
            // The encoder calls this with each block of bytes, which collects the whole PNG in
            // memory before any file is opened.
            static_cast<std::string*>(context)->append(static_cast<const char*>(bytes),
                                                       static_cast<std::size_t>(size));
        },
        &data, image.width, image.height, 3, image.pixels.data(), image.width * 3);
    if (data.empty()) {
        showError(reporter, kCaption, formatText("The file '%s' cannot be written.", fileName.c_str()));
        return EIO;
    }
    return writeFileBytes(reporter, fileName, data);
#else
    (void)segments;
    (void)points;
    (void)o;
    showError(
        reporter, kCaption,
        formatText("PNG pictures are not available in this build ('%s' is not drawn); install libstb-dev "
                   "and build again.",
                   fileName.c_str()));
    return ENOSYS;
#endif
}

}  // namespace kalvira
