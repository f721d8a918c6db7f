#pragma once
// Settings of the output and of the dependence test (the additional-options window).
#include "core/option_names.h"

namespace kalvira {

// Picture formats of "Draw graphs", as bits of AdditionalOptions::pictureFormats.
enum : int { PictureEps = 1, PictureSvg = 2, PicturePng = 4 };

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

struct AdditionalOptions {
    bool includeBorder = true;
    bool describeNodes = false;
    int charactersInLine = 83;
    int linesInPage = 38;
    int horizontalSize = 256;
    int verticalSize = 256;
    int nodeRadius = 5;
    int edgeDistance = 8;
    int edgeThickness = 1;
    Rgb coordinateColor{0, 0, 0};
    Rgb contravariantColor{255, 0, 255};
    Rgb covariantColor{0, 255, 0};
    int numberOfTests = 5;
    DerivativesMode derivativesOnDisk = DerivativesMode::None;
    double toleranceRref = 0.0;       // 0.0: computed
    double toleranceSvd = 0.0;        // 0.0: computed
    int threads = 0;                  // threads of the parallel commands; 0: one per core
    int pictureFormats = PictureEps;  // PictureEps | PictureSvg | PicturePng
    RankTest rankTest = RankTest::Exact;
};

}  // namespace kalvira
