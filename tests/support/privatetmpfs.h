// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PRIVATETMPFS_H
#define ZENTIRO_PRIVATETMPFS_H

#include <QString>
#include <QtGlobal>

// The small tmpfs of tests/support/mountns-run.sh, which a test may fill
// and remount at will.
namespace PrivateTmpfs {

// Its folder; empty outside such a run.
QString folder();
// "mount -o remount,OPTIONS" on it.
bool remount(const QString &options);
// The unit it hands out room in: a file takes whole blocks.
qint64 block();
// Takes all its free space but `blocksLeft` blocks with a file of its own.
bool fill(const QString &path, int blocksLeft);

} // namespace PrivateTmpfs

#endif // ZENTIRO_PRIVATETMPFS_H
