// SPDX-License-Identifier: MIT
#include "alerts/eventlogwindow.h"

#include "alerts/eventlogmodel.h"
#include "dialogs/savefiledialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Many changes at once are shown together.
constexpr int refreshDelayMs = 250;
} // namespace

// Puts the filter and export button above the table and the note on dropped events below it. The
// log is held by reference, by the model too, so it must outlive the window.
EventLogWindow::EventLogWindow(const EventLog &log, EventLog::NameOf nameOf, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , log(log)
    , nameOf(nameOf)
{
    setObjectName(QStringLiteral("eventLogWindow"));
    setWindowTitle(QStringLiteral("事件"));
    // Closing destroys the window, so a plain pointer to it kept elsewhere is no longer valid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // This moves the parameter, not the member of the same name, which was copied earlier and is
    // still needed by exportTo().
    model = new EventLogModel(log, std::move(nameOf), this);
    filter = new QLineEdit;
    filter->setObjectName(QStringLiteral("eventFilterEdit"));
    filter->setPlaceholderText(QStringLiteral("按地址或名称筛选"));
    filter->setClearButtonEnabled(true);
    // Typing filters at once and does not wait for the refresh timer.
    connect(filter, &QLineEdit::textChanged, model, &EventLogModel::setFilter);
    auto *exportButton = new QPushButton(QStringLiteral("导出 CSV…"));
    exportButton->setObjectName(QStringLiteral("exportEventsButton"));
    connect(exportButton, &QPushButton::clicked, this, &EventLogWindow::chooseExportFile);
    auto *top = new QHBoxLayout;
    top->addWidget(filter);
    top->addWidget(exportButton);

    auto *view = new QTableView;
    view->setObjectName(QStringLiteral("eventTable"));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    droppedNote = new QLabel;
    droppedNote->setObjectName(QStringLiteral("droppedEventsNote"));

    // Installed on the window, this layout makes it the parent of the widgets created above
    // without one, so they are deleted along with it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view);
    layout->addWidget(droppedNote);
    resize(760, 420);

    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(refreshDelayMs);
    connect(&refreshTimer, &QTimer::timeout, this, &EventLogWindow::showNow);
    // The model has read the log already; this first call also sets the text and visibility of the
    // note.
    showNow();
}

void EventLogWindow::refresh()
{
    // A running timer is not restarted, or a steady stream of events would put the update off for
    // good. Changes at 0, 100 and 200 ms lead to one update at about 250 ms.
    if (!refreshTimer.isActive())
        refreshTimer.start();
}

void EventLogWindow::showNow()
{
    model->refresh();
    const qint64 dropped = log.droppedCount();
    // Hidden while nothing was dropped, so it takes no room in the layout.
    droppedNote->setText(dropped > 0 ? QStringLiteral("为节省内存，最早的 %1 个事件已舍去。").arg(dropped) : QString());
    droppedNote->setVisible(dropped > 0);
}

void EventLogWindow::chooseExportFile()
{
    QFileDialog *dialog = openSaveFileDialog(
        this, { QStringLiteral("exportEventsDialog"), QStringLiteral("导出事件"),
                QStringLiteral("zentiro-events.csv"), QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv") });
    // The path arrives by signal once the user has chosen one; a cancelled dialog writes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, &EventLogWindow::exportTo);
}

// Writes the whole log, oldest first, whatever the filter shows at the moment.
bool EventLogWindow::exportTo(const QString &path)
{
    QSaveFile file(path);
    const QByteArray csv = log.toCsv(nameOf);
    // The steps run in this order and stop at the first failure. A file already at the path is
    // replaced only by commit(), so a failed export leaves it unchanged.
    if (file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit())
        return true;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("导出事件"),
                                QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("exportFailedMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns without waiting for the user, so false reaches the caller while the message is still
    // open; the box deletes itself when closed.
    box->open();
    return false;
}
