// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLEBLOCK_H
#define ZENTIRO_SAMPLEBLOCK_H

#include "store/storedsample.h"

#include <QByteArray>
#include <QVector>

// A target's samples of one minute as one compact blob: per sample the time
// since the previous one less a second, and the round trip's change since
// the previous answered one, each zigzag-mapped and Rice-coded with the
// parameter that suits the block; a LAN target costs under two bytes a
// sample.
namespace SampleBlock {

// The samples in time order, all at or after startMs.
QByteArray encode(qint64 startMs, const QVector<StoredSample> &samples);
// Empty when the blob is damaged.
QVector<StoredSample> decode(qint64 startMs, const QByteArray &blob);

} // namespace SampleBlock

#endif // ZENTIRO_SAMPLEBLOCK_H
