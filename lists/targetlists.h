// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETLISTS_H
#define ZENTIRO_TARGETLISTS_H

#include "lists/listentry.h"
#include "lists/listreport.h"
#include "settings/settings.h"
#include "lists/reversenames.h"
#include "lists/targetnames.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMessageBox;
class QTableWidget;
class QTextStream;

// Target lists in the window: opening, saving, pasting and dropping lists,
// copying the addresses, and the names of targets. New rows are placed by
// the window's own rule for added addresses, in one batch.
class TargetLists : public QObject
{
    Q_OBJECT

public:
    // Places addresses as "添加IP" does and rebuilds the row buttons.
    using Placer = std::function<void(const QStringList &addresses)>;
    // Empties the table as "全部删除" does.
    using Clearer = std::function<void()>;
    // How the table's addresses are read: every row's that has one, row 0
    // first, and one row's (empty without one).
    struct Reader
    {
        std::function<QStringList()> addresses;
        std::function<QString(int row)> addressAt;
    };
    // Above this many new rows a list asks first.
    static constexpr int largeListRows = 1024;
    // Subnets and ranges give many rows from a few characters: they ask sooner.
    static constexpr int largeRangeRows = 256;
    // The subnets a row's context menu offers to add around its address.
    static constexpr int widestMenuPrefix = 22;
    static constexpr int narrowestMenuPrefix = 30;

    TargetLists(QTableWidget *table, Reader reader, QWidget *window, Placer place, Clearer clear);

    TargetNames &names() { return targetNames; }
    const TargetNames &names() const { return targetNames; }
    Settings &settings() { return userSettings; }

    // Opens a list as the user does, with questions and a report in dialogs.
    void openFile(const QString &path);
    // Opens a list from the command line: the report goes to errors, and only
    // a list of more than largeListRows new rows asks first. False when the
    // file could not be read or holds more than ListParser::maxTargets.
    bool openQuietly(const QString &path, QTextStream &errors);
    // Saves the rows; a failure is reported in a dialog.
    bool saveFile(const QString &path);
    // Adds pasted or dropped text's addresses, with a report in a dialog.
    void pasteText(const QString &text);
    void copyAllAddresses() const;
    // The name dialog of a row's address.
    void editName(int row);

    // The list actions of the table's context menu; row is -1 off the rows.
    void addMenuActions(QMenu *menu, int row);
    // Looks up the host names of the rows' addresses, each once per run.
    void lookUpHostNames();
    // Another resolver for the host names; the test suite's slow one.
    void setResolver(ReverseNames::Resolver resolver);
    const ReverseNames &hostNameLookups() const { return *reverseNames; }
    // The path last opened or saved, empty if none.
    QString lastListPath() const { return lastPath; }

signals:
    // A list file was opened or saved.
    void listUsed(const QString &path);
    // A name changed: views that show it catch up.
    void namesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingLoad
    {
        ParsedList parsed;
        QString path; // the list file; empty for pasted text
        ListReport::Unit unit = ListReport::Unit::Line;
        bool mayReplace = false;
        bool replace = false;
        bool quiet = false; // the report went to standard error
    };

    void createActions();
    void addSubnetMenu(QMenu *menu, const QString &address);
    void chooseListToOpen();
    void chooseFileToSave();
    void pasteClipboard();
    void askAddOrReplace();
    void askLargeList(int newRows);
    void finishLoad();
    void applyLoad(const PendingLoad &load);
    void reportLoad();
    int newRowCount(const PendingLoad &load) const;
    static int questionRows(const PendingLoad &load);
    // The table's rows once the load is done.
    int rowsAfter(const PendingLoad &load, int newRows) const;
    // rows is what the table would hold, 0 when the list alone is too long.
    void refuseTooMany(ListReport::Unit unit, int rows);
    QList<ListEntry> tableEntries() const;
    QMessageBox *question(const QString &objectName, const QString &text);
    void showMessage(const QString &objectName, const QString &text, bool warning);
    void setName(const QString &address, const QString &name);
    void useList(const QString &path);
    void setRememberList(bool remember);
    void hostNameFound(const QString &address, const QString &host);

    QPointer<QTableWidget> table;
    Reader read;
    QWidget *window;
    Placer place;
    Clearer clear;
    TargetNames targetNames;
    PendingLoad pending;
    QString lastPath;
    QAction *openAction;
    QAction *saveAction;
    QAction *pasteAction;
    QAction *copyAllAction;
    QAction *rememberAction;
    Settings userSettings;
    ReverseNames *reverseNames = nullptr;
};

#endif // ZENTIRO_TARGETLISTS_H
