// The handle table of a process, used by several threads at once: COM's
// threads and the console handler's open and close handles while the main
// thread does.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "machine/handle_table.h"

namespace vhtest {
namespace {

TEST(HandleTable, ThreadsOpeningAndClosingAtOnceGetDistinctHandlesAndLeaveNoneBehind) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  vh::HandleTable table;
  std::vector<std::vector<HANDLE>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table, &kept, t] {
      for (int i = 0; i < kRounds; ++i) {
        auto object = std::make_shared<vh::KernelObject>();
        HANDLE handle = table.Insert(object);
        EXPECT_EQ(table.Get(handle), object);
        if (i % 2 == 0) {
          EXPECT_TRUE(table.Close(handle));
        } else {
          kept[static_cast<std::size_t>(t)].push_back(handle);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<HANDLE> distinct;
  for (const auto& handles : kept) distinct.insert(handles.begin(), handles.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds / 2));
  EXPECT_EQ(table.size(), distinct.size());
  for (HANDLE handle : distinct) EXPECT_TRUE(table.Close(handle));
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace vhtest
