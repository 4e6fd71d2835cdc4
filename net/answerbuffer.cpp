/*
 * Stores an answer as a queue of equal blocks: appends fill the last block and open another when
 * it is full, reads drain from `front` and free each block they empty, and take copies all bytes
 * out before clearing.
 */
#include "net/answerbuffer.h"

#include <QIODevice>

#include <climits>
#include <cstdlib>
#include <cstring>

AnswerBuffer::Block& AnswerBuffer::back()
{
    // No block has room: none is live (front equals the size, as when the list is empty) or the
    // last one is full, so a new block of BlockBytes is added.
    if (front == blocks.size() || blocks.back().end == BlockBytes) {
        char* data = static_cast<char*>(std::malloc(size_t(BlockBytes)));
        Q_CHECK_PTR(data);
        blocks.push_back(Block{data, 0, 0});
    }
    return blocks.back();
}

void AnswerBuffer::dropFront()
{
    std::free(blocks[front].data);
    ++front;
    // The released entries go once they are most of the list.
    if (front == blocks.size()) {
        blocks.clear();
        front = 0;
    } else if (front >= 64 && front * 2 >= blocks.size()) {
        // For example, with front at 64 of 128 entries, the 64 released entries are erased and the
        // live ones start at index 0 again.
        blocks.erase(blocks.begin(), blocks.begin() + std::ptrdiff_t(front));
        front = 0;
    }
}

void AnswerBuffer::append(const char* data, qint64 n)
{
    while (n > 0) {
        Block& block = back();
        const qint64 part = qMin(n, BlockBytes - block.end);
        memcpy(block.data + block.end, data, size_t(part));
        block.end += part;
        bytes += part;
        data += part;
        n -= part;
    }
}

qint64 AnswerBuffer::appendFrom(QIODevice* device, qint64 max)
{
    qint64 total = 0;
    while (total < max) {
        Block& block = back();
        // Each read asks for no more than the last block's room, so it never spans blocks; a
        // result of 0 or -1 ends the loop.
        const qint64 n = device->read(block.data + block.end, qMin(max - total, BlockBytes - block.end));
        if (n <= 0)
            break;
        block.end += n;
        bytes += n;
        total += n;
    }
    return total;
}

qint64 AnswerBuffer::read(char* to, qint64 max)
{
    qint64 total = 0;
    while (total < max && front < blocks.size()) {
        Block& block = blocks[front];
        const qint64 n = qMin(max - total, block.end - block.begin);
        memcpy(to + total, block.data + block.begin, size_t(n));
        block.begin += n;
        bytes -= n;
        total += n;
        if (block.begin == block.end)
            dropFront();
    }
    return total;
}

QByteArray AnswerBuffer::take()
{
    // One QByteArray is sized to the whole count, so the count must fit an int.
    Q_ASSERT(bytes < INT_MAX);
    QByteArray all;
    if (bytes > 0) {
        all.resize(int(bytes));
        read(all.data(), bytes);
    }
    clear();
    return all;
}

void AnswerBuffer::clear()
{
    for (size_t i = front; i < blocks.size(); ++i)
        std::free(blocks[i].data);
    // A buffer that held a large answer gives its list back as well.
    std::vector<Block>().swap(blocks);
    front = 0;
    bytes = 0;
}
