// SPDX-License-Identifier: MIT
#include "lists/targetlists.h"

#include "dialogs/savefiledialog.h"
#include "lists/listfile.h"
#include "lists/listformat.h"
#include "lists/listparser.h"
#include "lists/targetrange.h"
#include "lists/targettext.h"
#include "lists/pastesplitter.h"
#include "settings/settingkeys.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QtEndian>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QTableWidget>
#include <QTextStream>
#include <QUrl>

namespace {
// Loads target lists from files, the command line, the clipboard and drops into the table, and
// saves or copies them back. Each source fills the one pending load; questions about replacing or
// size are asked in dialogs that do not block, and their answers continue with that same member.
// The limit is checked before anything changes, then applyLoad names the targets and hands the
// addresses to the window's placer in one batch. Rows are matched by rowKey, not by text, when
// counting and when loading, so that both agree on what is new.
const char *const listFilter = "目标列表 (*.txt *.list);;所有文件 (*)";

// An address's value: 10.0.0.010 and 10.0.0.10 are one row.
QString addressValue(const QString &address)
{
    return ListParser::identity(address);
}

// Which row a target is: an address by its value, a name by its one text.
QString rowKey(const QString &target)
{
    if (TargetText::kindOf(target) == TargetText::Kind::Name)
        return TargetText::key(target);
    return addressValue(target);
}
} // namespace

TargetLists::TargetLists(QTableWidget *targetTable, Reader reader, QWidget *mainWindow, Placer placer,
                         Clearer clearer)
    : QObject(mainWindow), table(targetTable), read(std::move(reader)), window(mainWindow), place(std::move(placer)),
      clear(std::move(clearer))
{
    createActions();
    // Creates reverseNames, which lookUpHostNames() and hostNameLookups() dereference without a
    // check.
    setResolver(&ReverseNames::systemResolver);
    // Files and text dropped anywhere on the window that no widget takes.
    mainWindow->setAcceptDrops(true);
    mainWindow->installEventFilter(this);
}

void TargetLists::createActions()
{
    openAction = new QAction(QStringLiteral("打开目标列表…"), this);
    openAction->setObjectName(QStringLiteral("openListAction"));
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &TargetLists::chooseListToOpen);
    saveAction = new QAction(QStringLiteral("保存目标列表…"), this);
    saveAction->setObjectName(QStringLiteral("saveListAction"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &TargetLists::chooseFileToSave);
    // Added to the window as well, so that the shortcuts work without the context menu having been
    // opened.
    window->addAction(openAction);
    window->addAction(saveAction);

    // Only on the table: the octet boxes and a cell being edited paste as usual.
    pasteAction = new QAction(QStringLiteral("粘贴地址"), this);
    pasteAction->setObjectName(QStringLiteral("pasteAddressesAction"));
    pasteAction->setShortcut(QKeySequence::Paste);
    pasteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(pasteAction, &QAction::triggered, this, &TargetLists::pasteClipboard);
    table->addAction(pasteAction);

    copyAllAction = new QAction(QStringLiteral("复制所有地址"), this);
    copyAllAction->setObjectName(QStringLiteral("copyAllAddressesAction"));
    connect(copyAllAction, &QAction::triggered, this, &TargetLists::copyAllAddresses);

    rememberAction = new QAction(QStringLiteral("启动时打开上次的目标列表"), this);
    rememberAction->setObjectName(QStringLiteral("rememberListAction"));
    rememberAction->setCheckable(true);
    // Connected to triggered, not toggled: addMenuActions() sets the check mark from the settings,
    // and that must not write them again.
    connect(rememberAction, &QAction::triggered, this, &TargetLists::setRememberList);
}

void TargetLists::setResolver(ReverseNames::Resolver resolver)
{
    // Null on the first call, where delete does nothing. The connection goes with the old object,
    // so the new one is connected afresh; names already found stay in targetNames.
    delete reverseNames;
    reverseNames = new ReverseNames(this, std::move(resolver));
    connect(reverseNames, &ReverseNames::found, this, &TargetLists::hostNameFound);
}

void TargetLists::lookUpHostNames()
{
    reverseNames->lookUp(read.addresses());
}

void TargetLists::hostNameFound(const QString &address, const QString &host)
{
    targetNames.setHostName(address, host);
    emit namesChanged();
}

void TargetLists::setRememberList(bool remember)
{
    SettingChanges changes;
    changes.set(SettingKeys::openLastList, remember);
    // Switching on records the list already in use, so it need not be opened again to be
    // remembered. Switching off leaves the stored path as it is.
    if (remember && !lastPath.isEmpty())
        changes.set(SettingKeys::lastList, QFileInfo(lastPath).absoluteFilePath());
    userSettings.apply(changes);
}

void TargetLists::useList(const QString &path)
{
    lastPath = path;
    // Remembered only where the user asked for it.
    if (userSettings.value(SettingKeys::openLastList))
        userSettings.setValue(SettingKeys::lastList, QFileInfo(path).absoluteFilePath());
    emit listUsed(path);
}

void TargetLists::addMenuActions(QMenu *menu, int row)
{
    if (row >= 0) {
        // The menu entry holds the row number, which may be out of date when it is chosen;
        // editName() checks it again.
        QAction *name = menu->addAction(QStringLiteral("设置名称…"), this,
                                        [this, row] { editName(row); });
        name->setObjectName(QStringLiteral("setNameAction"));
        addSubnetMenu(menu, read.addressAt(row));
    }
    // These actions belong to this object, not to the menu, so they outlive it and can be added to
    // the next one.
    menu->addAction(copyAllAction);
    menu->addAction(pasteAction);
    menu->addSeparator();
    menu->addAction(openAction);
    menu->addAction(saveAction);
    // Read only here: without a preference set there is nothing to read.
    rememberAction->setChecked(userSettings.value(SettingKeys::openLastList));
    menu->addAction(rememberAction);
}

// Beside the designed button's /24: the other subnets offices and server
// segments use, added as a paste of the subnet would be.
void TargetLists::addSubnetMenu(QMenu *menu, const QString &address)
{
    std::uint32_t value = 0;
    // The subnets are IPv4 only, so a row with a host name or an IPv6 address gets no submenu. The
    // value comes back in network byte order, hence the swap below.
    if (!ListParser::refusal(address, &value).isEmpty())
        return;
    QMenu *subnets = menu->addMenu(QStringLiteral("添加所在网段"));
    subnets->setObjectName(QStringLiteral("addSubnetMenu"));
    for (int prefix = widestMenuPrefix; prefix <= narrowestMenuPrefix; ++prefix) {
        const TargetRange range = TargetRange::subnetOf(qFromBigEndian(value), prefix);
        const QString subnet = QStringLiteral("%1/%2").arg(TargetRange::text(range.first - 1)).arg(prefix);
        QAction *action = subnets->addAction(QStringLiteral("%1（%2 个地址）").arg(subnet).arg(range.count()), this,
                                             [this, subnet] { pasteText(subnet); });
        action->setObjectName(QStringLiteral("addSubnet%1Action").arg(prefix));
    }
}

void TargetLists::chooseListToOpen()
{
    auto *dialog = new QFileDialog(window, QStringLiteral("打开目标列表"), QFileInfo(lastPath).path(),
                                   QString::fromUtf8(listFilter));
    dialog->setObjectName(QStringLiteral("openListDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &TargetLists::openFile);
    // Returns at once; the dialog deletes itself when closed, and openFile() runs only if a file
    // was chosen.
    dialog->open();
}

void TargetLists::chooseFileToSave()
{
    const QString start = lastPath.isEmpty() ? QStringLiteral("targets.txt") : lastPath;
    QFileDialog *dialog = openSaveFileDialog(
        window, { QStringLiteral("saveListDialog"), QStringLiteral("保存目标列表"), start,
                  QString::fromUtf8(listFilter), QStringLiteral("txt") });
    connect(dialog, &QFileDialog::fileSelected, this, &TargetLists::saveFile);
}

void TargetLists::openFile(const QString &path)
{
    QString error;
    ParsedList parsed;
    if (!ListFile::read(path, &parsed, &error, ListParser::Targets::Names)) {
        showMessage(QStringLiteral("listErrorMessage"), error, true);
        return;
    }
    // Checked before pending is touched. The 0 selects the message that the list alone is too
    // long, as no row count is known.
    if (parsed.overLimit) {
        refuseTooMany(ListReport::Unit::Line, 0);
        return;
    }
    pending = {parsed, path, ListReport::Unit::Line, true, false, false};
    // With nothing to add or nothing in the table, adding and replacing come to the same, so the
    // question is skipped. An empty list still goes on, to be reported as such.
    if (pending.parsed.entries.isEmpty() || table->rowCount() == 0)
        finishLoad();
    else
        askAddOrReplace();
}

bool TargetLists::openQuietly(const QString &path, QTextStream &errors)
{
    QString error;
    ParsedList parsed;
    if (!ListFile::read(path, &parsed, &error, ListParser::Targets::Names)) {
        errors << "zentiro: " << error << '\n';
        return false;
    }
    // Stored in the member, not a local, because askLargeList() reads it again when the answer
    // comes. A list opened this way is added to the rows, never put in their place.
    pending = {parsed, path, ListReport::Unit::Line, false, false, true};
    const int newRows = newRowCount(pending);
    if (parsed.overLimit || rowsAfter(pending, newRows) > ListParser::maxTargets) {
        errors << ListReport::overLimitLine(path) << '\n';
        return false;
    }
    // Written before any question, so the refusals are reported even if the large list is then
    // cancelled.
    const QString report = ListReport::refusedText(parsed.refused, ListReport::Unit::Line);
    if (!report.isEmpty())
        errors << "zentiro: " << path << ": " << report << '\n';
    // The same question as a list opened in the window: a list on the
    // command line may be as large by mistake.
    if (newRows > questionRows(pending))
        askLargeList(newRows);
    else
        applyLoad(pending);
    // Also true while the question is still open: the caller can't take it as a sign that the rows
    // are in the table.
    return true;
}

void TargetLists::pasteClipboard()
{
    pasteText(QGuiApplication::clipboard()->text());
}

void TargetLists::pasteText(const QString &text)
{
    // The empty path marks text that is no file: applyLoad() then leaves the last list and its
    // setting alone.
    pending = {PasteSplitter::split(text, ListParser::maxTargets, ListParser::Targets::Names), QString(), ListReport::Unit::Item,
               false, false, false};
    if (pending.parsed.overLimit) {
        refuseTooMany(ListReport::Unit::Item, 0);
        return;
    }
    finishLoad();
}

void TargetLists::askAddOrReplace()
{
    QMessageBox *box = question(QStringLiteral("addOrReplaceQuestion"),
                                QStringLiteral("表格中已有 %1 个目标。要把列表中的目标添加到它们之后，还是替换它们？")
                                    .arg(table->rowCount()));
    QPushButton *add = box->addButton(QStringLiteral("添加"), QMessageBox::AcceptRole);
    add->setObjectName(QStringLiteral("addButton"));
    QPushButton *replace = box->addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("replaceButton"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(add);
    box->setEscapeButton(cancel);
    // Runs after askAddOrReplace() has returned, and acts on pending as it stands at the click.
    // Cancel and Escape leave the table untouched.
    connect(box, &QMessageBox::buttonClicked, this, [this, add, replace](QAbstractButton *clicked) {
        if (clicked != add && clicked != replace)
            return;
        // Has to be set before finishLoad(), which counts new rows and the final size differently
        // for a replacement.
        pending.replace = clicked == replace;
        finishLoad();
    });
    box->open();
}

void TargetLists::askLargeList(int newRows)
{
    const QString text = pending.parsed.expanded
        ? QStringLiteral("网段和地址范围展开后将添加 %1 个新目标，多于一个 /24 网段。确定要全部添加吗？")
        : QStringLiteral("将添加 %1 个新目标，远多于一个 /24 网段。确定要全部添加吗？");
    QMessageBox *box = question(QStringLiteral("largeListQuestion"), text.arg(newRows));
    QPushButton *yes = box->addButton(QStringLiteral("全部添加"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("addAllButton"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Enter cancels here, unlike in the question before, so that a large list is not added by a
    // stray key.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton *clicked) {
        if (clicked != yes)
            return;
        applyLoad(pending);
        // A quiet load has already written its refusals to the error stream; a dialog would repeat
        // them.
        if (!pending.quiet)
            reportLoad();
    });
    box->open();
}

// After any question about replacing: asks about a large list, or loads.
void TargetLists::finishLoad()
{
    const int newRows = newRowCount(pending);
    const int rows = rowsAfter(pending, newRows);
    // The limit comes before the large list question, so nobody confirms a load that is then
    // refused. The count is passed on because here the table and the list together are too many.
    if (rows > ListParser::maxTargets) {
        refuseTooMany(pending.unit, rows);
        return;
    }
    if (newRows > questionRows(pending)) {
        askLargeList(newRows);
        return;
    }
    applyLoad(pending);
    reportLoad();
}

void TargetLists::reportLoad()
{
    QString report = ListReport::refusedText(pending.parsed.refused, pending.unit);
    // Without this a load that found nothing would end in silence. A load with entries and no
    // refusals shows no message, as the new rows speak for themselves.
    if (report.isEmpty() && pending.parsed.entries.isEmpty())
        report = pending.unit == ListReport::Unit::Line ? QStringLiteral("列表中没有地址。")
                                                        : QStringLiteral("粘贴的内容中没有地址。");
    if (!report.isEmpty())
        showMessage(QStringLiteral("listReportMessage"), report, true);
}

int TargetLists::newRowCount(const PendingLoad &load) const
{
    QSet<QString> listed;
    if (!load.replace) {
        const QStringList addresses = read.addresses();
        for (const QString &address : addresses)
            listed.insert(rowKey(address));
    }
    int count = 0;
    for (const ListEntry &entry : load.parsed.entries) {
        const QString value = rowKey(entry.address);
        if (!listed.contains(value)) {
            // Remembered at once, so a target listed twice counts once.
            listed.insert(value);
            ++count;
        }
    }
    return count;
}

int TargetLists::questionRows(const PendingLoad &load)
{
    return load.parsed.expanded ? largeRangeRows : largeListRows;
}

int TargetLists::rowsAfter(const PendingLoad &load, int newRows) const
{
    // Takes rows from the table itself, so a row without an address counts too, though
    // read.addresses() skips it.
    return (load.replace ? 0 : table->rowCount()) + newRows;
}

void TargetLists::refuseTooMany(ListReport::Unit unit, int rows)
{
    const QString what = unit == ListReport::Unit::Line ? QStringLiteral("列表") : QStringLiteral("粘贴的内容");
    const QString limit = QString::number(ListParser::maxTargets);
    // A positive count means the table would grow too large; 0 means the text alone is over the
    // limit, where reading stopped and no total exists.
    const QString why = rows > 0 ? QStringLiteral("载入后表格中将有 %1 个目标，超过 %2 个。").arg(rows).arg(limit)
                                 : QStringLiteral("%1中的目标超过 %2 个。").arg(what, limit);
    showMessage(QStringLiteral("tooManyTargetsMessage"),
                why + QStringLiteral("每个目标占用一个线程，Zentiro 最多探测 %1 个目标；%2未载入。").arg(limit, what),
                true);
}

void TargetLists::applyLoad(const PendingLoad &load)
{
    // A list counts as opened once it is loaded, not when a question about it is cancelled.
    if (!load.path.isEmpty())
        useList(load.path);
    // Returns before clear(), so a load without entries can't empty the table.
    if (load.parsed.entries.isEmpty())
        return;
    // Must come before the addresses are read below: after clearing, no old row's text is matched
    // and the list's own writing is used.
    if (load.replace)
        clear();
    // A row already in the table keeps its text: the list's way of writing
    // the same address names the same row.
    QHash<QString, QString> rows;
    for (const QString &address : read.addresses())
        rows.insert(rowKey(address), address);
    QStringList addresses;
    addresses.reserve(load.parsed.entries.size());
    for (const ListEntry &entry : load.parsed.entries) {
        const QString address = rows.value(rowKey(entry.address), entry.address);
        addresses.append(address);
        // An entry without a name keeps the one the target already has. Of several names for one
        // target the last wins.
        if (!entry.name.isEmpty())
            targetNames.setName(address, entry.name);
    }
    // The batch may hold repeats and addresses already in the table; it is not thinned out here.
    place(addresses);
    // Sent after placing, so that a view catching up finds both the names and the rows.
    emit namesChanged();
}

QList<ListEntry> TargetLists::tableEntries() const
{
    QList<ListEntry> entries;
    const QStringList addresses = read.addresses();
    // The size before the append plus one numbers the entries from 1, like lines of a list.
    for (const QString &address : addresses)
        entries.append({address, targetNames.name(address), int(entries.size()) + 1});
    return entries;
}

bool TargetLists::saveFile(const QString &path)
{
    QString error;
    // A failed write returns before useList(), so the last list and the remembered path still name
    // the earlier file.
    if (!ListFile::write(path, tableEntries(), &error)) {
        showMessage(QStringLiteral("listErrorMessage"), error, true);
        return false;
    }
    useList(path);
    return true;
}

void TargetLists::copyAllAddresses() const
{
    QGuiApplication::clipboard()->setText(ListFormat::addressLines(read.addresses()));
}

void TargetLists::editName(int row)
{
    if (row < 0 || row >= table->rowCount())
        return;
    // Read now and captured by the dialog's connection: if rows move or vanish while it is open,
    // the name still goes to the address it was asked for.
    const QString address = read.addressAt(row);
    auto *dialog = new QInputDialog(window);
    dialog->setObjectName(QStringLiteral("nameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("设置名称"));
    dialog->setLabelText(QStringLiteral("%1 的名称（留空则清除）：").arg(address));
    dialog->setTextValue(targetNames.name(address));
    // A name stands in a list line: no comment mark, no control characters.
    if (auto *edit = dialog->findChild<QLineEdit *>()) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[^#\\x{0}-\\x{1f}\\x{7f}]*")), edit));
    }
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, address](const QString &name) { setName(address, name); });
    dialog->open();
}

void TargetLists::setName(const QString &address, const QString &name)
{
    const QString cleaned = ListParser::cleanName(name);
    // Checked here too, as the validator only guards typing in the dialog. A name that can't be
    // stored leaves the old one in place.
    if (!ListParser::isStorableName(cleaned))
        return;
    targetNames.setName(address, cleaned);
    emit namesChanged();
}

QMessageBox *TargetLists::question(const QString &objectName, const QString &text)
{
    // The caller adds its buttons and opens the box, which deletes itself once closed and must not
    // be kept.
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Zentiro"), text,
                                QMessageBox::NoButton, window);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void TargetLists::showMessage(const QString &objectName, const QString &text, bool warning)
{
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Zentiro"), text, QMessageBox::Ok, window);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Does not wait for the user: callers go on at once.
    box->open();
}

bool TargetLists::eventFilter(QObject *watched, QEvent *event)
{
    // False passes the event on to its usual handling.
    if (watched != window)
        return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Drag enter and drag move events derive from QDropEvent, so one cast serves both. Without
        // accepting them here, the window would get no drop.
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData()->hasUrls() || drag->mimeData()->hasText()) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *data = drop->mimeData();
    // Files are tried before text, since a drag may carry both and the text may be just the path.
    // Only the first local file is opened. A drag with web links alone falls through to its text,
    // if it has one.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile()) {
            drop->acceptProposedAction();
            openFile(url.toLocalFile());
            return true;
        }
    }
    if (!data->hasText())
        return false;
    drop->acceptProposedAction();
    pasteText(data->text());
    return true;
}
