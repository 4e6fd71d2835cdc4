#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

class QIODevice;

// The bytes of one HTTP answer, held until its reader takes them: a queue of
// blocks of BlockBytes each, filled at the back and drained at the front.
//
// Why blocks of one size: an answer held in one array grows by reallocation,
// and answers that grow side by side on one thread leave the heap in holes
// that no later, larger array fits. The allocator keeps those pages, and the
// next answers pile up on top of them (16 devices sending endless answers:
// 67-70 MiB where the answers themselves held about 28 MiB). A block freed
// here fits every later block, of this answer or another, so the thread's
// heap stays as large as the blocks live at once. BlockBytes is below glibc's
// smallest mmap threshold and below the size at which a free starts a
// consolidation of the heap: a block always comes from the thread's own heap,
// costs no system call, and its free never moves the process's thresholds.
//
// Not thread-safe: one thread fills and drains it. Memory that cannot be had
// ends as Qt's containers end (Q_CHECK_PTR).
class AnswerBuffer
{
public:
    static constexpr qint64 BlockBytes = 16 * 1024;

    AnswerBuffer() = default;
    ~AnswerBuffer() { clear(); }
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;

    qint64 size() const { return bytes; }

    void append(const char* data, qint64 n);
    // Reads up to `max` bytes of the device onto the end, straight into the
    // blocks: the number read (0 when the device had none, or failed).
    qint64 appendFrom(QIODevice* device, qint64 max);
    // Moves up to `max` bytes from the front into `to`: the number moved.
    qint64 read(char* to, qint64 max);
    // Everything, in one array of its exact size (at most what a QByteArray
    // holds); the buffer is empty after, its blocks released as they are
    // copied.
    QByteArray take();
    void clear();

private:
    struct Block
    {
        char* data;
        qint64 begin;
        qint64 end;
    };

    // The last block, or a new one when it is full.
    Block& back();
    void dropFront();

    // The blocks from `front` on hold the bytes; those before are released.
    // A buffer that never held a byte holds no memory (a reply or a worker
    // without a body costs nothing), nor one after clear().
    std::vector<Block> blocks;
    size_t front = 0;
    qint64 bytes = 0;
};
