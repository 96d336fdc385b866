// SPDX-License-Identifier: MIT
// The hint on how to allow probing: said once, and only after a refusal,
// however many threads ask.
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "probe/icmp/accesshint.h"

namespace {
const char text[] = "allow it so";
} // namespace

class TestAccessHint : public QObject
{
    Q_OBJECT

private slots:
    void nothingBeforeARefusal();
    void onceAfterRefusals();
    void onceAmongThreads();
};

void TestAccessHint::nothingBeforeARefusal()
{
    icmp::AccessHint hint(text);
    QCOMPARE(hint.take(), nullptr);
    QCOMPARE(hint.take(), nullptr);
}

void TestAccessHint::onceAfterRefusals()
{
    icmp::AccessHint hint(text);
    hint.noteRefused();
    QCOMPARE(hint.take(), text);
    // A further refusal once the text has been handed out must not make it available again.
    hint.noteRefused();
    QCOMPARE(hint.take(), nullptr);
}

void TestAccessHint::onceAmongThreads()
{
    icmp::AccessHint hint(text);
    // Noted before the threads start, so all 8 * 100 calls of take() compete for the same single
    // hand-out.
    hint.noteRefused();
    std::atomic<int> given { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                if (hint.take())
                    ++given;
            }
        });
    }
    // The lambdas hold references to hint and given, so every thread has to end before the count
    // is read and the locals go away.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(given.load(), 1);
}

QTEST_GUILESS_MAIN(TestAccessHint)
#include "tst_accesshint.moc"
