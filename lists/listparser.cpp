// SPDX-License-Identifier: MIT
#include "lists/listparser.h"

#include "probe/icmp/ipv4text.h"

#include <QStringList>

namespace {
constexpr char commentMark = '#';

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF)
// without NUL bytes: what a text list can hold.
bool isUtf8Text(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int size = bytes.size();
    for (int i = 0; i < size;) {
        const unsigned char lead = data[i];
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned minimum = 0;
        unsigned value = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(data[i + k]))
                return false;
            value = (value << 6) | (data[i + k] & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
} // namespace

bool ListParser::parse(const QByteArray &bytes, ParsedList *parsed)
{
    *parsed = ParsedList();
    if (!isUtf8Text(bytes))
        return false;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        parseLine(line, index + 1, parsed);
    }
    return true;
}

void ListParser::parseLine(const QString &line, int number, ParsedList *parsed)
{
    const int comment = line.indexOf(QLatin1Char(commentMark));
    const QString content = (comment < 0 ? line : line.left(comment)).trimmed();
    if (content.isEmpty())
        return;
    int end = 0;
    while (end < content.size() && !content.at(end).isSpace())
        ++end;
    const QString address = content.left(end);
    const QString reason = refusal(address);
    if (!reason.isEmpty()) {
        parsed->refused.append({number, content, reason});
        return;
    }
    parsed->entries.append({address, cleanName(content.mid(end)), number});
}

QString ListParser::refusal(const QString &address)
{
    const auto *text = reinterpret_cast<const char16_t *>(address.utf16());
    switch (icmp::checkAddress(text, std::size_t(address.size()))) {
    case icmp::AddressVerdict::WrongPartCount:
        return QStringLiteral("不是以点分成四段的 IPv4 地址");
    case icmp::AddressVerdict::BadValue:
        return QStringLiteral("地址的某一段不是 0 到 255 的整数");
    case icmp::AddressVerdict::Valid:
        break;
    }
    return QString();
}

QString ListParser::cleanName(const QString &name)
{
    return name.simplified();
}

bool ListParser::isStorableName(const QString &name)
{
    for (const QChar c : name) {
        if (c == QLatin1Char(commentMark) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
