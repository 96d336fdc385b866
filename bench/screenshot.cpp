// SPDX-License-Identifier: MIT
// Shows the window probing a few loopback targets answered after different
// delays, and saves a picture of it. Run it through tests/support/netns-run.sh
// (see tools/screenshot.sh): it probes only 127.1.2.0/24 inside that namespace.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "support/echoresponder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

// Sets up a responder for eight loopback addresses, drives a MainWindow through its own widgets,
// and saves a grab of it after 6.5 seconds in the event loop. The responder starts before the
// start button is clicked, so the first probes already find it. The last octets typed into the
// window, 10 to 17, must match the addresses given a behaviour. The exit status is 2 for a missing
// argument or the wrong environment and 1 when a later step fails.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentiro_screenshot OUTPUT.png\n");
        return 2;
    }
    if (qgetenv("ZENTIRO_NETNS") != "1") {
        std::fprintf(stderr, "zentiro_screenshot: refusing to probe outside a private network namespace\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    EchoResponder responder;
    const int delays[] = {0, 2, 7, 15, 33, 48, 91, -1};
    for (int i = 0; i < 8; ++i) {
        EchoResponder::Behaviour behaviour;
        behaviour.reply = delays[i] >= 0;
        behaviour.delayMs = qMax(delays[i], 0);
        responder.setBehaviour(QStringLiteral("127.1.2.%1").arg(10 + i), behaviour);
    }
    if (!responder.start()) {
        std::fprintf(stderr, "zentiro_screenshot: %s\n", qPrintable(responder.errorString()));
        return 1;
    }

    MainWindow window;
    window.show();
    if (!chooseTestSubnet(window, "zentiro_screenshot"))
        return 1;
    auto *lastOctet = window.findChild<QLineEdit *>(QStringLiteral("targetIPPart4"));
    auto *add = window.findChild<QPushButton *>(QStringLiteral("addTargetButton"));
    for (int i = 0; i < 8; ++i) {
        lastOctet->setText(QString::number(10 + i));
        add->click();
    }
    window.findChild<QRadioButton *>(QStringLiteral("radioButton3Time"))->setChecked(true);
    window.findChild<QPushButton *>(QStringLiteral("startPingButton"))->click();

    int result = 0;
    QTimer::singleShot(6500, &window, [&] {
        if (!window.grab().save(output)) {
            std::fprintf(stderr, "zentiro_screenshot: cannot write %s\n", qPrintable(output));
            result = 1;
        }
        application.quit();
    });
    application.exec();
    return result;
}
