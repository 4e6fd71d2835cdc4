#pragma once

// The matrix that made a picture's luma and colour differences from its red,
// green and blue, and so the one that turns them back.
enum class YuvMatrix { Bt601, Bt709, Bt2020 };

// How a picture's samples are to be read: the matrix, and the range of the
// samples (0-255, as JPEG, or 16-235 with colour differences of 16-240).
struct YuvColours
{
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool fullRange = false;

    bool operator==(const YuvColours& other) const
    {
        return matrix == other.matrix && fullRange == other.fullRange;
    }
    bool operator!=(const YuvColours& other) const { return !(*this == other); }
};
