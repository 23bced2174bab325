// Calls from several threads of the client at once, on objects of their
// own and on one object they share, over the one connection to the server;
// and notifications arriving while calls are under way.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "com_machine.h"

namespace vhtest::com {
namespace {

// With 8 threads of 40 rounds each, the shared object's sink must hear 320 changes.
constexpr int kThreads = 8;
constexpr int kRounds = 40;

using Concurrency = ComMachine;

TEST_F(Concurrency, EachThreadsRoundTripsComeBackWhole) {
  IDataObject* shared = CreateText();
  pid_t server = RegisteredServer(kTextClass).value();
  auto* sink = new RecordingSink;
  FORMATETC format = TextFormat();
  DWORD connection = 0;
  // Each SetData on the shared object from any thread now notifies this sink once.
  ASSERT_EQ(shared->DAdvise(&format, 0, sink, &connection), S_OK);

  std::vector<IDataObject*> own(kThreads);
  for (auto& object : own) object = CreateText();
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable moves on; the rest is shared by reference.
    threads.emplace_back([&, t] {
      FORMATETC f = TextFormat();
      for (int round = 0; round < kRounds; ++round) {
        std::string text = "thread " + std::to_string(t) + " round " + std::to_string(round);
        STGMEDIUM sent = TextMedium(text);
        STGMEDIUM answer{};
        STGMEDIUM note = TextMedium(text);
        // The calls short-circuit, so the first failing call ends that thread's rounds.
        if (own[t]->SetData(&f, &sent, TRUE) != S_OK || own[t]->GetData(&f, &answer) != S_OK ||
            shared->SetData(&f, &note, TRUE) != S_OK) {
          failures[t] = "a call failed in " + text;
          return;
        }
        // Each thread's own object must echo that thread's own latest text; a reply crossed with
        // another thread's call would carry a different thread or round.
        if (BlockText(answer.hGlobal) != "echo:" + text) failures[t] = "wrong answer in " + text;
        ReleaseStgMedium(&answer);
        if (shared->QueryGetData(&f) != S_OK) failures[t] = "query failed in " + text;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // An empty string means every round of that thread came back whole.
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
  // WaitFor returns after 320 changes or after a minute, whichever comes first.
  EXPECT_EQ(sink->WaitFor(kThreads * kRounds).size(), static_cast<std::size_t>(kThreads * kRounds));

  EXPECT_EQ(shared->DUnadvise(connection), S_OK);
  sink->Release();
  for (auto* object : own) object->Release();
  shared->Release();
  // The server child is only waited for after every reference this test held has been given back.
  WaitForEnd(server);
}

}  // namespace
}  // namespace vhtest::com
