/*
 * Spreads numbered items over a pool of threads while the calling thread hands out results in
 * order. Workers draw indices from an atomic counter and mark each finished item under the mutex;
 * the caller waits for those marks, then reports the unbroken run of finished items and the new
 * total.
 */
#include "cli/ordered_work.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work,
                const std::function<void(std::size_t)> &report,
                const std::function<void(std::size_t)> &progress) {
  std::atomic<std::size_t> next_item{0};
  std::mutex mutex;
  std::condition_variable item_done;
  std::vector<bool> done(count, false);
  std::size_t finished = 0;

  auto worker = [&] {
    for (std::size_t i = next_item++; i < count; i = next_item++) {
      work(i);
      std::lock_guard<std::mutex> lock(mutex);
      done[i] = true;
      ++finished;
      item_done.notify_one();
    }
  };
  std::vector<std::thread> pool;
  std::size_t wanted = threads == 0 ? 1 : threads;
  // With a count of 0 no thread starts and the loop below is skipped.
  if (wanted > count) wanted = count;
  for (std::size_t t = 0; t < wanted; ++t) pool.emplace_back(worker);

  std::size_t reported = 0;
  std::size_t shown = 0;
  while (reported < count) {
    std::size_t ready = reported;
    std::size_t now_finished;
    {
      std::unique_lock<std::mutex> lock(mutex);
      item_done.wait(lock, [&] { return done[reported] || finished != shown; });
      while (ready < count && done[ready]) ++ready;
      now_finished = finished;
    }
    // Reports and progress run unlocked, so the workers never wait on output.
    for (; reported < ready; ++reported) report(reported);
    // Items that finish between two wake-ups share one progress call with the latest total.
    if (now_finished != shown) {
      shown = now_finished;
      progress(shown);
    }
  }
  for (std::thread &thread : pool) thread.join();
}
