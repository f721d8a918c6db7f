#pragma once
// The Encapsulated PostScript picture of one laid-out graph, and the box around what it draws.
#include <string>
#include <vector>

#include "core/progress_reporter.h"
#include "output/graph_layout.h"

namespace kalvira {

struct DrawingBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Smallest and largest x and y of what the picture draws, in picture coordinates (y upward):
// strokes widened by half the line width, node discs, and with describeNodes the estimated label
// boxes. Arcs cover every extreme point of their circle that they pass.
DrawingBounds drawingbounds(const std::vector<Segment>& segments, const PointList& points, int horizontalSize,
                            int verticalSize, int nodeRadius, bool describeNodes, int edgeThickness);

// The %%BoundingBox of a picture in whole points (picture coordinates, y upward): 0 0 H V with the
// border option, else the drawn box rounded outward. The SVG and PNG pictures show this same box.
struct PictureBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
PictureBox picturebox(const std::vector<Segment>& segments, const PointList& points, const DrawingOptions& o);

// Writes one picture: header (bounding box 0 0 H V with the border option, else the drawn box),
// the strokes in order, the node discs and, with describeNodes, the node numbers. Returns 0, or
// the error number after the file-open error box when the file cannot be created (or written).
int writeeps(ProgressReporter& reporter, const std::string& fileName, const std::vector<Segment>& segments,
             const PointList& points, const DrawingOptions& o);

}  // namespace kalvira
