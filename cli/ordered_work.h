#pragma once

#include <cstddef>
#include <functional>

// Runs work(i) for every i below `count` on `threads` threads, and calls
// report(i) on the calling thread in the order of i, each as soon as every
// item up to it is done, so that what is reported never depends on the
// number of threads. progress(done) follows each item that finishes.
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work,
                const std::function<void(std::size_t)> &report,
                const std::function<void(std::size_t)> &progress);
