/*
 * Turns one graph's edge rows into node positions and strokes, then writes its pictures. OneGraph
 * calls layoutgraph, which builds a PairTable from rows 0 and 1 with makepairtable, checks an
 * optional permutation, places the nodes with placenodes and appends the strokes of each node pair
 * with pairsegments. Because makepairtable reads only two rows, a third slot has to be removed by
 * splittriples beforehand. The one layout is then handed unchanged to each selected writer, so the
 * EPS, SVG and PNG pictures of a graph show the same drawing.
 */
#include "output/graph_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "output/eps.h"
#include "output/screen_pictures.h"

namespace kalvira {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Caption of the error boxes that layoutgraph shows.
constexpr const char* kCaption = "Error in OneGraph";

// floor(v + 0.5), kept within the int range.
int nearest(double v) {
    const double r = std::floor(v + 0.5);
    // A NaN also fails this comparison and so becomes INT_MIN; for example nearest(-2.5) is
    // floor(-2.0) = -2.
    if (!(r > INT_MIN)) return INT_MIN;
    if (r > INT_MAX) return INT_MAX;
    return static_cast<int>(r);
}

double degrees(double radians) { return radians * 180.0 / kPi; }

}  // namespace

void EdgeRows::resize(int e, int slots) {
    edges = e;
    for (int s = 0; s < 3; ++s) {
        // Slots at or beyond `slots` are emptied, and splittriples tests node[2].size() to tell
        // whether a third slot exists.
        node[s].assign(s < slots ? static_cast<std::size_t>(e) : 0, 0);
        colour[s].assign(s < slots ? static_cast<std::size_t>(e) : 0, 0);
    }
}

DrawingOptions drawingOptions(const AdditionalOptions& o) {
    DrawingOptions d;
    d.horizontalSize = o.horizontalSize;
    d.verticalSize = o.verticalSize;
    d.nodeRadius = o.nodeRadius;
    d.edgeDistance = o.edgeDistance;
    d.edgeThickness = o.edgeThickness;
    d.includeBorder = o.includeBorder;
    d.describeNodes = o.describeNodes;
    // Slot colour 0 is white whatever the options say.
    d.edgeColours.entry[0] = Rgb{255, 255, 255};
    d.edgeColours.entry[1] = o.coordinateColor;
    d.edgeColours.entry[2] = o.contravariantColor;
    d.edgeColours.entry[3] = o.covariantColor;
    d.pictureFormats = o.pictureFormats;
    return d;
}

int splittriples(EdgeRows& rows, int& addedColumns, int& centres) {
    const int e = rows.edges;
    addedColumns = 0;
    centres = 0;
    bool freeEdge = false;
    std::vector<int> used;
    try {
        used.assign(static_cast<std::size_t>(e), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The third slot counts only when it holds e entries; rows resized with the default two slots
    // leave it empty.
    const bool third = rows.node[2].size() >= static_cast<std::size_t>(e);
    const int slots = third ? 3 : 2;
    for (int i = 0; i < e; ++i) {
        for (int s = 0; s < slots; ++s)
            if (rows.node[s][i] > 0) ++used[i];
        // A column naming more than two nodes becomes one spoke per node; it adds used - 1 columns
        // because its own column is replaced. Example: e = 2, columns {3,5,7} and {1,2}: used 3
        // and 2, addedColumns 2, centres 1, giving the four columns (0,3), (0,5), (0,7), (1,2).
        if (used[i] > 2) {
            addedColumns += used[i] - 1;
            ++centres;
        }
        // A free edge has a single positive node; its other end stays 0, so node 0 is taken and
        // centres must start at -1.
        if (used[i] == 1) freeEdge = true;
    }
    // Without a triple the rows are left exactly as they came.
    if (addedColumns == 0) return 0;

    EdgeRows split;
    try {
        split.resize(e + addedColumns);
    } catch (const std::bad_alloc&) {
        addedColumns = centres = 0;
        return -1;
    }
    int centre = freeEdge ? -1 : 0;
    int column = 0;
    for (int i = 0; i < e; ++i) {
        if (used[i] > 2) {
            for (int s = 0; s < slots; ++s) {
                // Non-positive slots give no spoke; both ends of a spoke take that node's colour,
                // so the spoke is drawn in one colour.
                if (rows.node[s][i] <= 0) continue;
                split.node[0][column] = centre;
                split.node[1][column] = rows.node[s][i];
                split.colour[0][column] = rows.colour[s][i];
                split.colour[1][column] = rows.colour[s][i];
                ++column;
            }
            --centre;
        } else {
            // Columns of at most two nodes are packed into rows 0 and 1 in slot order; an end that
            // is not filled keeps the 0 from resize.
            int row = 0;
            for (int s = 0; s < slots; ++s) {
                if (rows.node[s][i] <= 0) continue;
                split.node[row][column] = rows.node[s][i];
                split.colour[row][column] = rows.colour[s][i];
                ++row;
            }
            ++column;
        }
    }
    // Rows are replaced only after split is complete, so a bad_alloc above leaves the caller's
    // rows untouched.
    rows = std::move(split);
    return 0;
}

int makepairtable(const EdgeRows& rows, PairTable& table) {
    const int e = rows.edges;
    if (e < 1) return -1;
    table = PairTable{};
    // Seeded with a real node so that min and max never start from an arbitrary value.
    table.nmin = table.nmax = rows.node[0][0];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < e; ++i) {
            table.nmin = std::min(table.nmin, rows.node[s][i]);
            table.nmax = std::max(table.nmax, rows.node[s][i]);
        }
    try {
        for (int i = 0; i < e; ++i) {
            // Indices are relative to nmin, so nodeCount spans every number from nmin to nmax,
            // including numbers that no edge uses.
            const int ia = rows.node[0][i] - table.nmin, ib = rows.node[1][i] - table.nmin;
            const int ca = rows.colour[0][i], cb = rows.colour[1][i];
            // The key puts the smaller index first, and the colours are swapped to match. Example:
            // nmin 3, edge 5 to 3 with colours 1 and 2 gives key (0,2) and colours (2,1).
            auto& record = ia <= ib ? table.records[{ia, ib}] : table.records[{ib, ia}];
            record.push_back(ia <= ib ? std::make_pair(ca, cb) : std::make_pair(cb, ca));
            table.multiplicity = std::max(table.multiplicity, static_cast<int>(record.size()));
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int missingnodes(const std::vector<int>& permutation, int nodeCount) {
    std::vector<char> marked(static_cast<std::size_t>(nodeCount), 0);
    const std::size_t used = std::min(permutation.size(), static_cast<std::size_t>(nodeCount));
    // Only the first nodeCount values count. Duplicates leave another index unmarked: {2,2,3} with
    // T = 3 reports 1 missing.
    for (std::size_t k = 0; k < used; ++k) {
        const int v = permutation[k];
        if (v >= 1 && v <= nodeCount) marked[static_cast<std::size_t>(v - 1)] = 1;
    }
    return static_cast<int>(std::count(marked.begin(), marked.end(), 0));
}

PointList placenodes(int nodeCount, int nmin, int innerCount, const std::vector<int>* permutation,
                     const DrawingOptions& o) {
    const int h = o.horizontalSize, v = o.verticalSize, r = o.nodeRadius;
    const int cx = h / 2, cy = v / 2;
    // A lone node always goes to the centre, whatever innerCount is.
    int inner = nodeCount == 1 ? 1 : innerCount;
    inner = std::max(0, std::min(inner, nodeCount));
    PointList points(static_cast<std::size_t>(nodeCount));
    for (int k = 0; k < nodeCount; ++k) {
        // The k-th placed node is index p[k] - 1; without a permutation the placement order is the
        // index order.
        const int index = permutation ? (*permutation)[static_cast<std::size_t>(k)] - 1 : k;
        if (index < 0 || index >= nodeCount) continue;  // callers check the permutation first
        NodePoint& p = points[static_cast<std::size_t>(index)];
        p.label = index + nmin;
        // A single inner node sits at the centre, with its label 2r to the right and 2r below.
        if (k < inner && inner == 1) {
            p.x = cx;
            p.y = cy;
            p.labelX = nearest(static_cast<double>(cx) + 2.0 * r);
            p.labelY = nearest(static_cast<double>(cy) + 2.0 * r);
            continue;
        }
        double theta, q;
        if (k < inner) {
            // Auxiliary centres sit on a smaller ellipse, turned a little against the drawn nodes.
            const bool auxiliary = p.label <= 0;
            q = auxiliary ? 9.0 : 6.0;
            const double e = auxiliary ? (2.0 * kPi / 5.0) / inner : 0.0;
            // Inner angles are (2k+1)π/inner + π/2. With inner = 2 this gives π and 2π, left and
            // right of the centre. Nodes use an ellipse of h/6 by v/6; auxiliary centres (label 0
            // or less) use h/9 and are turned by an extra 2π/5/inner.
            theta = (2.0 * k + 1.0) * kPi / inner + kPi / 2.0 + e;
        } else {
            const int j = k - inner;
            q = 3.0;
            // Outer nodes lie on the h/3 by v/3 ellipse. This branch runs only when nodeCount
            // exceeds inner, so the divisor is never zero.
            theta = (2.0 * j + 1.0) * kPi / (nodeCount - inner) + kPi / 2.0;
        }
        const double rx = h / q, ry = v / q;
        p.x = nearest(std::cos(theta) * rx + cx);
        p.y = nearest(std::sin(theta) * ry + cy);
        // The label lies 4r further out along the node's ray, shifted by -r in x and +r in y.
        p.labelX = nearest(std::cos(theta) * (rx + 4.0 * r) + cx - r);
        p.labelY = nearest(std::sin(theta) * (ry + 4.0 * r) + cy + r);
    }
    return points;
}

void pairsegments(int xa, int ya, int xb, int yb, const std::vector<std::pair<int, int>>& colours,
                  const DrawingOptions& o, std::vector<Segment>& segments) {
    const double d = o.edgeDistance;
    const int cx = o.horizontalSize / 2, cy = o.verticalSize / 2;
    const double dx = static_cast<double>(xb) - xa, dy = static_cast<double>(yb) - ya;
    const double h = std::sqrt(dx * dx + dy * dy);
    const int k = static_cast<int>(colours.size());
    for (int n = 0; n < k; ++n) {
        const int ca = colours[static_cast<std::size_t>(n)].first;
        const int cb = colours[static_cast<std::size_t>(n)].second;
        // Offsets are spread symmetrically about the chord in steps of edgeDistance. For k = 3 and
        // d = 10, b is -10, 0, 10; for k = 2 it is -5 and 5, so no straight stroke is made.
        const double b = (n - (k - 1) / 2.0) * d;
        if (b == 0.0 && h > 0.0) {
            if (ca == cb) {
                // A straight edge whose two ends have different colours is split at the chord's
                // midpoint.
                segments.push_back({double(xa), double(ya), double(xb), double(yb), 0, 0, 0, double(ca)});
            } else {
                const double mx = (static_cast<double>(xa) + xb) / 2.0,
                             my = (static_cast<double>(ya) + yb) / 2.0;
                segments.push_back({double(xa), double(ya), mx, my, 0, 0, 0, double(ca)});
                segments.push_back({mx, my, double(xb), double(yb), 0, 0, 0, double(cb)});
            }
            continue;
        }
        double kx, ky, first, second, radius;
        if (h == 0.0) {
            // A loop: a circle through the node whose centre lies straight away from the picture's centre.
            const double r = (n + 1) * d;
            double ux = static_cast<double>(cx) - xa, uy = static_cast<double>(cy) - ya;
            double l = std::sqrt(ux * ux + uy * uy);
            if (l == 0.0) {
                // A node at the picture's centre has no direction away from it, so the direction
                // toward the top edge is used and the loop hangs below.
                uy = -static_cast<double>(ya);
                l = std::sqrt(static_cast<double>(ya) * ya + ux * ux);
            }
            if (l == 0.0) {  // node at the top edge's midpoint and the centre alike: hang it below
                uy = -1.0;
                l = 1.0;
            }
            kx = xa - ux * r / l;
            ky = ya - uy * r / l;
            const double phi = degrees(std::atan2(ya - ky, xa - kx));
            // From phi + 360 down to phi is one full turn, which starts and ends at the node.
            first = phi + 360.0;
            second = phi;
            radius = r;
        } else {
            // An arc through both nodes whose middle lies |b| from the chord's midpoint.
            const double s = h / (2.0 * b) - 2.0 * b / h;
            kx = (static_cast<double>(xa) + xb) / 2.0 + dy * s / 4.0;
            ky = (static_cast<double>(ya) + yb) / 2.0 - dx * s / 4.0;
            const double r = std::fabs((2.0 * b / h + h / (2.0 * b)) * h / 4.0);
            first = degrees(std::atan2(ya - ky, xa - kx));
            second = degrees(std::atan2(yb - ky, xb - kx));
            // The sign of b picks the direction of turn. Positive b sweeps toward smaller angles
            // and keeps the radius positive; negative b sweeps upward and stores a negative
            // radius.
            if (b > 0) {
                while (second > first) second -= 360.0;
                radius = r;
            } else {
                while (second < first) second += 360.0;
                radius = -r;
            }
        }
        if (ca == cb) {
            segments.push_back({double(xa), double(ya), kx, ky, first, second, radius, double(ca)});
        } else {
            const double middle = (first + second) / 2.0;
            // Each colour half runs from its own node to the angular middle. The second half
            // therefore sweeps backward and needs the opposite radius sign.
            segments.push_back({double(xa), double(ya), kx, ky, first, middle, radius, double(ca)});
            segments.push_back({double(xb), double(yb), kx, ky, second, middle, -radius, double(cb)});
        }
    }
}

int layoutgraph(ProgressReporter& reporter, int graphNumber, const EdgeRows& rows, int innerCount,
                const std::vector<int>* permutation, const DrawingOptions& o, PointList& points,
                std::vector<Segment>& segments) {
    segments.clear();
    try {
        // Two segments per edge cover edges that are split into two colour halves.
        segments.reserve(2 * static_cast<std::size_t>(std::max(rows.edges, 0)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    PairTable table;
    // A graph without edges fails here with no message shown.
    if (makepairtable(rows, table) != 0) return -1;
    const int t = table.nodeCount();
    if (permutation) {
        // Placement reads one value per node: a shorter permutation is refused before it is read.
        if (permutation->size() < static_cast<std::size_t>(t)) {
            char text[128];
            std::snprintf(text, sizeof text, "The permutation of the graph %d has too few nodes!",
                          graphNumber);
            showError(reporter, kCaption, text);
            return -1;
        }
        const int missing = missingnodes(*permutation, t);
        if (missing != 0) {
            char text[128];
            std::snprintf(text, sizeof text, "In permutation of the graph number %d is %d missing %s!",
                          graphNumber, missing, missing == 1 ? "node" : "nodes");
            showError(reporter, kCaption, text);
            return -1;
        }
    }
    try {
        points = placenodes(t, table.nmin, innerCount, permutation, o);
    } catch (const std::bad_alloc&) {
        showError(reporter, kCaption, "Cannot allocate memory for pointlist");
        return -1;
    }
    // Map order emits the strokes grouped by node pair, in ascending index pairs; a is always the
    // smaller index, which matches the colour order in the record.
    for (const auto& [pair, colours] : table.records) {
        const NodePoint& a = points[static_cast<std::size_t>(pair.first)];
        const NodePoint& b = points[static_cast<std::size_t>(pair.second)];
        pairsegments(a.x, a.y, b.x, b.y, colours, o, segments);
    }
    return 0;
}

std::string pictureName(const std::string& folder, const std::string& suffix, int graphNumber,
                        const char* extension) {
    // For example "out/", "_all" and 12 give "out/graph_all12.eps".
    return folder + "graph" + suffix + std::to_string(graphNumber) + extension;
}

int OneGraph(ProgressReporter& reporter, int graphNumber, const EdgeRows& rows, int innerCount,
             const std::vector<int>* permutation, const DrawingOptions& o, const std::string& folder,
             const std::string& suffix) {
    PointList points;
    std::vector<Segment> segments;
    if (layoutgraph(reporter, graphNumber, rows, innerCount, permutation, o, points, segments) != 0)
        return -1;
    // Each selected format is still tried after an earlier one has failed; any single failure
    // makes the result -1.
    int result = 0;
    if ((o.pictureFormats & PictureEps) &&
        writeeps(reporter, pictureName(folder, suffix, graphNumber), segments, points, o) != 0)
        result = -1;
    if ((o.pictureFormats & PictureSvg) &&
        writesvg(reporter, pictureName(folder, suffix, graphNumber, ".svg"), segments, points, o) != 0)
        result = -1;
    if ((o.pictureFormats & PicturePng) &&
        writepng(reporter, pictureName(folder, suffix, graphNumber, ".png"), segments, points, o) != 0)
        result = -1;
    return result;
}

}  // namespace kalvira
