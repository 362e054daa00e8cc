/*
 * Stores a growing run of bytes in memory as a table of equally sized blocks. Write and Read share
 * one cursor, so data just written is read back only after Rewind or GoToMark. Write allocates
 * blocks as it reaches them, while the last block and its used count mark the end for Read and
 * Length.
 */
#include "engine/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr size_t kInitialTableRoom = 512;
// Lengths are u32: B x 32767 blocks must fit, so B is capped.
constexpr uint32_t kMaxBlockSize = 65536;
}  // namespace

// No data block is allocated yet. A size of 0 becomes 1, so each block can hold something.
MemoryStream::MemoryStream(uint32_t blockSize)
    : m_blockSize(std::clamp<uint32_t>(blockSize, 1, kMaxBlockSize)) {
  m_blocks.reserve(kInitialTableRoom);
  m_blocks.resize(2);
}

MemoryStream::~MemoryStream() {
  for (Block& b : m_blocks) delete[] b.data;
}

// Resets the used count, so it is meant for the first block or the one after the last. On failure
// the end of the stream stays put.
bool MemoryStream::AllocateAt(int16_t index) {
  // Indices are 16-bit: the stream stops growing at the last one.
  if (index < 0 || index >= kMaxBlocks) return false;
  Block& b = m_blocks[static_cast<size_t>(index)];
  b.data = new (std::nothrow) uint8_t[m_blockSize];
  if (b.data == nullptr) return false;
  b.size = m_blockSize;
  m_lastBlock = index;
  m_lastBlockUsed = 0;
  // At least one empty entry always follows the last allocated block.
  if (static_cast<size_t>(index) + 1 == m_blocks.size()) m_blocks.emplace_back();
  return true;
}

// Returns the bytes stored, fewer than n when memory or indices run out. With blocks of 4, six
// bytes fill block 0 and put two in block 1.
uint32_t MemoryStream::Write(const void* source, uint32_t n) {
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint32_t done = 0;
  while (done < n) {
    if (m_blocks[static_cast<size_t>(m_cursorBlock)].data == nullptr) {
      if (!AllocateAt(m_cursorBlock)) break;
      m_cursorOffset = 0;
    }
    if (m_cursorOffset >= m_blocks[static_cast<size_t>(m_cursorBlock)].size) {
      if (m_cursorBlock + 1 >= kMaxBlocks) break;
      int16_t next = static_cast<int16_t>(m_cursorBlock + 1);
      if (m_blocks[static_cast<size_t>(next)].data == nullptr && !AllocateAt(next)) break;
      m_cursorBlock = next;
      m_cursorOffset = 0;
    }
    // Taken only after allocation, which may grow the table and move its entries.
    Block& b = m_blocks[static_cast<size_t>(m_cursorBlock)];
    uint32_t chunk = std::min(n - done, b.size - m_cursorOffset);
    std::memcpy(b.data + m_cursorOffset, src + done, chunk);
    m_cursorOffset += chunk;
    done += chunk;
    // Overwriting earlier bytes does not shorten the stream.
    if (m_cursorBlock == m_lastBlock && m_cursorOffset > m_lastBlockUsed) {
      m_lastBlockUsed = m_cursorOffset;
    }
  }
  return done;
}

uint32_t MemoryStream::Read(void* destination, uint32_t n) {
  uint8_t* dst = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < n) {
    const Block& b = m_blocks[static_cast<size_t>(m_cursorBlock)];
    if (b.data == nullptr) break;
    bool last = m_cursorBlock == m_lastBlock;
    uint32_t end = last ? m_lastBlockUsed : b.size;
    if (m_cursorOffset >= end) {
      // The cursor stays at the end, so a following Write appends.
      if (last) break;
      ++m_cursorBlock;
      m_cursorOffset = 0;
      continue;
    }
    uint32_t chunk = std::min(n - done, end - m_cursorOffset);
    std::memcpy(dst + done, b.data + m_cursorOffset, chunk);
    m_cursorOffset += chunk;
    done += chunk;
  }
  return done;
}

void MemoryStream::Rewind() {
  m_cursorBlock = 0;
  m_cursorOffset = 0;
}

void MemoryStream::GoToMark() {
  m_cursorBlock = m_markBlock;
  m_cursorOffset = m_markOffset;
}

void MemoryStream::SetMark() {
  m_markBlock = m_cursorBlock;
  m_markOffset = m_cursorOffset;
}

// Blocks before the last count as full: 4 * 1 + 2 = 6.
uint32_t MemoryStream::Length() {
  return m_blockSize * static_cast<uint32_t>(m_lastBlock) + m_lastBlockUsed;
}

void MemoryStream::Clear() {
  for (Block& b : m_blocks) {
    delete[] b.data;
    // The null pointer prevents a second delete and makes Write allocate again.
    b = Block{};
  }
  m_cursorBlock = m_markBlock = 0;
  m_cursorOffset = m_markOffset = 0;
  // Otherwise Length would still report the freed data.
  m_lastBlock = 0;
  m_lastBlockUsed = 0;
}
