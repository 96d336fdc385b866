// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STORETEXT_H
#define ZENTIRO_STORETEXT_H

#include "store/samplestore.h"

#include <QString>

// What the user is told of the store: a note of the event log, and the line
// the program without a window writes to standard error.
namespace StoreText {

QString note(SampleStore::Event event, const QString &detail);
QString errorLine(SampleStore::Event event, const QString &detail);

} // namespace StoreText

#endif // ZENTIRO_STORETEXT_H
