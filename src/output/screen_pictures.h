#pragma once
// Pictures for screens: the same laid-out graph as the EPS picture, drawn as SVG and as PNG.
// Both show exactly the EPS bounding box (picturebox) with the same coordinates (one pixel per
// point), colours, stroke width, node discs and node numbers. Colours follow what the EPS shows:
// its colour values are written unscaled, so PostScript takes every non-zero channel as full
// intensity, and so do these pictures.
#include <string>
#include <vector>

#include "core/progress_reporter.h"
#include "output/eps.h"
#include "output/graph_layout.h"

namespace kalvira {

// The SVG text of one picture. The view box is the EPS bounding box in layout coordinates (y
// downward): x0, V - y1, x1 - x0, y1 - y0. `title` becomes the <title> element.
std::string svgpicture(const std::string& title, const std::vector<Segment>& segments,
                       const PointList& points, const DrawingOptions& o);

// Writes svgpicture to a file. Returns 0, or the error number after a message (the file-open error
// box when it cannot be created, "cannot be written" when writing fails).
int writesvg(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o);

// An 8-bit RGB image, rows from the top, three bytes per pixel.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Rasterises the picture on a white background with anti-aliased strokes (coverage from the
// distance to each stroke, butt ends like PostScript's default), filled discs and node numbers in
// a small stroke font of Helvetica's proportions. Pixel (i, j) covers the square from
// (x0 + i, V - y1 + j) in layout coordinates. Pictures larger than kMaxRasterSide on a side are
// refused (empty image).
constexpr int kMaxRasterSide = 16384;
RgbImage rasterpicture(const std::vector<Segment>& segments, const PointList& points,
                       const DrawingOptions& o);

// Writes rasterpicture as a PNG file. Returns 0, or the error number after a message.
int writepng(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o);

// True when this build can write PNG pictures.
bool pngavailable();

}  // namespace kalvira
