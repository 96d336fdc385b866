// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EXPOSITION_H
#define ZENTIRO_EXPOSITION_H

#include <QByteArray>
#include <QByteArrayList>

// Reading the exporter's text the way a scraper would.
namespace Exposition {

// The value of the sample with exactly this name and these labels, e.g.
// `zentiro_probes_total{target="127.1.2.10",name=""}`; a null array when absent.
QByteArray sampleValue(const QByteArray &text, const QByteArray &series);
// Every line that starts with this prefix.
QByteArrayList linesStartingWith(const QByteArray &text, const QByteArray &prefix);

} // namespace Exposition

#endif // ZENTIRO_EXPOSITION_H
