// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_QUITSIGNALS_H
#define ZENTIRO_QUITSIGNALS_H

#include <QObject>

// Turns the system's requests to end the program (SIGTERM, SIGINT and
// SIGHUP; a console's Ctrl+C or closing on Windows) into a signal on the main
// thread, so that the program can stop its work and exit cleanly. Made
// once, early, and kept until the program's work is done: requests from its
// end on are ignored.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the requests could not be caught; they then end the
    // program as they would have anyway.
    bool install();

signals:
    void quitRequested();

private:
    void onRequest();
};

#endif // ZENTIRO_QUITSIGNALS_H
