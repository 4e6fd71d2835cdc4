#include "media/streamsession_p.h"

#include <chrono>

#include <cstdlib>

extern "C" {
#include <libavutil/macros.h>
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QImage makeImage(const QSize& size)
{
    const int stride = FFALIGN(size.width() * 4, 64);
    void* data = nullptr;
    if (posix_memalign(&data, 64, size_t(stride) * size_t(size.height()) + 64) != 0)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void* p) { std::free(p); }, data);
}
