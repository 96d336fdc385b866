// SPDX-License-Identifier: MIT
#include "support/preferencepages.h"

#include "alerts/preferencesdialog.h"

#include <QListWidget>
#include <QStackedWidget>
#include <QTest>

namespace {
// The dialog opens window-modal on the next turns of the event loop.
constexpr int preferencesOpenWaitMs = 10000;
} // namespace

namespace PreferencePages {

PreferencesDialog *open(QWidget &window)
{
    // The shortcut belongs to the window: after an earlier dialog it must be
    // the active one again.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, preferencesOpenWaitMs))
        return nullptr;
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    const auto shown = [&window] {
        auto *dialog = window.findChild<PreferencesDialog *>(QStringLiteral("preferencesDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };
    return QTest::qWaitFor([&] { return shown() != nullptr; }, preferencesOpenWaitMs) ? shown() : nullptr;
}

bool show(PreferencesDialog &dialog, const QString &caption)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("preferencesPageList"));
    auto *stack = dialog.findChild<QStackedWidget *>(QStringLiteral("preferencesPageStack"));
    if (!list || !stack)
        return false;
    const QList<QListWidgetItem *> items = list->findItems(caption, Qt::MatchExactly);
    if (items.size() != 1)
        return false;
    const int row = list->row(items.first());
    list->scrollToItem(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(items.first()).center());
    return list->currentRow() == row && stack->currentIndex() == row;
}

} // namespace PreferencePages
