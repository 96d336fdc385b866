// SPDX-License-Identifier: MIT
// IPv6 literal targets in the window, inside the namespaces of
// netns-ipv6-run.sh: pasted or written into an address cell, they are probed
// and their rows show latencies like IPv4 ones.
#include "app/mainwindow.h"
#include "lists/targetlists.h"
#include "support/echoresponder6.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QtTest>

#include <memory>

namespace {
const QString ula = QStringLiteral("fd00:7a::5");
const QString loopback = QStringLiteral("::1");
} // namespace

class TestIpv6Window : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pastedTargetsShowLatencies();
    void editedCellIsProbed();

private:
    std::unique_ptr<EchoResponder6> responder;
    std::unique_ptr<MessageCapture> capture;
};

void TestIpv6Window::init()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = std::make_unique<EchoResponder6>();
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
    openWindow();
    capture = std::make_unique<MessageCapture>();
}

void TestIpv6Window::cleanup()
{
    closeWindow();
    capture.reset();
    responder.reset();
}

void TestIpv6Window::pastedTargetsShowLatencies()
{
    const QString farEnd = QStringLiteral("fe80::2%") + qEnvironmentVariable("ZENTIRO_NETNS_ZONE");
    // The same address written another way is the same row, which moves
    // to the top as a listed address added again does.
    window->targetLists()->pasteText(QStringList({ loopback, ula, farEnd, QStringLiteral("FD00:7A:0::5") })
                                         .join(QLatin1Char(' ')));
    TargetRows::settle();
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), QStringList({ ula, loopback, farEnd }));
    TargetRows::clickStart(*window);
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::showLatencies(*window), 20000);
    TargetRows::clickStart(*window);
    QCOMPARE(capture->linesStartingWith(QStringLiteral("Sendto failed")), QStringList());
    QCOMPARE(capture->linesStartingWith(QStringLiteral("Socket creation failed")), QStringList());
}

void TestIpv6Window::editedCellIsProbed()
{
    TargetRows::add(*window, QStringLiteral("127.1.2.3"));
    TargetRows::editAddress(*window, 0, ula);
    if (QTest::currentTestFailed())
        return;
    TargetRows::clickStart(*window);
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::isLatency(TargetRows::latencyOf(*window, ula)), 20000);
    TargetRows::clickStart(*window);
    QVERIFY(responder->requests(ula).size() >= 1);
}

QTEST_MAIN(TestIpv6Window)
#include "tst_ipv6window.moc"
