// SPDX-License-Identifier: MIT
// The echo responder as a process of its own, for tests whose own process
// must not hold CAP_NET_RAW. Runs until SIGTERM or SIGINT.
//
//   zentiro_echoresponder [TARGET|default[:key=value,...]]...
//
// Keys, after EchoResponder::Behaviour: reply=0|1, delay=ms, stale=0|1,
// wrongIdentifier=n, wrongSequence=n, wrongCode=n, tooShort=n, oversized=n, fromOthers=n,
// unreachable=none|target|other, unreachableCode=n, otherSource=address.
// Prints "listening" on standard output once requests are being received.
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include "support/echoresponder.h"

namespace {

// Turns command-line arguments into responder behaviours, then serves until a stop signal. main()
// splits each argument into a target and settings, applySetting() stores one setting, and
// parseCount() accepts only whole numbers from zero up. All behaviours are set before the
// responder starts, and the signals are blocked before that too. The exit status is 2 for a bad
// setting, 1 if the responder cannot start and 0 after a signal.
bool parseCount(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 0;
}

// The two keys with textual values are handled first, because the rest must pass parseCount().
// Returns false for an unknown key or a bad value; the text of otherSource is not checked here.
bool applySetting(EchoResponder::Behaviour &behaviour, const QString &key, const QString &value)
{
    int number = 0;
    if (key == QLatin1String("unreachable")) {
        if (value == QLatin1String("none"))
            behaviour.unreachable = EchoResponder::Unreachable::None;
        else if (value == QLatin1String("target"))
            behaviour.unreachable = EchoResponder::Unreachable::FromTarget;
        else if (value == QLatin1String("other"))
            behaviour.unreachable = EchoResponder::Unreachable::FromOther;
        else
            return false;
        return true;
    }
    if (key == QLatin1String("otherSource")) {
        behaviour.otherSource = value;
        return true;
    }
    if (!parseCount(value, &number))
        return false;
    if (key == QLatin1String("reply"))
        behaviour.reply = number != 0;
    else if (key == QLatin1String("delay"))
        behaviour.delayMs = number;
    else if (key == QLatin1String("stale"))
        behaviour.staleDuplicate = number != 0;
    else if (key == QLatin1String("wrongIdentifier"))
        behaviour.wrongIdentifier = number;
    else if (key == QLatin1String("wrongSequence"))
        behaviour.wrongSequence = number;
    else if (key == QLatin1String("wrongCode"))
        behaviour.wrongCode = number;
    else if (key == QLatin1String("tooShort"))
        behaviour.tooShort = number;
    else if (key == QLatin1String("oversized"))
        behaviour.oversized = number;
    else if (key == QLatin1String("fromOthers"))
        behaviour.fromOthers = number;
    else if (key == QLatin1String("unreachableCode"))
        behaviour.unreachableCode = number;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    EchoResponder responder;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const int colon = argument.indexOf(QLatin1Char(':'));
        const QString target = argument.left(colon);
        // Fresh for each argument, so a target starts from the built-in defaults and takes nothing
        // from a "default" argument.
        EchoResponder::Behaviour behaviour;
        const QStringList settings = colon < 0 ? QStringList()
                                               : argument.mid(colon + 1).split(QLatin1Char(','));
        for (const QString &setting : settings) {
            const int equals = setting.indexOf(QLatin1Char('='));
            // A colon with nothing after it yields one empty setting, which has no equals sign and
            // is refused.
            if (equals < 0 || !applySetting(behaviour, setting.left(equals), setting.mid(equals + 1))) {
                std::fprintf(stderr, "echoresponder: bad setting \"%s\" in %s\n",
                             qPrintable(setting), argv[i]);
                return 2;
            }
        }
        if (target == QLatin1String("default"))
            responder.setDefaultBehaviour(behaviour);
        else
            responder.setBehaviour(target, behaviour); // stops on a bad address
    }

    // Taken by sigwait() only, so the responder's thread never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Has to come before start(): a new thread inherits the mask, and an unblocked SIGTERM would
    // end the process before stop() could run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!responder.start()) {
        std::fprintf(stderr, "echoresponder: %s\n", qPrintable(responder.errorString()));
        return 1;
    }
    std::printf("listening\n");
    // Output to a pipe is buffered in full, so without the flush a waiting parent would not see
    // the line.
    std::fflush(stdout);

    int signal = 0;
    // sigwait() returns an error number on failure and zero once a signal is taken, so failures
    // are retried.
    while (sigwait(&stopSignals, &signal) != 0) {
    }
    responder.stop();
    return 0;
}
