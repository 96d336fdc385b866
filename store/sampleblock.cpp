// SPDX-License-Identifier: MIT
#include "store/sampleblock.h"

#include "store/bitreader.h"
#include "store/bitwriter.h"
#include "store/varint.h"

#include <array>
#include <vector>

namespace {
// Probes come once a second: the time step less this is near zero.
constexpr qint64 expectedStepMs = 1000;
// Value 0 is a lost reply; the rest are the zigzag change plus one.
constexpr quint64 lostCode = 0;
// bestK() tries every parameter from 0 up to this one, and decode() turns down a blob that names a
// higher one.
constexpr unsigned largestK = 40;

// Steps and values are kept apart so that each gets its own Rice parameter. Both lists have one
// entry per sample, at the same index.
struct Codes
{
    std::vector<quint64> steps;
    std::vector<quint64> values;
};

// Starts as if a sample had come a second before startMs, so one exactly at startMs has step 0.
// From startMs 60000, samples at 60000 with 500 µs and 61003 with 498 µs give steps 0 and 6 and
// values 1001 and 4.
Codes codesOf(qint64 startMs, const QVector<StoredSample> &samples)
{
    Codes codes;
    qint64 previousMs = startMs - expectedStepMs;
    qint64 previousMicros = 0;
    for (const StoredSample &sample : samples) {
        codes.steps.push_back(Varint::zigzag(sample.timeMs - previousMs - expectedStepMs));
        previousMs = sample.timeMs;
        if (sample.lost()) {
            // previousMicros stays as it is, so the next answered sample is compared with the last
            // answered one; decode() does the same.
            codes.values.push_back(lostCode);
            continue;
        }
        codes.values.push_back(Varint::zigzag(sample.micros - previousMicros) + 1);
        previousMicros = sample.micros;
    }
    return codes;
}

// Adds up the size without writing anything: the high part in unary with its closing bit, then k
// low bits. Code 13 with k 2 has high part 3 and costs 3 + 1 + 2 = 6 bits. From longestUnary on, a
// flat cost is charged instead.
quint64 riceBits(const std::vector<quint64> &codes, unsigned k)
{
    quint64 bits = 0;
    for (quint64 code : codes) {
        const quint64 high = code >> k;
        bits += high >= BitWriter::longestUnary ? BitWriter::longestUnary + BitWriter::widthBits + 64
                                                : high + 1 + k;
    }
    return bits;
}

// The Rice parameter that codes these values in the fewest bits.
unsigned bestK(const std::vector<quint64> &codes)
{
    unsigned best = 0;
    quint64 fewest = riceBits(codes, 0);
    for (unsigned k = 1; k <= largestK; ++k) {
        const quint64 bits = riceBits(codes, k);
        // On a tie the smaller parameter stays, and an empty list ends with 0.
        if (bits < fewest) {
            fewest = bits;
            best = k;
        }
    }
    return best;
}
} // namespace

namespace SampleBlock {

// The count as a varint, the two Rice parameters a byte each, then per
// sample the time step's code and the value's code.
QByteArray encode(qint64 startMs, const QVector<StoredSample> &samples)
{
    const Codes codes = codesOf(startMs, samples);
    const unsigned stepK = bestK(codes.steps);
    const unsigned valueK = bestK(codes.values);
    QByteArray blob;
    Varint::append(blob, quint64(samples.size()));
    blob.append(char(stepK));
    blob.append(char(valueK));
    BitWriter bits(blob);
    // The two codes alternate per sample, and decode() has to read them in this same order with
    // the same parameters.
    for (std::size_t index = 0; index < codes.steps.size(); ++index) {
        bits.writeRice(codes.steps[index], stepK);
        bits.writeRice(codes.values[index], valueK);
    }
    return blob;
}

QVector<StoredSample> decode(qint64 startMs, const QByteArray &blob)
{
    int position = 0;
    quint64 count = 0;
    // Both parameter bytes must be there, and as each sample takes at least one bit, a count above
    // eight per byte cannot be right.
    if (blob.isEmpty() || !Varint::read(blob, position, count) || position + 2 > blob.size()
        || count > quint64(blob.size()) * 8)
        return {};
    const auto stepK = unsigned(quint8(blob.at(position)));
    const auto valueK = unsigned(quint8(blob.at(position + 1)));
    if (stepK > largestK || valueK > largestK)
        return {};
    BitReader bits(blob, position + 2);
    QVector<StoredSample> samples;
    qint64 previousMs = startMs - expectedStepMs;
    qint64 previousMicros = 0;
    for (quint64 index = 0; index < count; ++index) {
        quint64 step = 0;
        quint64 value = 0;
        // Bits that run out drop the whole block, not just its tail.
        if (!bits.readRice(stepK, step) || !bits.readRice(valueK, value))
            return {};
        StoredSample sample;
        sample.timeMs = previousMs + expectedStepMs + Varint::unzigzag(step);
        previousMs = sample.timeMs;
        // A lost sample keeps the default micros. For the others, value - 1 undoes the shift that
        // kept 0 free for lostCode.
        if (value != lostCode) {
            sample.micros = previousMicros + Varint::unzigzag(value - 1);
            previousMicros = sample.micros;
        }
        samples.append(sample);
    }
    return samples;
}

} // namespace SampleBlock
