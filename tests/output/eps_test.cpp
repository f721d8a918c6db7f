// The EPS picture: header, colours, strokes, nodes, labels and bounding boxes.
#include "output/eps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// DrawingOptions derived from default AdditionalOptions, shared by most tests.
DrawingOptions defaults() { return drawingOptions(AdditionalOptions{}); }

// One edge from node 1 to node 2. Row 0 holds the first end and row 1 the second, each with its
// own colour code: 1 is black, 2 magenta, 3 green, and 0 a white free end, per the cases below.
EdgeRows oneEdge(int colourA, int colourB) {
    EdgeRows rows;
    rows.resize(1);
    rows.node[0][0] = 1;
    rows.node[1][0] = 2;
    rows.colour[0][0] = colourA;
    rows.colour[1][0] = colourB;
    return rows;
}

// Lays out and writes a graph; returns the picture with its creation-date line checked and removed.
std::string picture(const EdgeRows& rows, const DrawingOptions& o, const TempDir& dir, int graph = 1) {
    RecordingReporter reporter;
    // The folder needs its trailing slash; with graph 1 and suffix "_all" the file is
    // graph_all1.eps.
    EXPECT_EQ(OneGraph(reporter, graph, rows, 0, nullptr, o, dir.str() + "/", "_all"), 0);
    EXPECT_TRUE(reporter.messages.empty());
    std::string eps = readFile(dir / ("graph_all" + std::to_string(graph) + ".eps"));
    // The date and time are separated by two spaces. Removing this line makes the rest of the
    // picture comparable byte for byte.
    const std::regex date("%%CreationDate: \\d\\d/\\d\\d/\\d\\d  \\d\\d:\\d\\d:\\d\\d\n");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(eps, m, date)) << eps;
    // Erases only when the line matched, so a missing date fails once instead of corrupting the
    // text.
    if (!m.empty()) eps.erase(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)));
    return eps;
}

// The exact text expected before the first drawing command; the title is the picture's full path.
std::string header(const std::string& title, const std::string& box) {
    return "%!PS-Adobe-2.0 EPSF-1.2\n%%Creator: QUIBE\n%%Title: " + title +
           "\n%%DocumentProcessColors: Cyan Magenta Yellow Black\n%%Pages : 1\n%%BoundingBox: " + box +
           "\n%%EndComments\n\ngsave\n\n";
}

// Both nodes sit at y 128, at x 43 and 213, as black filled discs of radius 5.
const char* kTwoNodes =
    "0 0 0 setrgbcolor\n\n"
    "43 128 moveto\n43 128 5 0 360 arc\nfill\n\n"
    "213 128 moveto\n213 128 5 0 360 arc\nfill\n\n";

TEST(WriteEps, WholePictureWithDefaults) {
    TempDir dir;
    const std::string eps = picture(oneEdge(1, 1), defaults(), dir);
    EXPECT_EQ(eps, header(dir / "graph_all1.eps", "0 0 256 256") +
                       "1 setlinewidth\n\n"
                       "0 0 0 setrgbcolor\n43 128 moveto\n213 128 lineto\nstroke\n\n" +
                       kTwoNodes + "grestore\n\n%%EOF\n");
}

TEST(WriteEps, DefaultColoursAndTwoColouredEdges) {
    struct Case {
        const char* name;
        int a, b;
        const char* strokes;
    };
    // When the two ends differ, the edge is split at its midpoint x 128 and each half is stroked
    // in its end's colour.
    const Case cases[] = {
        {"contravariant edge", 2, 2, "255 0 255 setrgbcolor\n43 128 moveto\n213 128 lineto\nstroke\n\n"},
        {"covariant edge", 3, 3, "0 255 0 setrgbcolor\n43 128 moveto\n213 128 lineto\nstroke\n\n"},
        {"coordinate and contravariant halves", 1, 2,
         "0 0 0 setrgbcolor\n43 128 moveto\n128 128 lineto\nstroke\n\n"
         "255 0 255 setrgbcolor\n128 128 moveto\n213 128 lineto\nstroke\n\n"},
        {"free end drawn in white", 1, 0,
         "0 0 0 setrgbcolor\n43 128 moveto\n128 128 lineto\nstroke\n\n"
         "255 255 255 setrgbcolor\n128 128 moveto\n213 128 lineto\nstroke\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string eps = picture(oneEdge(c.a, c.b), defaults(), dir);
        // The strokes must come right after the line width and before the black node colour, so
        // their order is checked too.
        EXPECT_NE(eps.find(std::string("1 setlinewidth\n\n") + c.strokes + "0 0 0 setrgbcolor\n\n"),
                  std::string::npos)
            << eps;
    }
}

TEST(WriteEps, OptionsChangeColoursThicknessAndLabels) {
    TempDir dir;
    DrawingOptions o = defaults();
    o.edgeThickness = 3;
    o.describeNodes = 1;
    // Entry 1 is the colour code given to both ends by oneEdge(1, 1), so the whole edge takes this
    // colour.
    o.edgeColours.entry[1] = Rgb{10, 20, 30};
    const std::string eps = picture(oneEdge(1, 1), o, dir);
    // With labels, node 1's number is placed left of its disc at 18 123 and node 2's right of it
    // at 228 123, both in 16-point Helvetica.
    EXPECT_EQ(eps, header(dir / "graph_all1.eps", "0 0 256 256") +
                       "3 setlinewidth\n\n"
                       "10 20 30 setrgbcolor\n43 128 moveto\n213 128 lineto\nstroke\n\n" +
                       kTwoNodes +
                       "/Helvetica findfont\n16 scalefont setfont\n\n"
                       "18 123 moveto\n(1) show\n\n"
                       "228 123 moveto\n(2) show\n\n"
                       "grestore\n\n%%EOF\n");
}

TEST(WriteEps, ArcsAndLoops) {
    TempDir dir;
    EdgeRows rows;
    rows.resize(2);
    rows.node[0] = {1, 1};
    rows.node[1] = {1, 1};
    rows.colour[0] = {1, 1};
    rows.colour[1] = {1, 1};
    // Two loops of the only node: circles of radius 8 and 16 below it (picture y is upward).
    const std::string eps = picture(rows, defaults(), dir);
    // Each loop's centre is 128 minus its radius, so each circle touches the node from below.
    EXPECT_NE(eps.find("0 0 0 setrgbcolor\n128 128 moveto\n128 120 8 -270 90 arc\nstroke\n\n"
                       "0 0 0 setrgbcolor\n128 128 moveto\n128 112 16 -270 90 arc\nstroke\n\n"),
              std::string::npos)
        << eps;
    TempDir dir2;
    EdgeRows two = oneEdge(1, 1);
    // Resizing to two rows and overwriting both gives two parallel edges between nodes 1 and 2;
    // one is drawn with arcn and the other with arc.
    two.resize(2);
    two.node[0] = {1, 1};
    two.node[1] = {2, 2};
    two.colour[0] = {1, 1};
    two.colour[1] = {1, 1};
    const std::string arcs = picture(two, defaults(), dir2);
    EXPECT_NE(arcs.find(" arcn\n"), std::string::npos);
    EXPECT_NE(arcs.find(" arc\nstroke"), std::string::npos);
}

TEST(WriteEps, PictureNameAndTitle) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "x");
    RecordingReporter reporter;
    const std::string folder = dir.str() + "/x/";
    ASSERT_EQ(OneGraph(reporter, 12, oneEdge(1, 1), 0, nullptr, defaults(), folder, "_irred"), 0);
    // The picture name is folder, "graph", the suffix without its underscore prefix change, and
    // the graph number.
    EXPECT_EQ(pictureName(folder, "_irred", 12), folder + "graph_irred12.eps");
    const std::string eps = readFile(folder + "graph_irred12.eps");
    EXPECT_NE(eps.find("%%Title: " + folder + "graph_irred12.eps\n"), std::string::npos);
}

TEST(WriteEps, FileThatCannotBeCreated) {
    RecordingReporter reporter;
    PointList points(1);
    // With no segments, one point and a missing folder, writeeps returns nonzero and reports a
    // message that includes the system's error text.
    const int error = writeeps(reporter, "/no/such/folder/graph_all1.eps", {}, points, defaults());
    EXPECT_NE(error, 0);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, "Open file error");
    EXPECT_EQ(reporter.messages[0].text,
              "File'/no/such/folder/graph_all1.eps' cannot be open: No such file or directory.");
}

TEST(DrawingBounds, BordersAndDrawnBoxes) {
    TempDir dir;
    DrawingOptions o = defaults();
    o.includeBorder = 0;
    // Nodes at x 43 and 213 with radius 5; the stroke adds half a point around its ends.
    EXPECT_NE(picture(oneEdge(1, 1), o, dir).find("%%BoundingBox: 38 123 218 133\n"), std::string::npos);
    TempDir sized;
    DrawingOptions b = defaults();
    b.horizontalSize = 300;
    b.verticalSize = 200;
    // With the border kept, the box is simply the picture size.
    EXPECT_NE(picture(oneEdge(1, 1), b, sized).find("%%BoundingBox: 0 0 300 200\n"), std::string::npos);
}

TEST(DrawingBounds, SingleNodeWithoutStrokes) {
    PointList points(1);
    points[0] = {128, 128, 138, 138, 1};
    // A single drawn node of radius 5 at 128, 128 gives a box of 128 ± 5 on both axes.
    const DrawingBounds b = drawingbounds({}, points, 256, 256, 5, 0, 1);
    EXPECT_EQ(b.x0, 123);
    EXPECT_EQ(b.y0, 123);
    EXPECT_EQ(b.x1, 133);
    EXPECT_EQ(b.y1, 133);
    // Undrawn nodes (label 0 or less) add nothing: the box stays inverted.
    points[0].label = 0;
    const DrawingBounds none = drawingbounds({}, points, 256, 256, 5, 0, 1);
    EXPECT_GT(none.x0, none.x1);
}

TEST(DrawingBounds, LabelBoxes) {
    PointList points(1);
    points[0] = {128, 128, 138, 138, 12};  // two digits
    const DrawingBounds b = drawingbounds({}, points, 256, 256, 5, 1, 2);
    // Two digits widen the box to 138 + 0.54 × 16 × 2 = 155.28.
    EXPECT_DOUBLE_EQ(b.x1, 138 + 0.54 * 16 * 2);
    EXPECT_DOUBLE_EQ(b.y1, 133);  // the disc reaches higher than the label (118 + 0.7 * 16)
    // The label's lower edge, 118 less half a point, gives y0 = 117.5.
    EXPECT_DOUBLE_EQ(b.y0, 118 - 0.5);
}

TEST(DrawingBounds, ArcsCoverTheExtremePointsTheyPass) {
    // Centre (100, 100) in layout coordinates, picture centre (100, 156), radius 10, h = 0.5.
    struct Case {
        const char* name;
        double first, second, radius;
        double x0, y0, x1, y1;
    };
    const Case cases[] = {
        // From 170 degrees round to 530 (picture angles): passes 180, 270, 360 and 450 (the top).
        {"full circle passing 450", -170, -170 - 360, 10, 89.5, 145.5, 110.5, 166.5},
        // The mirror for arcn: from -170 down to -530 passes -180, -270, -360 and -450 (the bottom).
        {"arcn passing -450", 170, 170 + 360, -10, 89.5, 145.5, 110.5, 166.5},
        // The same circle given with three whole turns added to both angles.
        {"whole turns added", -170 + 1080, -170 - 360 + 1080, 10, 89.5, 145.5, 110.5, 166.5},
        // A quarter from 0 to 90: only the two ends.
        {"quarter", 0, -90, 10, 99.5, 155.5, 110.5, 166.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segment s;
        const double pi = std::acos(-1.0);
        // The start point lies on the circle of radius 10 around (100, 100) at the negated first
        // angle; the end is the centre itself.
        s.startX = 100 + 10 * std::cos(-c.first * pi / 180);
        s.startY = 100 - 10 * std::sin(-c.first * pi / 180);
        s.endX = 100;
        s.endY = 100;
        s.first = c.first;
        s.second = c.second;
        s.radius = c.radius;
        // The circle spans 90 to 110 on both axes; with y flipped to 256 - 100 = 156, the
        // half-point margin gives 89.5 to 110.5 and 145.5 to 166.5. The quarter case covers only
        // 99.5 to 110.5 and 155.5 to 166.5.
        const DrawingBounds b = drawingbounds({s}, {}, 256, 256, 5, 0, 1);
        EXPECT_NEAR(b.x0, c.x0, 1e-9);
        EXPECT_NEAR(b.y0, c.y0, 1e-9);
        EXPECT_NEAR(b.x1, c.x1, 1e-9);
        EXPECT_NEAR(b.y1, c.y1, 1e-9);
    }
}

}  // namespace
}  // namespace kalvira::test
