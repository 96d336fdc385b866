// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LOGSINK_H
#define ZENTIRO_LOGSINK_H

#include <cstddef>

// Where the program's debug lines go on this system: the standard error
// stream, and on Windows also the debugger's output. One file per system
// implements it.
namespace LogSink {

// Prepares the calling thread for writing: a reader that went away must not
// end the process (SIGPIPE).
void prepareWriterThread();

// Writes the whole text, in the system's local 8-bit encoding; may block for
// as long as nobody reads. False when the output is gone for good.
bool write(const char *text, std::size_t size);

} // namespace LogSink

#endif // ZENTIRO_LOGSINK_H
