#pragma once
// The wait for the network folder before file access.

namespace quorvix {

// Makes sure the network folder configured in nfeconfig.ini is mounted before
// a file is read or written (see network/zelRede.h). The mounting code lives
// above this library, so it installs itself here; with nothing installed the
// wait does nothing.
using NetworkDriveWaiter = void (*)();
void SetNetworkDriveWaiter(NetworkDriveWaiter waiter);
void WaitForNetworkDrive();

}  // namespace quorvix
