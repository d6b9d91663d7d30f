/*
 * Holds one process-wide callback in an atomic pointer, so it can be installed and called from
 * different threads.
 */
#include "utils/zelNetworkDrive.h"

#include <atomic>

namespace quorvix {

namespace {
std::atomic<NetworkDriveWaiter> networkDriveWaiter{nullptr};
}  // namespace

void SetNetworkDriveWaiter(NetworkDriveWaiter waiter) { networkDriveWaiter.store(waiter); }

void WaitForNetworkDrive() {
  // Loaded once, so a concurrent reset to null cannot fall between test and call.
  if (NetworkDriveWaiter waiter = networkDriveWaiter.load()) waiter();
}

}  // namespace quorvix
