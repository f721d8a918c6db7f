// SVG and PNG pictures drawn from the layout of the EPS picture: the same box, strokes, colours,
// discs and labels, and the formats chosen by the picture-format setting.
#include "output/screen_pictures.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <regex>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Every test starts from the drawing options made from default AdditionalOptions and changes only
// the fields it checks.
DrawingOptions defaults() { return drawingOptions(AdditionalOptions{}); }

// Edge i joins node a[i] to node b[i], with colour ca[i] at the a end and cb[i] at the b end. The
// row count is set from a alone, so all four lists are passed with the same length.
EdgeRows rowsOf(std::vector<int> a, std::vector<int> b, std::vector<int> ca, std::vector<int> cb) {
    EdgeRows rows;
    rows.resize(static_cast<int>(a.size()));
    rows.node[0] = std::move(a);
    rows.node[1] = std::move(b);
    rows.colour[0] = std::move(ca);
    rows.colour[1] = std::move(cb);
    return rows;
}

// Runs the layout once and keeps its points and segments. The SVG, box and raster functions in the
// tests below all draw from these two lists.
struct Drawn {
    PointList points;
    std::vector<Segment> segments;
    // Checking for 0 here makes a failed layout show up as a failure of the test that built the
    // Drawn.
    Drawn(const EdgeRows& rows, const DrawingOptions& o) {
        RecordingReporter r;
        EXPECT_EQ(layoutgraph(r, 1, rows, 0, nullptr, o, points, segments), 0);
    }
};

// Darkness of a pixel: 0 white, 765 black.
int ink(const RgbImage& image, int x, int y) {
    // at() is read as three bytes: red, green, blue. For example, magenta 255, 0, 255 gives 765 -
    // 510 = 255.
    const unsigned char* p = image.at(x, y);
    return 765 - p[0] - p[1] - p[2];
}

// The EPS box uses y upward and the SVG viewBox uses y downward. For the drawn box 38 123 218 133
// this gives 38, 256 - 133 = 123, width 180 and height 10. For the labelled box 17 122 237 135 it
// gives 17, 121, 220 and 13.
TEST(SvgPicture, BoxAndElementsFollowTheEpsPicture) {
    struct Case {
        const char* name;
        int border, describe;
        PictureBox box;       // the EPS bounding box
        const char* viewBox;  // the same box with y downward: x0, 256 - y1, width, height
    };
    // Two nodes at (43, 128) and (213, 128), radius 5: the drawn box is 38 123 218 133.
    const Case cases[] = {{"border", 1, 0, {0, 0, 256, 256}, "0 0 256 256"},
                          {"drawn box", 0, 0, {38, 123, 218, 133}, "38 123 180 10"},
                          {"drawn box with labels", 0, 1, {17, 122, 237, 135}, "17 121 220 13"}};
    // A fresh layout is made for each case, because the border and label options are set before
    // the layout is drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingOptions o = defaults();
        o.includeBorder = c.border;
        o.describeNodes = c.describe;
        Drawn d(rowsOf({1}, {2}, {1}, {2}), o);
        const PictureBox box = picturebox(d.segments, d.points, o);
        // The title holds <, & and >, so the check below needs all three escaped as entities.
        const std::string svg = svgpicture("a <&> title", d.segments, d.points, o);
        EXPECT_NE(svg.find(std::string("viewBox=\"") + c.viewBox + "\""), std::string::npos) << svg;
        EXPECT_EQ(box.x0, c.box.x0);
        EXPECT_EQ(box.y0, c.box.y0);
        EXPECT_EQ(box.x1, c.box.x1);
        EXPECT_EQ(box.y1, c.box.y1);
        EXPECT_NE(svg.find("<title>a &lt;&amp;&gt; title</title>"), std::string::npos);
        // The two halves of the edge, coordinate (black) then contravariant (magenta), meeting at the
        // midpoint.
        EXPECT_NE(svg.find("<path d=\"M43 128 L128 128\" stroke=\"rgb(0,0,0)\"/>\n"
                           "<path d=\"M128 128 L213 128\" stroke=\"rgb(255,0,255)\"/>"),
                  std::string::npos)
            << svg;
        // Both discs have radius 5 and come one after the other, node 1 first.
        EXPECT_NE(svg.find("<circle cx=\"43\" cy=\"128\" r=\"5\"/>\n<circle cx=\"213\" cy=\"128\" r=\"5\"/>"),
                  std::string::npos);
    }
}

TEST(SvgPicture, LabelsWidthAndColoursAsTheEpsShowsThem) {
    DrawingOptions o = defaults();
    o.describeNodes = 1;
    o.edgeThickness = 3;
    // PostScript takes the unscaled values: 128 is full intensity, 0 stays 0.
    o.edgeColours.entry[1] = Rgb{128, 0, 1};
    Drawn d(rowsOf({1}, {2}, {1}, {1}), o);
    const std::string svg = svgpicture("t", d.segments, d.points, o);
    EXPECT_NE(svg.find("stroke-width=\"3\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"rgb(255,0,255)\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("font-size=\"16\""), std::string::npos);
    // The number of node 1 sits left of its disc at x 18, and the number of node 2 sits right of
    // its disc at 228, both on baseline 133. That is why the labelled box widens to 17..237.
    EXPECT_NE(svg.find("<text x=\"18\" y=\"133\">1</text>\n<text x=\"228\" y=\"133\">2</text>"),
              std::string::npos)
        << svg;
    o.edgeThickness = 0;  // PostScript's thinnest line
    EXPECT_NE(svgpicture("t", d.segments, d.points, o)
                  .find("stroke-width=\"1\" vector-effect=\"non-scaling-stroke\""),
              std::string::npos);
}

TEST(SvgPicture, ArcsAndLoopsEndWhereThePostScriptArcsEnd) {
    {
        SCOPED_TRACE("two parallel edges: arcs from node 1 to node 2, bulging to either side");
        Drawn d(rowsOf({1, 1}, {2, 2}, {1, 1}, {1, 1}), defaults());
        const std::string svg = svgpicture("t", d.segments, d.points, defaults());
        // The pattern captures the radius and the sweep flag of each arc from node 1 at (43, 128)
        // to node 2 at (213, 128).
        const std::regex arc("<path d=\"M43 128 A(\\S+) \\S+ 0 0 ([01]) 213 128\"");
        std::vector<std::string> flags;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), arc); it != std::sregex_iterator(); ++it)
            flags.push_back((*it)[2].str());
        ASSERT_EQ(flags.size(), 2u) << svg;
        EXPECT_NE(flags[0], flags[1]);  // arc and arcn turn opposite ways
    }
    {
        SCOPED_TRACE("a loop is a whole circle through the node, in two halves");
        Drawn d(rowsOf({1}, {1}, {1}, {1}), defaults());
        const std::string svg = svgpicture("t", d.segments, d.points, defaults());
        // An SVG arc whose start and end points are the same draws nothing. The loop is therefore
        // split at the point opposite the node, (128, 144), which is 16 below the node for a
        // radius of 8.
        EXPECT_NE(svg.find("<path d=\"M128 128 A8 8 0 0 0 128 144 A8 8 0 0 0 128 128\""), std::string::npos)
            << svg;
    }
}

TEST(RasterPicture, StrokesDiscsAndBackground) {
    {
        SCOPED_TRACE("one two-coloured edge");
        const DrawingOptions o = defaults();
        Drawn d(rowsOf({1}, {2}, {1}, {2}), o);
        const RgbImage image = rasterpicture(d.segments, d.points, o);
        ASSERT_EQ(image.width, 256);
        ASSERT_EQ(image.height, 256);
        // Pixel (x, y) covers layout [x, x + 1] x [y, y + 1]; the stroke of width 1 along y = 128
        // covers half of the rows 127 and 128.
        EXPECT_EQ(ink(image, 43, 128), 765);  // node disc
        EXPECT_EQ(ink(image, 43, 127), 765);
        const unsigned char* black = image.at(80, 128);
        const unsigned char* magenta = image.at(170, 128);
        // The stroke covers only half of each of its two rows, so the colour checks use thresholds
        // rather than exact values. Green must stay low in both halves, and red and blue must be
        // high in the magenta half.
        EXPECT_LT(black[0], 160);
        EXPECT_LT(black[1], 160);
        EXPECT_GT(magenta[0], 200);
        EXPECT_LT(magenta[1], 160);
        EXPECT_GT(magenta[2], 200);
        EXPECT_EQ(ink(image, 128, 100), 0);  // background
        EXPECT_EQ(ink(image, 128, 131), 0);
    }
    {
        // The loops hang below the node at (128, 128). Their lowest points, y = 144 and y = 160,
        // lie on a pixel border, so the ink of the two rows around each is added together.
        SCOPED_TRACE("two loops below one node: circles of radius 8 and 16");
        const DrawingOptions o = defaults();
        Drawn d(rowsOf({1, 1}, {1, 1}, {1, 1}, {1, 1}), o);
        const RgbImage image = rasterpicture(d.segments, d.points, o);
        EXPECT_GT(ink(image, 128, 143) + ink(image, 128, 144), 300);  // bottom of the small loop, y = 144
        EXPECT_GT(ink(image, 128, 159) + ink(image, 128, 160), 300);  // bottom of the large loop, y = 160
        EXPECT_EQ(ink(image, 128, 151), 0);                           // between them
        // The leftmost point of the small loop is at x = 128 - 8 = 120, level with its centre at y
        // = 136.
        EXPECT_GT(ink(image, 120, 136) + ink(image, 119, 136), 300);  // left side of the small loop
        EXPECT_EQ(ink(image, 128, 110), 0);                           // nothing above the node
    }
    {
        // At the midpoint x = 128, the two arcs reach y = 124 and y = 132, on either side of the
        // chord y = 128.
        SCOPED_TRACE("parallel edges bulge by d/2 = 4 from the chord");
        const DrawingOptions o = defaults();
        Drawn d(rowsOf({1, 1}, {2, 2}, {1, 1}, {1, 1}), o);
        const RgbImage image = rasterpicture(d.segments, d.points, o);
        EXPECT_GT(ink(image, 128, 123) + ink(image, 128, 124), 300);
        EXPECT_GT(ink(image, 128, 131) + ink(image, 128, 132), 300);
        EXPECT_EQ(ink(image, 128, 128), 0);  // no straight edge between them
    }
}

TEST(RasterPicture, DrawnBoxAndNodeNumbers) {
    DrawingOptions o = defaults();
    o.includeBorder = 0;
    Drawn plain(rowsOf({1}, {2}, {1}, {1}), o);
    const RgbImage small = rasterpicture(plain.segments, plain.points, o);
    // Without a border the image is exactly the drawn box: 218 - 38 wide and 133 - 123 high.
    EXPECT_EQ(small.width, 180);
    EXPECT_EQ(small.height, 10);
    EXPECT_EQ(ink(small, 5, 5), 765);  // the disc of node 1 at (43 - 38, 128 - 123)

    o.describeNodes = 1;
    Drawn labelled(rowsOf({1}, {2}, {1}, {1}), o);
    const PictureBox box = picturebox(labelled.segments, labelled.points, o);
    const RgbImage image = rasterpicture(labelled.segments, labelled.points, o);
    ASSERT_EQ(image.width, box.x1 - box.x0);
    ASSERT_EQ(image.height, box.y1 - box.y0);
    // The number 1 of node 1 stands on the baseline (18, 133): its stem has ink, the space right of
    // the digits none.
    const int ox = box.x0, oy = 256 - box.y1;
    int stem = 0;
    // Columns 22 and 23 are added over the rows from 122 to 132, just above the baseline. The
    // limit of 2000 needs several of these pixels to be close to black.
    for (int y = 122; y < 133; ++y) stem += ink(image, 18 + 4 - ox, y - oy) + ink(image, 18 + 5 - ox, y - oy);
    EXPECT_GT(stem, 2000);
    // x 30 lies past the digit, halfway up it, where no ink is expected.
    EXPECT_EQ(ink(image, 18 + 12 - ox, 128 - oy - 4), 0);
}

// The picture formats are bit flags. The file name is the folder, then "graph", the suffix and the
// graph number, so the folder passed in ends with "/".
TEST(PictureFormats, OneGraphWritesTheChosenFormats) {
    struct Case {
        int formats;
        bool eps, svg, png;
    };
    const Case cases[] = {{PictureEps, true, false, false},
                          {PictureSvg, false, true, false},
                          {PictureEps | PictureSvg | PicturePng, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats);
        TempDir dir;
        DrawingOptions o = defaults();
        o.pictureFormats = c.formats;
        RecordingReporter r;
        const EdgeRows rows = rowsOf({1, 2}, {2, 3}, {1, 3}, {2, 3});
        ASSERT_EQ(OneGraph(r, 7, rows, 0, nullptr, o, dir.str() + "/", "_irred"), 0);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(std::filesystem::exists(dir / "graph_irred7.eps"), c.eps);
        EXPECT_EQ(std::filesystem::exists(dir / "graph_irred7.svg"), c.svg);
        EXPECT_EQ(std::filesystem::exists(dir / "graph_irred7.png"), c.png);
        if (!c.png) continue;
        // The PNG decodes to exactly the rasterised picture.
        int w = 0, h = 0, channels = 0;
        // Asking for 3 channels makes stb return packed RGB whatever the PNG stores. This lets the
        // bytes be compared directly with the rasterised pixels.
        unsigned char* pixels = stbi_load((dir / "graph_irred7.png").c_str(), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        Drawn d(rows, o);
        const RgbImage image = rasterpicture(d.segments, d.points, o);
        EXPECT_EQ(w, image.width);
        EXPECT_EQ(h, image.height);
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), pixels));
        stbi_image_free(pixels);
    }
}

// The folder does not exist. Each requested format reports its own open error, SVG before PNG, and
// OneGraph returns -1. EPS is not requested here, so it adds no message.
TEST(PictureFormats, FilesThatCannotBeCreated) {
    TempDir dir;
    DrawingOptions o = defaults();
    o.pictureFormats = PictureSvg | PicturePng;
    RecordingReporter r;
    EXPECT_EQ(OneGraph(r, 1, rowsOf({1}, {2}, {1}, {1}), 0, nullptr, o, dir.str() + "/missing/", "_all"), -1);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].caption, "Open file error");
    EXPECT_NE(r.messages[0].text.find("graph_all1.svg"), std::string::npos);
    EXPECT_NE(r.messages[1].text.find("graph_all1.png"), std::string::npos);
}

}  // namespace
}  // namespace kalvira::test
