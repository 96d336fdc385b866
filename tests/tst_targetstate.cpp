// SPDX-License-Identifier: MIT
#include "alerts/targetstate.h"
#include "support/resultsequence.h"

#include <QtTest>

namespace {
// Feeds short written sequences of ping results to one TargetState and compares the state changes
// it reports with an expected list. A number is a latency in ms, - a lost reply and 16*5 sixteen
// answers of 5 ms. The data rows pair such a sequence with rules built by the small helpers, and
// changes() turns the outcome into text such as "0:up 3:down". Indices count from the start of
// each call, while the TargetState keeps its history from one call to the next.
StateRules lossWindow(int length)
{
    StateRules rules;
    rules.lossWindow = length;
    return rules;
}

// Leaves the loss window at its default. A threshold of 0 means no latency rule, which is also the
// default: answers of 5000 ms then stay up.
StateRules rules(int downAfter, int upAfter, int latencyThresholdMs = 0)
{
    StateRules rules;
    rules.downAfter = downAfter;
    rules.upAfter = upAfter;
    rules.latencyThresholdMs = latencyThresholdMs;
    return rules;
}

// "0:up 3:down": the index of each result that changed the state, and to what.
QString changes(TargetState &state, const QString &results)
{
    QStringList changes;
    const QVector<int> latencies = ResultSequence::parse(results);
    for (int index = 0; index < latencies.size(); ++index) {
        // add returns a value only when the result changed the state, so a long steady run adds
        // nothing to the text. An empty sequence gives an empty string.
        if (const std::optional<State> changed = state.add(latencies.at(index)))
            changes.append(QStringLiteral("%1:%2").arg(index).arg(ResultSequence::word(*changed)));
    }
    return changes.join(QLatin1Char(' '));
}
} // namespace

class TestTargetState : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void countsTheRepliesLostWhileDown_data();
    void countsTheRepliesLostWhileDown();
    void newRulesKeepTheState();
};

void TestTargetState::changes_data()
{
    QTest::addColumn<StateRules>("rules");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("changes");

    // The rows below show what the defaults amount to: down after three losses in a row, up after
    // one answer, and a loss window of 20 results.
    const StateRules defaults;
    QTest::newRow("no result, no state") << defaults << "" << "";
    QTest::newRow("the first answer is up") << defaults << "5" << "0:up";
    QTest::newRow("all lost from the start") << defaults << "- - - -" << "2:down";
    QTest::newRow("two lost from the start are not yet down") << defaults << "- -" << "";
    QTest::newRow("a single loss changes nothing") << defaults << "5 - 5 5" << "0:up";
    QTest::newRow("three lost in a row are down") << defaults << "5 - - - -" << "0:up 3:down";
    QTest::newRow("flapping just below the threshold")
        << defaults << "5 - - 5 - - 5 - - 5" << "0:up";
    QTest::newRow("one answer brings it back") << defaults << "5 - - - 5" << "0:up 3:down 4:up";
    QTest::newRow("down after five") << rules(5, 1) << "5 - - - -" << "0:up";
    QTest::newRow("down after five, at the fifth")
        << rules(5, 1) << "5 - - - - -" << "0:up 5:down";
    // The loss at index 2 breaks the run of answers, so counting starts again and the third answer
    // in a row comes at index 5.
    QTest::newRow("up after three from unknown") << rules(3, 3) << "5 5 - 5 5 5" << "5:up";
    QTest::newRow("up after three from down")
        << rules(3, 3) << "- - - 5 5 - 5 5 5" << "2:down 8:up";
    // The losses are at indices 1 and 3, but the window of 20 is full only at index 19, so the
    // state changes there and not at the second loss.
    QTest::newRow("losses while up: degraded once 2 of the last 20 are lost")
        << defaults << "5 - 5 - 16*5" << "0:up 19:degraded";
    // At index 20 the window covers 1 to 20 and still holds both losses. At 21 it covers 2 to 21,
    // the loss at 1 has left, and one in 20 is not enough.
    QTest::newRow("back to up once a loss leaves the window")
        << defaults << "5 - 5 - 18*5" << "0:up 19:degraded 21:up";
    QTest::newRow("one loss in 20 is not degraded") << defaults << "5 - 30*5" << "0:up";
    // Windows of 64 results and less are kept in a word, longer ones in a ring.
    const QString sevenSpreadLosses = QStringLiteral("- 5 ").repeated(6) + QStringLiteral("-");
    // Indices 0 to 63 fill the window, the losses fall on 64, 66 and so on to 76, and the first
    // one leaves at 64 + 64 = 128. The threshold in these rows fits a tenth of the window, rounded
    // up: 2 of 20, 7 of 64 or 65, 10 of 100.
    QTest::newRow("a window of 64: degraded at the seventh loss in it, up when the first leaves")
        << lossWindow(64) << "5 63*5 " + sevenSpreadLosses + " 52*5" << "0:up 76:degraded 128:up";
    QTest::newRow("a window of 65 likewise, a result later")
        << lossWindow(65) << "5 64*5 " + sevenSpreadLosses + " 53*5" << "0:up 77:degraded 130:up";
    QTest::newRow("a window of 100: degraded at the tenth loss in it, up when the first leaves")
        << lossWindow(100) << "5 99*5 " + QStringLiteral("- 5 ").repeated(9) + "- 82*5"
        << "0:up 118:degraded 200:up";
    QTest::newRow("a lossy start is not judged before the window is full")
        << defaults << "5 - 5 - 5" << "0:up";
    // At index 20 the last 20 results include the three losses of the outage, well over the two
    // that degrade a target, and yet the state goes to up and stays there.
    QTest::newRow("an outage's losses leave the recovered target up")
        << defaults << "17*5 3*- 5 5" << "0:up 19:down 20:up";
    QTest::newRow("slow answers: degraded at the third in a row")
        << rules(3, 1, 100) << "50 150 150 150 50" << "0:up 3:degraded 4:up";
    QTest::newRow("slow from the start") << rules(3, 1, 100) << "150 150 150" << "0:up 2:degraded";
    QTest::newRow("slow answers apart are not degraded")
        << rules(3, 1, 100) << "150 150 50 150 150 50 150" << "0:up";
    QTest::newRow("a lost reply counts as slow") << rules(3, 1, 100) << "150 150 -" << "0:up 2:degraded";
    QTest::newRow("the threshold itself is not slow") << rules(3, 1, 100) << "4*100" << "0:up";
    QTest::newRow("no latency rule by default") << defaults << "4*5000" << "0:up";
    // The answer that ends the outage is slow itself, but one slow answer is not three in a row,
    // so the target goes to up first. The next row follows it on to degraded.
    QTest::newRow("down takes precedence over degraded")
        << rules(3, 1, 100) << "3*150 3*- 150" << "0:up 2:degraded 5:down 6:up";
    QTest::newRow("recovering slowly") << rules(3, 1, 100) << "3*- 3*150" << "2:down 3:up 5:degraded";
}

void TestTargetState::changes()
{
    QFETCH(StateRules, rules);
    QFETCH(QString, results);
    TargetState state(rules);
    // The leading :: is needed: inside this class the plain name finds the test slot and hides the
    // free function.
    QTEST(::changes(state, results), "changes");
}

void TestTargetState::countsTheRepliesLostWhileDown_data()
{
    QTest::addColumn<StateRules>("rules");
    QTest::addColumn<QString>("results");
    QTest::addColumn<int>("lost");

    QTest::newRow("the three that made it down") << StateRules() << "5 3*- 5" << 3;
    QTest::newRow("and those after") << StateRules() << "5 65*- 5" << 65;
    // Three answers in a row are needed to recover, so the two single losses in between still
    // belong to the outage: 3 + 1 + 1 = 5.
    QTest::newRow("and those between the recovering answers") << rules(3, 3) << "3*- 5 - 5 - 3*5" << 5;
    QTest::newRow("the latest outage only") << StateRules() << "5 4*- 5 3*- 5" << 3;
}

void TestTargetState::countsTheRepliesLostWhileDown()
{
    QFETCH(StateRules, rules);
    QFETCH(QString, results);
    TargetState state(rules);
    for (const int latency : ResultSequence::parse(results))
        state.add(latency);
    // The count is read after the recovery, so it has to outlast the outage itself and start
    // afresh with the next one.
    QCOMPARE(state.state(), State::Up);
    QTEST(state.outageLost(), "lost");
}

void TestTargetState::newRulesKeepTheState()
{
    TargetState state;
    ::changes(state, QStringLiteral("5 - -"));
    // Two losses are already counted when the limit rises from three to five. Two more make four
    // and change nothing; the fifth brings the target down, reported as index 0 because it is the
    // first result of its call.
    state.setRules(rules(5, 1));
    QCOMPARE(::changes(state, QStringLiteral("- -")), QString());
    QCOMPARE(::changes(state, QStringLiteral("-")), QStringLiteral("0:down"));
    QCOMPARE(state.state(), State::Down);
}

// Needs no windows, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTargetState)
#include "tst_targetstate.moc"
