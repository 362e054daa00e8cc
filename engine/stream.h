// Byte streams through which the game is serialised, compressed, sent and saved.
#pragma once
#include <cstdint>
#include <vector>

// The abstract stream: exactly these seven operations, in this order.
class DataStream {
 public:
  virtual uint32_t Read(void* destination, uint32_t n) = 0;
  virtual uint32_t Write(const void* source, uint32_t n) = 0;
  virtual void Rewind() = 0;
  virtual void GoToMark() = 0;
  virtual void SetMark() = 0;
  virtual uint32_t Length() = 0;
  virtual void Clear() = 0;

 protected:
  // Streams are created and destroyed as their concrete class.
  ~DataStream() = default;
};

// A growable in-memory stream made of heap blocks of one size.
class MemoryStream final : public DataStream {
 public:
  static constexpr uint32_t kGameBlockSize = 65535;  // saves, transfer, compression
  static constexpr uint32_t kNewsBlockSize = 4096;   // newspaper templates and stories
  static constexpr int16_t kMaxBlocks = 32767;

  explicit MemoryStream(uint32_t blockSize = kGameBlockSize);
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  uint32_t Read(void* destination, uint32_t n) override;
  uint32_t Write(const void* source, uint32_t n) override;
  void Rewind() override;
  void GoToMark() override;
  void SetMark() override;
  uint32_t Length() override;
  void Clear() override;

  uint32_t BlockSize() const { return m_blockSize; }

 private:
  struct Block {
    uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  bool AllocateAt(int16_t index);

  uint32_t m_cursorOffset = 0;
  uint32_t m_markOffset = 0;
  int16_t m_cursorBlock = 0;
  int16_t m_markBlock = 0;
  int16_t m_lastBlock = 0;
  uint32_t m_lastBlockUsed = 0;
  std::vector<Block> m_blocks;
  uint32_t m_blockSize;
};
