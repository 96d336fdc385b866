// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HOSTSFILE_H
#define ZENTIRO_HOSTSFILE_H

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// A hosts file of the test's own, bound over the namespace's /etc/hosts
// (tests/support/netns-hosts-run.sh) and changed in place as the test goes.
namespace HostsFile {

// False when the file could not be written or bound.
bool mountOver(const QTemporaryDir &folder);
// The file holds localhost and these lines.
bool write(const QByteArray &lines);

} // namespace HostsFile

#endif // ZENTIRO_HOSTSFILE_H
