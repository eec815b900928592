#pragma once

#include <chrono>

namespace orlentis::test {

// OpenSSL's frees counted on one thread, to tell whether that thread's OpenSSL state is still being
// freed after the thread was said to have ended. OpenSSL takes memory functions of ours only before
// its first allocation: run the case as a child of its own (runMemoryChild) and start first.
namespace openSslFreeWatch {

// False when this process's OpenSSL had already allocated, or there is no libcrypto.
bool start();
// Run on the thread to watch: gives it OpenSSL state of its own (its random generators, as a TLS
// connection does), and holds the system thread for `delay` after QThread has woken its waiters,
// before the thread-specific destructors run, so a late free cannot hide in a quick exit.
void useOpenSslOnThisThread(std::chrono::milliseconds delay);
// From now on, frees on the watched thread count as late.
void markEnded();
// True once the watched system thread is gone, waiting up to `timeout`.
bool waitUntilThreadGone(std::chrono::milliseconds timeout);
int frees();
int lateFrees();

} // namespace openSslFreeWatch

} // namespace orlentis::test
