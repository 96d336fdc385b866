// SPDX-License-Identifier: MIT
// A picture of an alert as a group robot shows it, for docs/alerts.md: the
// Markdown the robots get (MessageFormat), drawn by the toolkit in a chat
// bubble. Two targets of a made-up list go down; nothing is sent.
//   QT_QPA_PLATFORM=offscreen zentiro_robot_message_screenshot OUTPUT.png
#include "alerts/channels/channelmessage.h"
#include "alerts/channels/messageformat.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// Builds one fixed alert message, turns it into Markdown, lays it out beside an avatar and a
// sender line like a chat, and saves a grab of that window as an image. The exit code is 2 for
// wrong arguments, 1 when the picture can't be written and 0 otherwise.
constexpr int bubbleWidth = 520;
constexpr int avatarSize = 40;
constexpr qint64 minuteMs = 60 * 1000;

ChannelMessage example()
{
    // A fixed local time, so the example doesn't change with the moment of the run.
    const qint64 nowMs = QDateTime(QDate(2026, 3, 2), QTime(9, 15, 42)).toMSecsSinceEpoch();
    ChannelMessage message;
    message.id = ChannelMessage::newId();
    message.timeMs = nowMs;
    // Written by hand: the count, names and addresses here must be kept in step with the list
    // below.
    message.summary = QStringLiteral("2 个目标中断：打印机 (10.0.0.7)、前台摄像头 (10.0.0.9)");
    const QList<std::pair<QString, QString>> targets{{QStringLiteral("10.0.0.7"), QStringLiteral("打印机")},
                                                     {QStringLiteral("10.0.0.9"), QStringLiteral("前台摄像头")}};
    int rtt = 3;
    for (const auto &[address, name] : targets) {
        ChannelMessage::Target target;
        target.address = address;
        target.name = name;
        target.state = State::Down;
        // 60000 / 30 = 2000 ms, so both targets went down at 09:15:40, two seconds before the
        // message.
        target.sinceMs = nowMs - minuteMs / 30;
        target.lastRttMs = rtt++;
        target.lossPercent = 15;
        message.targets.append(target);
    }
    return message;
}

// Returns a frame without a parent; the caller's layout takes it over, and the window then deletes
// it.
QWidget *bubble(const QString &markdown)
{
    auto *frame = new QFrame;
    // QLabel derives from QFrame, so this rule reaches the text label inside as well.
    frame->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 8px; }"));
    auto *text = new QLabel;
    text->setTextFormat(Qt::MarkdownText);
    text->setText(markdown);
    text->setWordWrap(true);
    // With the width fixed, wrapped text can only grow downwards, so the bubble's height follows
    // the message.
    text->setFixedWidth(bubbleWidth);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(text);
    return frame;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zentiro_robot_message_screenshot OUTPUT.png\n");
        return 2;
    }
    QWidget window;
    // A rule without a selector also applies to child widgets, which is why the bubble and the
    // avatar set backgrounds of their own.
    window.setStyleSheet(QStringLiteral("background: #eef0f3;"));
    auto *avatar = new QLabel(QStringLiteral("Z"));
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    // The radius is half of avatarSize (40 / 2 = 20), which makes the square a circle; change both
    // together.
    avatar->setStyleSheet(QStringLiteral("background: #2f7de1; color: white; border-radius: 20px; font-weight: bold;"));
    auto *sender = new QLabel(QStringLiteral("Zentiro 告警机器人"));
    sender->setStyleSheet(QStringLiteral("color: #6b7280;"));
    auto *column = new QVBoxLayout;
    column->addWidget(sender);
    column->addWidget(bubble(MessageFormat::markdown(example())));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    // Keeps the avatar level with the sender line however tall the bubble gets.
    row->addWidget(avatar, 0, Qt::AlignTop);
    row->addLayout(column);
    window.adjustSize();
    window.show();
    QCoreApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "zentiro_robot_message_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
