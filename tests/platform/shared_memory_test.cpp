/*
 * Checks named shared memory blocks: who can open them, how sizes are enforced and when a name
 * disappears. A block's creator owns the name and removes it on destruction, while views opened by
 * name only hold the memory. Child processes attach by name or exit without cleanup, to show what
 * crosses a process boundary and what outlives a process.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/support/child.h"

using plat::SharedMemory;
using testsupport::RunChild;
using testsupport::UniqueName;

TEST(SharedMemory, SecondProcessSeesAndChangesTheBytes) {
  const std::string name = UniqueName("SharedMemoryCity");
  auto block = SharedMemory::Create(name, 4078);
  ASSERT_NE(block, nullptr);
  auto* bytes = static_cast<unsigned char*>(block->Data());
  for (size_t i = 0; i < block->Size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Eight bytes are the seven letters and the terminating NUL. Index 4077 is the last byte of the
  // block.
  std::memcpy(bytes, "Fenwick", 8);
  bytes[4077] = 0xA5;

  // The exit code tells which step failed: 1 for opening, 2 for the content.
  EXPECT_EQ(RunChild([&] {
              auto view = SharedMemory::Open(name, 4078);
              if (!view) return 1;
              auto* b = static_cast<unsigned char*>(view->Data());
              if (std::memcmp(b, "Fenwick", 8) != 0 || b[4077] != 0xA5) return 2;
              b[100] = 42;
              return 0;
            }),
            0);
  EXPECT_EQ(bytes[100], 42);
  // A reader may ask for less than the whole block, and may map it read-only.
  auto part = SharedMemory::OpenReadOnly(name, 16);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::memcmp(part->Data(), "Fenwick", 8), 0);
  // One byte more than was created is refused, even though 4079 would still fit in a 4096-byte
  // page.
  EXPECT_EQ(SharedMemory::OpenReadOnly(name, 4079), nullptr);
  // The write runs in a child process, so the fault does not end the test. volatile keeps the
  // compiler from dropping the store.
  EXPECT_DEATH(static_cast<volatile char*>(part->Data())[0] = 1, "");
}

TEST(SharedMemory, OpenRefusesMissingTooSmallOrEmptyRequests) {
  const std::string name = UniqueName("AltMap");
  auto block = SharedMemory::Create(name, 1024);
  ASSERT_NE(block, nullptr);
  // The sizes start one byte past the block's 1024; zero is refused even for a name that exists.
  struct Case {
    std::string name;
    size_t size;
  } cases[] = {{name, 1025}, {name, 1 << 20}, {name, 0}, {UniqueName("NoSuchMap"), 16}, {"", 16}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(SharedMemory::Open(c.name, c.size, &error), nullptr) << c.name << " " << c.size;
    EXPECT_FALSE(error.empty());
  }
  // The exact size still opens, so the refusals above came from the requests and did no harm to
  // the block.
  EXPECT_NE(SharedMemory::Open(name, 1024), nullptr);
}

TEST(SharedMemory, CreatorRemovesOnlyItsOwnObject) {
  const std::string name = UniqueName("BitsMap");
  auto stale = SharedMemory::Create(name, 64);
  ASSERT_NE(stale, nullptr);
  std::memset(stale->Data(), 7, 64);

  // Creating again replaces the object: the new one starts zeroed.
  auto fresh = SharedMemory::Create(name, 128);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(fresh->Data())[0], 0);
  static_cast<unsigned char*>(fresh->Data())[0] = 9;

  // Both objects were created under one name, so the older one must see that the name is no longer
  // its own.
  stale.reset();  // must not take the new object's name with it
  auto view = SharedMemory::Open(name, 128);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(view->Data())[0], 9);

  fresh.reset();
  // One byte is the smallest valid request, so failure here means the name is gone, not that the
  // block is too small.
  EXPECT_EQ(SharedMemory::Open(name, 1), nullptr);
  // A view taken before keeps its memory.
  EXPECT_EQ(static_cast<unsigned char*>(view->Data())[0], 9);
}

TEST(SharedMemory, UnlinkClearsANameLeftBehind) {
  const std::string name = UniqueName("Player One");
  EXPECT_EQ(RunChild([&] {
              // Dies without destructors: the object stays.
              return SharedMemory::Create(name, 7060).release() ? 0 : 1;
            }),
            0);
  // The name outlives its creator until something unlinks it.
  EXPECT_NE(SharedMemory::Open(name, 7060), nullptr);
  SharedMemory::Unlink(name);
  EXPECT_EQ(SharedMemory::Open(name, 7060), nullptr);
}
