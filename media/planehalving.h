#pragma once

#include <cstdint>

namespace YVN {

// Halves one 8-bit picture plane in both directions: each output sample is
// the mean of a 2x2 block of the source (rounded up, as two successive
// rounded means: first the two rows, then the two columns). The output is
// width x height samples; the source must hold 2*width x 2*height. Strides
// are in bytes; nothing needs aligning. Used to shrink large decoded
// pictures cheaply before their colour conversion (a box filter is the area
// filter for a factor of two).
void HalvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height);

// Halves a plane twice in one pass: the same samples as two HalvePlane calls
// (the source must hold 4*width x 4*height), without writing and reading
// the picture in between. Reading a large decoded picture is most of what
// shrinking it costs, so once is half the price of twice.
void QuarterPlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height);

} // namespace YVN
