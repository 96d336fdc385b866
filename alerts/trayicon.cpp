// SPDX-License-Identifier: MIT
#include "alerts/trayicon.h"

#include <QColor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
// Shows the monitoring state as a coloured disc in the system tray. The constructor makes the icon
// only where a tray exists; without one, icon stays null and show() and showMessage() return
// early. show() reduces the counts to one Shade through shadeOf(), redraws the icon only when that
// shade differs from the last, and renews the tooltip on each call. Clicks on the icon and on its
// messages both end in activated().
constexpr int iconSize = 32;
constexpr int iconMargin = 2;
constexpr int messageMs = 10000;
} // namespace

TrayIcon::TrayIcon(QMenu *menu, QObject *parent)
    : QObject(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Drawn from shown's initial value, so the icon and the remembered shade agree from the start
    // and show() can skip an equal shade.
    icon = new QSystemTrayIcon(iconOf(shown), this);
    icon->setObjectName(QStringLiteral("trayIcon"));
    icon->setContextMenu(menu);
    icon->setToolTip(toolTip(false, {}));
    connect(icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::activated);
    // Other reasons, such as the right click that opens the context menu, emit nothing.
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit activated();
    });
    icon->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show(bool probing, const Counts &counts)
{
    if (!icon)
        return;
    const Shade shade = shadeOf(probing, counts);
    if (shade != shown) {
        shown = shade;
        icon->setIcon(iconOf(shade));
    }
    icon->setToolTip(toolTip(probing, counts));
}

bool TrayIcon::showMessage(const QString &summary, const QString &body)
{
    if (!icon)
        return false;
    icon->showMessage(summary, body, QSystemTrayIcon::Warning, messageMs);
    return true;
}

TrayIcon::Shade TrayIcon::shadeOf(bool probing, const Counts &counts)
{
    if (!probing)
        return Shade::Idle;
    if (counts.down > 0)
        return Shade::Down;
    if (counts.degraded > 0)
        return Shade::Degraded;
    // One target still unknown keeps the icon grey: nine up and one unknown give Idle, not Up.
    if (counts.up > 0 && counts.unknown == 0)
        return Shade::Up;
    return Shade::Idle;
}

QString TrayIcon::toolTip(bool probing, const Counts &counts)
{
    if (!probing)
        return QStringLiteral("Zentiro：未在探测");
    return QStringLiteral("Zentiro：正常 %1，丢包/延迟高 %2，中断 %3，未知 %4")
            .arg(counts.up)
            .arg(counts.degraded)
            .arg(counts.down)
            .arg(counts.unknown);
}

QIcon TrayIcon::iconOf(Shade shade)
{
    // Indexed by Shade, so the order must follow its enumerators: Idle, Up, Degraded, Down.
    static const QColor colours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0x2e, 0x7d, 0x32),
                                     QColor(0xff, 0xa0, 0x00), QColor(0xc6, 0x28, 0x28)};
    QPixmap pixmap(iconSize, iconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours[int(shade)].darker(140), 2));
    painter.setBrush(colours[int(shade)]);
    // The disc is 28 pixels wide; its outline reaches one pixel further out, still inside the
    // margin of 2.
    painter.drawEllipse(iconMargin, iconMargin, iconSize - 2 * iconMargin, iconSize - 2 * iconMargin);
    painter.end();
    return QIcon(pixmap);
}
