#pragma once
// The numbers of the windows' controls. They are also the controls' object names ("c1002"), by
// which the tests and the screenshots find them.

namespace kalvira {

// The main window.
enum : int {
    kStartButton = 1,
    kCloseButton = 2,
    kAddEdgeButton = 3,
    kEliminateReducibleButton = 4,
    kEliminateDependentButton = 5,
    kCreateLatexButton = 6,
    kBrowseButton = 7,
    kDrawGraphsButton = 8,
    kAdditionalOptionsButton = 9,
    // Controls that the original dialog does not have.
    kStopButton = 10,
    kDefaultsButton = 11,
    kHelpButton = 12,
    kOpenFolderButton = 13,
    kOpenDocumentButton = 14,
    kOpenPicturesButton = 15,

    kRotationRadio = 1002,
    kAffineRadio = 1003,
    kDim2DRadio = 1004,
    kDim3DRadio = 1005,
    kContravariantRankField = 1006,
    kCovariantRankField = 1007,
    kResultContravariantRankField = 1008,
    kResultCovariantRankField = 1009,
    kEdgesField = 1010,
    kTemplateField = 1011,
    kMinimumOrderField = 1012,
    kProgressLine = 1013,
    kStatisticsLine = 1014,
    kTotalRadio = 1015,
    kIndependentRadio = 1016,
    kLatexAllRadio = 1017,
    kLatexIrreducibleRadio = 1018,
    kLatexIndependentRadio = 1019,
    kPrefixField = 1020,
    kSuffixField = 1021,
    kLowerRanksNotIncludedRadio = 1022,
    kLowerRanksIncludedRadio = 1023,
    kOnlyHomogeneousRadio = 1024,
    kPreferHomogeneousRadio = 1025,
    kAlsoSimultaneousRadio = 1026,
    kDependentAllRadio = 1027,
    kDependentIrreducibleRadio = 1028,
    kMomentValuesCheck = 1029,
    kPreserveNonCompleteRadio = 1030,
    kEliminateNonCompleteRadio = 1031,
    kSymmetricCheck = 1032,
    kSymmetricIndex1Field = 1033,
    kSymmetricIndex2Field = 1034,
    kDim2D3DRadio = 1035,
    kDim3D2DRadio = 1036,
    kProgressBar = 1040,
    kRateLabel = 1041,          // rate and elapsed time beside the bar
    kOutputFolderLabel = 1042,  // where the files will go, under the template
    kResultsLabel = 1043,       // where the results of the last command are
    kRunLog = 1044,             // the messages of this and earlier runs
    kCreatePdfCheck = 1045,     // "Create PDF" beside "Create Latex" (shown when TeX is installed)
    kResultsButton = 1050,      // opens the results viewer
};

// The additional-options window.
enum : int {
    kOptionsOkButton = 1,
    kOptionsCancelButton = 2,
    kDerivativesNoneRadio = 1004,
    kDerivativesWriteRadio = 1005,
    kDerivativesReadRadio = 1006,
    kCharactersInLineField = 2002,
    kLinesInPageField = 2003,
    kHorizontalSizeField = 2004,
    kVerticalSizeField = 2005,
    kIncludeBorderCheck = 2006,
    kDescribeNodesCheck = 2007,
    kNodeRadiusField = 2008,
    kEdgeDistanceField = 2009,
    kEdgeThicknessField = 2010,
    kCoordinateRedField = 2011,
    kCoordinateGreenField = 2012,
    kCoordinateBlueField = 2013,
    kContravariantRedField = 2014,
    kContravariantGreenField = 2015,
    kContravariantBlueField = 2016,
    kCovariantRedField = 2017,
    kCovariantGreenField = 2018,
    kCovariantBlueField = 2019,
    kLatexBox = 2020,
    kGraphsBox = 2021,
    kIndependenceBox = 2022,
    kNumberOfTestsField = 2023,
    kToleranceSvdField = 2024,
    kToleranceRrefField = 2025,
    kThreadsField = 2026,
    kRankTestChoice = 2027,
    kPictureEpsCheck = 2040,
    kPictureSvgCheck = 2041,
    kPicturePngCheck = 2042,
};

}  // namespace kalvira
