/*
 * Tests the runtime's global-memory block functions and the table in which they register every
 * live block, plus AllocateMemory and the error it logs. Each block is both its handle and its
 * address. The table lists blocks in allocation order and grows in steps of ten entries. A handle
 * not in the table is refused by every call. The BoundedHeap fixture caps the machine heap, to
 * show that a failed allocation or reallocation leaves the table and the old block as they were.
 */
#include <cstring>
#include <vector>

#include "machine/process.h"
#include "runtime_fixture.h"

namespace {

using vhtest::RuntimeTest;

class MemoryBlocks : public RuntimeTest {};

// Checks the half-open range [from, to); an empty range returns true.
bool AllBytes(const void* block, std::size_t from, std::size_t to, BYTE value) {
  const auto* bytes = static_cast<const BYTE*>(block);
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

TEST_F(MemoryBlocks, ZeroSizesAndUnknownHandlesChangeNothing) {
  int notABlock = 0;
  EXPECT_EQ(GlobalAlloc(GHND, 0), nullptr);
  EXPECT_EQ(GlobalFree(&notABlock), nullptr);
  EXPECT_EQ(GlobalReAlloc(&notABlock, 16, GHND), nullptr);
  EXPECT_EQ(GlobalSize(&notABlock), 0u);
  EXPECT_EQ(GlobalLock(&notABlock), nullptr);
  EXPECT_FALSE(GlobalUnlock(&notABlock));
  // No block was registered by any of the refused calls.
  EXPECT_EQ(dwNumUnits, 0u);
  // Calls are counted before any argument check.
  EXPECT_EQ(GlobalAllocCount, 1u);
  EXPECT_EQ(GlobalFreeCount, 1u);
  EXPECT_EQ(GlobalReAllocCount, 1u);
}

TEST_F(MemoryBlocks, TableKeepsAllocationOrderAndGrowsByTen) {
  std::vector<HGLOBAL> blocks;
  for (DWORD i = 0; i < 25; ++i) blocks.push_back(GlobalAlloc(GHND, 8 + i));
  EXPECT_EQ(dwNumUnits, 25u);
  // Capacity grows in steps of ten, so 25 entries need 30 slots: 10, then 20, then 30.
  EXPECT_EQ(dwAllocedUnits, 30u);
  EXPECT_EQ(GlobalFree(blocks[3]), nullptr);
  ASSERT_EQ(dwNumUnits, 24u);
  for (DWORD i = 0; i < 24; ++i) {
    // Freeing entry 3 shifts the later entries down by one. So table entry i holds block i for i
    // below 3, and block i + 1 from there on.
    DWORD original = i < 3 ? i : i + 1;
    EXPECT_EQ(AllocBlock[i].hMem, blocks[original]);
    EXPECT_EQ(AllocBlock[i].dwSize, 8 + original);
  }
  // A freed handle is no longer registered, so lock gives null and size gives 0.
  EXPECT_EQ(GlobalLock(blocks[3]), nullptr);
  EXPECT_EQ(GlobalSize(blocks[3]), 0u);
  // Locking returns the block's own address, the same value as its handle.
  EXPECT_EQ(GlobalLock(blocks[4]), blocks[4]);
  EXPECT_TRUE(GlobalUnlock(blocks[4]));
}

TEST_F(MemoryBlocks, ReAllocNeverShrinksAndZeroFillsGrowth) {
  HGLOBAL block = GlobalAlloc(GHND, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllBytes(block, 0, 64, 0));
  std::memset(block, 0xAB, 64);

  // A smaller request keeps the address, but the recorded size drops to 16.
  EXPECT_EQ(GlobalReAlloc(block, 16, GHND), block);
  EXPECT_EQ(GlobalSize(block), 16u);
  // Growing within the block's own size keeps the address; the growth reads as zeros.
  EXPECT_EQ(GlobalReAlloc(block, 40, GHND), block);
  // Bytes 16 to 40 held 0xAB before the shrink and now read zero, so regrowth zeroes everything
  // past the recorded size.
  EXPECT_TRUE(AllBytes(block, 0, 16, 0xAB));
  EXPECT_TRUE(AllBytes(block, 16, 40, 0));

  // Growing past the block's size may move it. The first 16 bytes come along and the rest is zero.
  HGLOBAL grown = GlobalReAlloc(block, 4096, GHND);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GlobalSize(grown), 4096u);
  EXPECT_TRUE(AllBytes(grown, 0, 16, 0xAB));
  EXPECT_TRUE(AllBytes(grown, 16, 4096, 0));
  // The move replaced the table entry instead of adding one.
  EXPECT_EQ(dwNumUnits, 1u);
}

TEST_F(MemoryBlocks, AllocateMemoryAllocatesKeepsAndGrows) {
  OpenLog();
  HANDLE handle = nullptr;
  BYTE* pointer = nullptr;
  ASSERT_TRUE(AllocateMemory(32, &handle, &pointer));
  ASSERT_NE(handle, nullptr);
  // The pointer handed back is the handle itself.
  EXPECT_EQ(pointer, handle);
  std::memset(pointer, 0x5A, 32);

  DWORD reallocs = GlobalReAllocCount;
  BYTE* again = nullptr;
  EXPECT_TRUE(AllocateMemory(32, &handle, &again));
  EXPECT_EQ(again, pointer);
  // Asking again for a size the block already has reuses it without any reallocation.
  EXPECT_EQ(GlobalReAllocCount, reallocs);

  ASSERT_TRUE(AllocateMemory(8192, &handle, &pointer));
  EXPECT_EQ(GlobalSize(handle), 8192u);
  EXPECT_TRUE(AllBytes(pointer, 0, 32, 0x5A));
  EXPECT_TRUE(AllBytes(pointer, 32, 8192, 0));

  // A zero size fails and logs an error line naming Alloc.cpp.
  EXPECT_FALSE(AllocateMemory(0, &handle, &pointer));
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
  EXPECT_NE(LogText().find(" in Alloc.cpp () at file #0\r\n\r\n"), std::string::npos);
}

class BoundedHeap : public RuntimeTest {
 protected:
  // Caps the machine heap at 64 KiB, so requests of 1 MiB fail.
  static vh::MachineConfig Config() {
    vh::MachineConfig config;
    config.heapLimit = 64 * 1024;
    return config;
  }
  BoundedHeap() : RuntimeTest(Config()) {}
};

TEST_F(BoundedHeap, FailedAllocationsRegisterNothing) {
  OpenLog();
  HANDLE handle = nullptr;
  void* pointer = nullptr;
  EXPECT_FALSE(AllocateMemory(1 << 20, &handle, &pointer));
  // The failed call leaves the handle null and registers nothing.
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(dwNumUnits, 0u);
  EXPECT_NE(LogText().find("Error #EF"), std::string::npos);

  ASSERT_TRUE(AllocateMemory(1024, &handle, &pointer));
  std::memset(pointer, 0x11, 1024);
  HGLOBAL before = handle;
  // A failed growth returns null and leaves the old handle in place.
  EXPECT_EQ(GlobalReAlloc(handle, 1 << 20, GHND), nullptr);
  // The old block stays valid and registered.
  EXPECT_EQ(GlobalSize(before), 1024u);
  EXPECT_TRUE(AllBytes(before, 0, 1024, 0x11));
}

TEST_F(BoundedHeap, TableThatCannotGrowKeepsItsCapacity) {
  // Nine blocks fit in the first table allocation of ten entries.
  for (int i = 0; i < 9; ++i) ASSERT_NE(GlobalAlloc(GHND, 16), nullptr);
  vh::Heap& heap = vh::Process::Current().heap();
  // Fill the heap so that the table's next step (20 entries) no longer fits.
  auto rest = static_cast<DWORD>(64 * 1024 - heap.used() - 100);
  HGLOBAL filler = GlobalAlloc(GHND, rest);
  ASSERT_NE(filler, nullptr);
  // The filler is the tenth entry, so the table is exactly full.
  ASSERT_EQ(dwAllocedUnits, 10u);
  // An eleventh block needs the table to grow, which no longer fits in the heap, so the allocation
  // fails and both counts stay as they were.
  EXPECT_EQ(GlobalAlloc(GHND, 16), nullptr);
  EXPECT_EQ(dwAllocedUnits, 10u);
  EXPECT_EQ(dwNumUnits, 10u);
  GlobalFree(filler);
  // Freeing the filler leaves 9 entries. The first new block fits as the tenth; the second forces
  // growth to 20 slots, giving 11 entries.
  EXPECT_NE(GlobalAlloc(GHND, 16), nullptr);
  EXPECT_NE(GlobalAlloc(GHND, 16), nullptr);
  EXPECT_EQ(dwAllocedUnits, 20u);
  EXPECT_EQ(dwNumUnits, 11u);
}

}  // namespace
