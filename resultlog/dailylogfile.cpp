// SPDX-License-Identifier: MIT
#include "resultlog/dailylogfile.h"

#include "resultlog/logline.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// How far back from its end a file is searched for its last line break.
constexpr qint64 tailBytes = 64 * 1024;

// Where the file's last whole line ends, or -1 if no line break is near its
// end. A line cut short by a crash or a full disk is not continued.
qint64 wholeLinesEnd(const QString &path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (size == 0 || !file.open(QIODevice::ReadOnly))
        return size;
    const qint64 start = qMax<qint64>(0, size - tailBytes);
    if (!file.seek(start))
        return size;
    const QByteArray tail = file.read(size - start);
    if (tail.endsWith('\n'))
        return size;
    const qint64 lastBreak = tail.lastIndexOf('\n');
    if (lastBreak >= 0)
        return start + lastBreak + 1;
    return start == 0 ? 0 : -1;
}

QString failure(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入日志文件 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

void DailyLogFile::Lines::add(const QByteArray &line)
{
    text += line;
    ends.push_back(text.size());
}

void DailyLogFile::setFolder(const QString &newFolder)
{
    if (newFolder == folder)
        return;
    close();
    folder = newFolder;
}

QString DailyLogFile::path(const QDate &day) const
{
    return QDir(folder).filePath(LogLine::fileName(day));
}

std::size_t DailyLogFile::append(const QDate &day, const Lines &lines, QString *error)
{
    // A file deleted with its folder would take the lines with it unseen.
    if (file.isOpen() && (day != openDay || !QFileInfo::exists(file.fileName())))
        close();
    if (!file.isOpen() && !open(day, error))
        return 0;
    const qint64 end = file.size();
    const QByteArray header = end == 0 ? LogLine::header() : QByteArray();
    const qint64 written = writeAll(header + lines.text) - header.size();
    if (written == lines.text.size())
        return lines.count();
    *error = failure(file.fileName(), file.errorString());
    // A full disk still takes what fits: the lines written whole stay, oldest
    // first, and the rest wait for more room.
    std::size_t whole = 0;
    qint64 keep = end;
    if (written >= 0) {
        whole = std::size_t(std::upper_bound(lines.ends.begin(), lines.ends.end(), written)
                            - lines.ends.begin());
        keep = end + header.size() + (whole > 0 ? lines.ends[whole - 1] : 0);
    }
    file.resize(keep);
    close();
    return whole;
}

void DailyLogFile::close()
{
    file.close();
    openDay = QDate();
}

bool DailyLogFile::open(const QDate &day, QString *error)
{
    const QString name = path(day);
    const qint64 wholeEnd = wholeLinesEnd(name);
    file.setFileName(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = failure(name, file.errorString());
        return false;
    }
    if (wholeEnd >= 0 && wholeEnd < file.size())
        file.resize(wholeEnd);
    else if (wholeEnd < 0 && writeAll(QByteArrayLiteral("\n")) != 1) {
        *error = failure(name, file.errorString());
        file.close();
        return false;
    }
    openDay = day;
    return true;
}

qint64 DailyLogFile::writeAll(const QByteArray &bytes)
{
    // A short write is followed by one that fails and says why.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    return done;
}
