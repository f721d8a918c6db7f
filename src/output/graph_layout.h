#pragma once
// The layout of one graph picture: nodes on two concentric ellipses around the picture's centre,
// edges as straight strokes, fanned arcs between the same two nodes, loops hanging away from the
// centre, and two-coloured halves for edges whose ends have different colours. An edge of three
// nodes is first replaced by a star of spokes from an invisible centre node.
//
// Layout coordinates are integers with x to the right and y downward, (0, 0) the top left corner
// of the horizontalSize x verticalSize picture.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/additional_options.h"
#include "core/progress_reporter.h"

namespace kalvira {

// Drawing colour of each slot colour: 0 white, 1 coordinate, 2 contravariant, 3 covariant.
struct EdgeColours {
    Rgb entry[4];
};

// The settings of the pictures, taken from AdditionalOptions (whose defaults are theirs).
struct DrawingOptions {
    int horizontalSize = AdditionalOptions{}.horizontalSize;
    int verticalSize = AdditionalOptions{}.verticalSize;
    int nodeRadius = AdditionalOptions{}.nodeRadius;
    int edgeDistance = AdditionalOptions{}.edgeDistance;
    int edgeThickness = AdditionalOptions{}.edgeThickness;
    bool includeBorder = AdditionalOptions{}.includeBorder;
    bool describeNodes = AdditionalOptions{}.describeNodes;
    EdgeColours edgeColours;
    int pictureFormats =
        AdditionalOptions{}.pictureFormats;  // which of EPS, SVG and PNG "Draw graphs" writes
};

DrawingOptions drawingOptions(const AdditionalOptions& o);

// The edges of one graph: node[s][e] and colour[s][e] for slot s of edge e. Two slots are drawn;
// a third slot (affine graphs with a 3D side) is removed by splittriples first.
struct EdgeRows {
    int edges = 0;
    std::vector<int> node[3];
    std::vector<int> colour[3];
    void resize(int e, int slots = 2);
};

// Replaces every edge of three nodes by one spoke per node from a new centre node (0, or -1 and
// lower when a free edge keeps node 0), in place. addedColumns and centres receive the number of
// columns added and of centres made. Returns 0, or -1 when memory runs out (rows unchanged).
int splittriples(EdgeRows& rows, int& addedColumns, int& centres);

// Node positions: for every node index (node number minus the smallest node number) its place, the
// place of its label and its label number (the node number; 0 or less: not drawn).
struct NodePoint {
    int x = 0, y = 0, labelX = 0, labelY = 0, label = 0;
};
using PointList = std::vector<NodePoint>;

// One stroke: a straight one from (startX, startY) to (endX, endY), or an arc around (endX, endY)
// from angle `first` to angle `second` (degrees, layout coordinates) with a signed radius
// (positive: arc, negative: arcn in the picture).
struct Segment {
    double startX = 0, startY = 0;
    double endX = 0, endY = 0;  // end point, or centre of an arc
    double first = 0, second = 0;
    double radius = 0;  // 0 for a straight stroke
    double colour = 0;
};

// The edges between every two node indices a <= b, with the colours at the a end and the b end in
// input order. Only pairs with edges are kept; the map's order is the order of the index pairs.
struct PairTable {
    int nmin = 0, nmax = 0;
    int multiplicity = 0;  // largest number of edges between two nodes
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> records;
    int nodeCount() const { return nmax - nmin + 1; }
};

// Builds the table of the first two rows. Returns 0, or -1 when memory runs out or there are no edges.
int makepairtable(const EdgeRows& rows, PairTable& table);

// The number of node indices 0 .. T-1 that the first T values of the permutation (1-based) do not
// name; values outside 1 .. T are ignored.
int missingnodes(const std::vector<int>& permutation, int nodeCount);

// Places the T nodes (index + nmin is the node number); the first `inner` of the placement order go
// on the inner ellipse. With a permutation p (already checked to name every index), the node placed
// k-th is index p[k] - 1.
PointList placenodes(int nodeCount, int nmin, int innerCount, const std::vector<int>* permutation,
                     const DrawingOptions& o);

// Appends the strokes of the edges between two node positions a and b (the same position for
// loops). colours holds, per edge, the colour at a and the colour at b.
void pairsegments(int xa, int ya, int xb, int yb, const std::vector<std::pair<int, int>>& colours,
                  const DrawingOptions& o, std::vector<Segment>& segments);

// The layout of one graph without writing it: nodes and strokes. Returns 0, or -1 after a failure
// (a message was shown for a faulty permutation or missing memory for the point list).
int layoutgraph(ProgressReporter& reporter, int graphNumber, const EdgeRows& rows, int innerCount,
                const std::vector<int>* permutation, const DrawingOptions& o, PointList& points,
                std::vector<Segment>& segments);

// The picture name: folder + "graph" + suffix + number + ".eps" (or the given extension).
std::string pictureName(const std::string& folder, const std::string& suffix, int graphNumber,
                        const char* extension = ".eps");

// Lays out graph number g and writes its pictures, one per format of o.pictureFormats (all from the
// same layout). Returns 0, or -1 when the graph gets no picture or one of them cannot be written.
int OneGraph(ProgressReporter& reporter, int graphNumber, const EdgeRows& rows, int innerCount,
             const std::vector<int>* permutation, const DrawingOptions& o, const std::string& folder,
             const std::string& suffix);

}  // namespace kalvira
