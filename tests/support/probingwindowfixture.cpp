// SPDX-License-Identifier: MIT
#include "support/probingwindowfixture.h"

#include "support/netns.h"

#include <QApplication>
#include <QTest>

void ProbingWindowFixture::openProbingWindow()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = std::make_unique<EchoResponder>();
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
    capture = std::make_unique<MessageCapture>();
    openWindow();
}

void ProbingWindowFixture::closeProbingWindow()
{
    // Threads finish inside the window's destructor; their deferred
    // deletions run after.
    closeWindow();
    capture.reset();
    responder.reset();
}

void ProbingWindowFixture::initTestCase()
{
    // Each test function closes its window: that must not quit the event
    // loops the tests wait in.
    QApplication::setQuitOnLastWindowClosed(false);
}

void ProbingWindowFixture::init()
{
    openProbingWindow();
}

void ProbingWindowFixture::cleanup()
{
    closeProbingWindow();
}
