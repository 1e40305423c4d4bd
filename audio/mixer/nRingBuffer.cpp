/*
 * Implements the block ring. Write fills the block at writeBlock and hands it over, by
 * decrementing freeBlocks, only when it is full. Read takes whole blocks from readBlock and frees
 * each one once it is read to its end. ReadUnfinished reads the tail of a block still being
 * written when no full block waits. Init and Release manage the memory, which is freed only when
 * the ring allocated it itself.
 */
#include "audio/mixer/nRingBuffer.h"

#include <cstdlib>
#include <cstring>

#include "core/nLog.h"

nRingBuffer::nRingBuffer()
    : borrowed(false), writeBlock(0), readBlock(0), freeBlocks(0), memory(0), blockSize(0),
      blockCount(0), writeOffset(0), readOffset(0)
{
}

nRingBuffer::~nRingBuffer()
{
    Release();
}

void nRingBuffer::Release()
{
    // Supplied memory belongs to the caller. Resetting every counter leaves a ring with no blocks,
    // on which Write and Read move nothing.
    if (!borrowed) std::free(memory);
    memory = 0;
    borrowed = false;
    blockSize = blockCount = freeBlocks = 0;
    writeBlock = readBlock = writeOffset = readOffset = 0;
}

bool nRingBuffer::Init(int32_t size, int32_t count, uint8_t* supplied)
{
    // Release runs first, so a second Init frees the memory of the first.
    Release();
    if (size <= 0 || count <= 0) return false;
    borrowed = supplied != 0;
    memory = supplied ? supplied : static_cast<uint8_t*>(std::malloc((size_t)size * (size_t)count));
    if (!memory) {
        // This point is reached only when malloc failed, so nothing is borrowed.
        borrowed = false;
        *g_log << "[!] Failed to allocate ring buffer.\n";
        return false;
    }
    blockSize = size;
    blockCount = count;
    freeBlocks = count;
    *g_log << "Allocate " << (int32_t)((int64_t)size * count / 1024) << "kb ring buffer (" << count << "*" << size << " bytes)\n";
    return true;
}

int32_t nRingBuffer::Write(const uint8_t* data, int32_t length)
{
    while (length > 0 && freeBlocks > 0) {
        // The room left in the write block, capped at what remains to write.
        int32_t n = blockSize - writeOffset;
        if (n > length) n = length;
        if (data) {
            std::memcpy(memory + (size_t)writeBlock * blockSize + writeOffset, data, n);
            data += n;
        }
        writeOffset += n;
        length -= n;
        // A block becomes readable only here, once it is full. For example, 96 bytes complete a
        // block that holds 4000 of 4096, and the rest goes on into the next free block.
        if (writeOffset == blockSize) {
            writeOffset = 0;
            --freeBlocks;
            writeBlock = (writeBlock + 1) % blockCount;
        }
    }
    return length > 0 ? length : 0;
}

int32_t nRingBuffer::Read(uint8_t* destination, int32_t length)
{
    int32_t done = 0;
    // The loop stops when no full block waits, which leaves a partly written block to
    // ReadUnfinished.
    while (length > 0 && freeBlocks < blockCount) {
        int32_t n = blockSize - readOffset;
        if (n > length) n = length;
        if (destination) {
            std::memcpy(destination, memory + (size_t)readBlock * blockSize + readOffset, n);
            destination += n;
        }
        readOffset += n;
        length -= n;
        done += n;
        if (readOffset == blockSize) {
            readOffset = 0;
            ++freeBlocks;
            readBlock = (readBlock + 1) % blockCount;
        }
    }
    return done;
}

// With every block free the read block is the write block: whatever was read of it lies below
// the write offset.
int32_t nRingBuffer::ReadUnfinished(uint8_t* destination, int32_t length)
{
    // Reading happens only when every block is free, that is when no whole block waits; a ring
    // with no blocks reads nothing.
    if (blockCount == 0 || freeBlocks < blockCount) return 0;
    // Example: a writeOffset of 1000 and a readOffset of 400 give 600 bytes. readOffset moves on
    // but the block stays free, so Write keeps filling it from writeOffset.
    int32_t n = writeOffset - readOffset;
    if (n > length) n = length;
    if (n <= 0) return 0;
    if (destination) std::memcpy(destination, memory + (size_t)writeBlock * blockSize + readOffset, n);
    readOffset += n;
    return n;
}

int32_t nRingBuffer::GetUsedPercent() const
{
    if (blockCount == 0) return 100;
    // Integer division rounds the free share down, so any used block shows: 1 used block of 128
    // gives 1, and 64 give 50.
    return 100 - freeBlocks * 100 / blockCount;
}
