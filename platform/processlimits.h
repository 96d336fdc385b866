// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROCESSLIMITS_H
#define ZENTIRO_PROCESSLIMITS_H

// Limits the system sets on the process that probing runs into. One file per
// system implements them.
namespace ProcessLimits {

// Raises the soft limit on open files to the hard limit, as programs that
// need a descriptor or two per target do.
void raiseOpenFileLimit();

// How many more descriptors the process may open now; a large number where
// the system sets no such limit.
int descriptorsAvailable();

} // namespace ProcessLimits

#endif // ZENTIRO_PROCESSLIMITS_H
