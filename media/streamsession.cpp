/*
 * Allocates a 64-byte-aligned RGB32 QImage that free() releases, or returns a null image when
 * allocation fails.
 */
#include "media/streamsession_p.h"

#include <cstdlib>

extern "C" {
#include <libavutil/macros.h>
}

QImage makeImage(const QSize& size)
{
    // A width of 100 needs 400 bytes a row, rounded up to 448.
    const int stride = FFALIGN(size.width() * 4, 64);
    void* data = nullptr;
    if (posix_memalign(&data, 64, size_t(stride) * size_t(size.height()) + 64) != 0)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void* p) { std::free(p); }, data);
}
