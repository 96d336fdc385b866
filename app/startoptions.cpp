// SPDX-License-Identifier: MIT
#include "app/startoptions.h"

// Turns the program's arguments into a StartOptions value and builds the help, version and
// endpoint failure texts. parse() walks the arguments with one index: it matches some options
// itself, offers others to takeTrace() and leaves the rest to take(), which knows the plain flags
// and the list. valueOf() moves that same index past a value it uses up, so the loop doesn't read
// the value again as an argument. Nothing here prints or stops at a mistake; complaints gather in
// problems, without line ends.
StartOptions StartOptions::parse(const QStringList &arguments)
{
    StartOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Only the first -- ends the options; whatever follows goes to take() as a list, so
        // zentiro -- --start opens a file named --start.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const QString listenOption = QStringLiteral("--metrics-listen");
        if (!optionsEnded
            && (argument == listenOption || argument.startsWith(listenOption + QLatin1Char('=')))) {
            // Without a value too: the endpoint then refuses it and says so.
            options.metricsRequested = true;
            options.metricsListen = valueOf(listenOption, arguments, &i);
            continue;
        }
        if (!optionsEnded && options.takeTrace(argument, arguments, &i))
            continue;
        const QString settingsOption = QStringLiteral("--settings");
        if (!optionsEnded
            && (argument == settingsOption || argument.startsWith(settingsOption + QLatin1Char('=')))) {
            options.settingsRequested = true;
            options.settingsFile = valueOf(settingsOption, arguments, &i);
            continue;
        }
        const QString storeOption = QStringLiteral("--store");
        if (!optionsEnded
            && (argument == storeOption || argument.startsWith(storeOption + QLatin1Char('=')))) {
            options.store = valueOf(storeOption, arguments, &i);
            // Reached with --store as the last argument and with --store= alike.
            if (options.store.isEmpty())
                options.problems.append(QStringLiteral("zentiro: --store needs a folder; ignored"));
            continue;
        }
        options.take(argument, optionsEnded);
    }
    // Checked after the loop, since --headless may come after --settings. Only a line is added;
    // settingsFile keeps its value.
    if (options.settingsRequested && !options.headless)
        options.problems.append(QStringLiteral("zentiro: --settings is for --headless; ignored"));
    return options;
}

bool StartOptions::takeTrace(const QString &argument, const QStringList &arguments, int *i)
{
    const QString traceOption = QStringLiteral("--trace");
    const QString roundsOption = QStringLiteral("--rounds");
    // Matching the whole name, or the name and =, keeps --trace-outages from being taken for
    // --trace.
    if (argument == traceOption || argument.startsWith(traceOption + QLatin1Char('='))) {
        traceRequested = true;
        trace = valueOf(traceOption, arguments, i);
    } else if (argument == roundsOption || argument.startsWith(roundsOption + QLatin1Char('='))) {
        bool number = false;
        traceRounds = valueOf(roundsOption, arguments, i).toInt(&number);
        // A value that is missing, no number or beyond int's range gives 0, not the default 10, so
        // it stays distinct from an option never given. A negative number is kept as it is.
        if (!number)
            traceRounds = 0;
    } else if (argument == QLatin1String("--numeric")) {
        traceNumeric = true;
    } else if (argument == QLatin1String("--trace-outages")) {
        traceOutages = true;
    } else {
        return false;
    }
    return true;
}

void StartOptions::take(const QString &argument, bool optionsEnded)
{
    // A lone - is too short for an option and counts as a list, as does everything after --.
    const bool option = !optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
    if (option) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            help = true;
        else if (argument == QLatin1String("--version"))
            version = true;
        else if (argument == QLatin1String("--start"))
            start = true;
        else if (argument == QLatin1String("--headless"))
            headless = true;
        else
            problems.append(QStringLiteral("zentiro: unknown option %1 ignored").arg(argument));
        return;
    }
    // The first list wins, while a repeated option with a value keeps the last one.
    if (list.isEmpty())
        list = argument;
    else
        problems.append(QStringLiteral("zentiro: one list at a time; %1 ignored").arg(argument));
}

QString StartOptions::valueOf(const QString &name, const QStringList &arguments, int *i)
{
    const QString &argument = arguments.at(*i);
    // For --rounds=5 the name has 8 characters, so mid(9) gives 5; --rounds= gives an empty text.
    if (argument.startsWith(name + QLatin1Char('=')))
        return argument.mid(name.size() + 1);
    if (*i + 1 >= arguments.size())
        return QString();
    // Leaves the index on the value, and the loop's own step then passes it. With --store DIR
    // hosts.txt, the index goes from 1 to 2 here and the loop reads hosts.txt at 3.
    return arguments.at(++*i);
}

QString StartOptions::usage()
{
    // The default of 10 rounds named here is traceRounds' initial value in the header; change both
    // together.
    return QStringLiteral(
        "Usage: zentiro [--start] [--metrics-listen ADDRESS:PORT] [--trace-outages] [LIST]\n"
        "       zentiro --headless [--metrics-listen ADDRESS:PORT] [--settings FILE]\n"
        "                          [--store DIR] LIST\n"
        "       zentiro --trace ADDRESS [--rounds N] [--numeric]\n"
        "Watch the round-trip latency of hosts on the local network.\n"
        "\n"
        "  LIST        open this target list: one target a line (an IPv4 or IPv6\n"
        "              address, a host name, a subnet or a range), optionally\n"
        "              followed by a name; # starts a comment\n"
        "  --start     start probing once the window shows\n"
        "  --headless  probe LIST without a window until SIGTERM or SIGINT; SIGHUP\n"
        "              and a change of LIST read it again\n"
        "  --metrics-listen ADDRESS:PORT\n"
        "              serve Prometheus metrics at http://ADDRESS:PORT/metrics,\n"
        "              e.g. 127.0.0.1:9469\n"
        "  --trace ADDRESS\n"
        "              trace the route to ADDRESS for N rounds a second apart\n"
        "              (--rounds, 10 by default), print each hop's figures and\n"
        "              exit: 0 when the target answered, 1 when it did not;\n"
        "              --numeric shows no reverse names\n"
        "  --trace-outages\n"
        "              with the window or --headless: trace the route to each\n"
        "              target that goes down and note the last hop that answered\n"
        "              in the event log\n"
        "  --settings FILE\n"
        "              with --headless: send alerts to the channels of this settings\n"
        "              file (see docs/alerts.md) instead of the user's own\n"
        "  --store DIR keep every result in a sample store in DIR (with --headless;\n"
        "              the window's is set in its preferences)\n"
        "  --help      show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Qt's own options, such as -platform NAME or -style NAME, are taken too.\n");
}

QString StartOptions::versionText()
{
    return QStringLiteral("zentiro %1\n").arg(QStringLiteral(ZENTIRO_VERSION));
}

QString StartOptions::metricsFailure(const QString &addressPort, const QString &error)
{
    if (addressPort.isEmpty())
        return QStringLiteral("zentiro: metrics endpoint: %1").arg(error);
    // One arg() call fills both places in a single pass. Chained calls would also replace a %2
    // inside the address, as in [fe80::1%2]:9469, with the error.
    return QStringLiteral("zentiro: metrics endpoint %1: %2").arg(addressPort, error);
}
