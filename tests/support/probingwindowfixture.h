// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROBINGWINDOWFIXTURE_H
#define ZENTIRO_PROBINGWINDOWFIXTURE_H

#include "support/echoresponder.h"
#include "support/messagecapture.h"
#include "support/windowfixture.h"

#include <memory>

// The fixture of the window suites that probe: inside the private network
// namespace, the tests' own echo responder (answering at once unless told
// otherwise), the debug lines and the shown window, new for each test
// function. A suite with more to set up has its own init() and cleanup()
// call openProbingWindow() and closeProbingWindow().
class ProbingWindowFixture : public WindowFixture
{
    Q_OBJECT

protected:
    void openProbingWindow();
    void closeProbingWindow();

    std::unique_ptr<EchoResponder> responder;
    std::unique_ptr<MessageCapture> capture;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

#endif // ZENTIRO_PROBINGWINDOWFIXTURE_H
