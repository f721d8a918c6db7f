#pragma once
// Data whose moments are taken: a 2D image, a 3D volume or a point set, with one or more values per
// sample, and the readers that make one from a file.
//
// Coordinates follow the array axes: in 2D coordinate 1 is the row (axis 0, top to bottom) and
// coordinate 2 the column; in 3D coordinate 1 is the slice (or page), 2 the row, 3 the column.
// A NIfTI volume keeps its index order i, j, k as coordinates 1, 2, 3 and its voxel sizes as spacing.
// Sample (i0, i1[, i2]) sits at coordinates (i0, i1[, i2]) times the spacing (pixel centres).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvira {

class BudgetHold;

struct Field {
    int dims = 2;                                // spatial dimensions: 2 or 3
    std::array<std::int64_t, 3> shape{0, 0, 1};  // samples along axis 0, 1, 2 (axis 2 is 1 in 2D)
    int components = 1;                          // values per sample (3 for a colour image)
    std::array<double, 3> spacing{1, 1, 1};      // physical size of one step along each axis
    // Grid data: sample-major, value k of sample (i0, i1, i2) at
    // ((i0 * shape[1] + i1) * shape[2] + i2) * components + k.
    // Point set: value k of point n at n * components + k.
    std::vector<double> values;
    bool pointSet = false;
    std::vector<double> coords;  // point set: point n at coords[n * dims .. n * dims + dims - 1]
    bool hasAlpha = false;       // the last component is an alpha channel kept on request
    // Grid values owned by the caller instead of `values` (the Python module's arrays, not copied);
    // the moments read data(). The readers and the channel functions work on `values` only.
    const double* view = nullptr;

    const double* data() const { return view ? view : values.data(); }
    std::size_t valueCount() const {
        return view ? static_cast<std::size_t>(samples()) * static_cast<std::size_t>(components)
                    : values.size();
    }

    std::int64_t samples() const {
        return pointSet ? static_cast<std::int64_t>(coords.size()) / std::max(dims, 1)
                        : shape[0] * shape[1] * shape[2];
    }
};

struct ReadOptions {
    bool keepAlpha = false;  // keep the alpha channel of an image as its last component
    // Point sets whose column count leaves the dimension open ("x,y,w" or "x,y,z") take this one;
    // 0 reads 3 unnamed columns as x, y, z.
    int pointDims = 0;
    // Refuse data of more values than this before allocating (0: half of the physical memory in
    // doubles).
    std::uint64_t maxValues = 0;
    // When set, the reader takes the memory of the data (declared sizes) from this hold's shared
    // budget before it allocates, waiting while files read in parallel hold it; data larger than the
    // whole budget are refused. The caller keeps the hold until it is done with the field.
    BudgetHold* hold = nullptr;
};

// Reads an image, a volume or a point set, chosen by the file's extension (.png .jpg .jpeg .bmp
// .gif .tga through stb_image; binary .pgm .ppm .pnm of 8 or 16 bits; .tif .tiff; .nii .nii.gz; .csv).
// Returns 0, or -1 with a message naming the file in `error`. A multi-page TIFF is a 3D stack; an RGB(A)
// image gives 3 components (alpha is dropped unless keepAlpha); a vector NIfTI (5th dimension) gives one
// component per value.
int readfield(const std::string& path, const ReadOptions& options, Field& out, std::string& error);

// The number of values the readers accept by default.
std::uint64_t defaultmaxvalues();

// Keeps one component (0-based) of a field. Returns 0, or -1 with a message.
int selectchannel(Field& f, int channel, std::string& error);
// Turns a colour field into luminance: 0.2125 R + 0.7154 G + 0.0721 B (the weights of
// scikit-image's rgb2gray). Returns 0, or -1 with a message when the field has no 3 colour values.
int togrey(Field& f, std::string& error);
// Drops the alpha channel that keepAlpha kept.
void dropalpha(Field& f);

}  // namespace kalvira
