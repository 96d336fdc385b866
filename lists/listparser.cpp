// SPDX-License-Identifier: MIT
#include "lists/listparser.h"

#include "lists/targetcollector.h"
#include "probe/icmp/ipv4text.h"
#include "probe/icmp/ipv6text.h"

#include <QStringList>

#include <cstring>

namespace {
// Turns the bytes of a list into entries and refusals, and judges single addresses. The text is
// checked as UTF-8, split into lines and cut into address and name; each pair goes to a
// TargetCollector, which fills the ParsedList and says when to stop. The address checks work apart
// from that: refusal sends text with a colon to ipv6Refusal, and identity uses both to bring
// different spellings of one address to one form. An empty refusal text means the address is good.
constexpr char commentMark = '#';
// 0.0.0.0 and 255.255.255.255 read the same in either byte order.
constexpr std::uint32_t anyAddress = 0;
constexpr std::uint32_t broadcastAddress = 0xFFFFFFFFu;
// IPv6 literals are told by their colons; a zone follows "%".
constexpr char ipv6Mark = ':';
constexpr char zoneMark = '%';
constexpr int ipv6Bytes = 16;
constexpr unsigned char multicastFirstByte = 0xFF;
// ::ffff:0:0/96 stands for IPv4 addresses, which ICMPv6 does not reach.
constexpr unsigned char mappedPrefix[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool isContinuation(unsigned char byte)
{
    // Continuation bytes have 10 as their top two bits, so they run from 0x80 to 0xBF.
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
        // The lead byte gives the length, the first bits of the value and the smallest value that
        // needs this length. For E4 B8 AD the value goes from 0x4 to 0x138 to 0x4E2D, above the
        // minimum of 0x800.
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
            // A continuation byte with no lead, or a lead of 0xF8 and above.
            return false;
        }
        // A sequence cut off by the end of the data; the check keeps the loop below inside the
        // buffer.
        if (i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(data[i + k]))
                return false;
            value = (value << 6) | (data[i + k] & 0x3F);
        }
        // C0 80, for instance, decodes to 0, which is below 0x80 and so an overlong form.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
} // namespace

bool ListParser::parse(const QByteArray &bytes, ParsedList *parsed, int limit, Targets targets)
{
    *parsed = ParsedList();
    if (!isUtf8Text(bytes))
        return false;
    TargetCollector collector(parsed, limit);
    collector.setAnyTargets(targets == Targets::Any);
    collector.setNames(targets == Targets::Names);
    QString text = QString::fromUtf8(bytes);
    // A mark left in the text would become part of the first address and get it refused.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Stopping at the limit is no parse failure: the result is still true, and the caller
        // learns of it from overLimit.
        if (!parseLine(line, index + 1, collector))
            break;
    }
    return true;
}

bool ListParser::parseLine(const QString &line, int number, TargetCollector &collector)
{
    const int comment = line.indexOf(QLatin1Char(commentMark));
    // Everything from the first "#" goes, even in the middle of a name.
    const QString content = (comment < 0 ? line : line.left(comment)).trimmed();
    if (content.isEmpty())
        return true;
    int end = 0;
    while (end < content.size() && !content.at(end).isSpace())
        ++end;
    return collector.take(content.left(end), cleanName(content.mid(end)), number, content);
}

QString ListParser::refusal(const QString &address, std::uint32_t *value)
{
    // No identity is wanted here, only the verdict, so *value stays untouched even for a good IPv6
    // address.
    if (address.contains(QLatin1Char(ipv6Mark)))
        return ipv6Refusal(address, nullptr);
    const auto *text = reinterpret_cast<const char16_t *>(address.utf16());
    std::uint32_t read = 0;
    switch (icmp::checkAddress(text, std::size_t(address.size()), &read)) {
    case icmp::AddressVerdict::WrongPartCount:
        return QStringLiteral("不是以点分成四段的 IPv4 地址");
    case icmp::AddressVerdict::BadValue:
        return QStringLiteral("地址的某一段不是 0 到 255 的整数");
    case icmp::AddressVerdict::Valid:
        break;
    }
    if (read == anyAddress)
        return QStringLiteral("0.0.0.0 不指向任何主机");
    if (read == broadcastAddress)
        return QStringLiteral("255.255.255.255 是广播地址，不是一台主机");
    // Written only after every check has passed, so a refused address leaves the caller's value
    // alone.
    if (value)
        *value = read;
    return QString();
}

QString ListParser::ipv6Refusal(const QString &address, QString *identity)
{
    // The zone is no part of the address bytes: "fe80::1%eth0" is parsed as "fe80::1", and "%eth0"
    // is put back for the identity.
    const int zoneStart = address.indexOf(QLatin1Char(zoneMark));
    const QString plain = zoneStart < 0 ? address : address.left(zoneStart);
    unsigned char bytes[ipv6Bytes];
    const auto *text = reinterpret_cast<const char16_t *>(plain.utf16());
    if (!icmp::readIpv6Text(text, std::size_t(plain.size()), bytes))
        return QStringLiteral("不是有效的 IPv6 地址");
    // "fe80::1%" has its mark at index 7 of 8 characters, so no zone name follows.
    if (zoneStart >= 0 && zoneStart == address.size() - 1)
        return QStringLiteral("% 后缺少接口名");
    icmp::Ipv6Address value;
    std::memcpy(value.bytes, bytes, sizeof bytes);
    // The short form is made from the bytes, so any spelling of the all-zero address is caught by
    // the comparison with "::".
    const QString shortForm = QString::fromStdString(icmp::formatIpv6(value));
    if (shortForm == QLatin1String("::"))
        return QStringLiteral(":: 不指向任何主机");
    if (bytes[0] == multicastFirstByte)
        return QStringLiteral("%1 是组播地址，不是一台主机").arg(plain);
    if (std::memcmp(bytes, mappedPrefix, sizeof mappedPrefix) == 0)
        return QStringLiteral("%1 是 IPv4 映射地址，请直接写 IPv4 地址").arg(plain);
    // Set only for a good address; identity relies on it staying empty after a refusal.
    if (identity)
        *identity = shortForm + (zoneStart < 0 ? QString() : address.mid(zoneStart));
    return QString();
}

QString ListParser::identity(const QString &address)
{
    QString result;
    if (address.contains(QLatin1Char(ipv6Mark))) {
        ipv6Refusal(address, &result);
        return result.isEmpty() ? address : result;
    }
    std::uint32_t value = 0;
    if (!refusal(address, &value).isEmpty())
        return address;
    return QString::fromStdString(icmp::formatIpv4(value));
}

QString ListParser::cleanName(const QString &name)
{
    return name.simplified();
}

bool ListParser::isStorableName(const QString &name)
{
    for (const QChar c : name) {
        // In a saved line "#" would cut the name short and a line break would split the entry. An
        // empty name passes.
        if (c == QLatin1Char(commentMark) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
