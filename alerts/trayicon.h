// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRAYICON_H
#define ZENTIRO_TRAYICON_H

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// The tray icon, where the desktop has a tray: its colour tells the worst
// state of the targets, its tooltip counts them.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    enum class Shade { Idle, Up, Degraded, Down };

    struct Counts
    {
        int up = 0;
        int degraded = 0;
        int down = 0;
        int unknown = 0;
    };

    // Shows the icon with menu, where the desktop has a tray.
    TrayIcon(QMenu *menu, QObject *parent);
    ~TrayIcon() override;

    bool exists() const { return icon != nullptr; }
    // Grey when not probing; otherwise the worst state among the targets.
    void show(bool probing, const Counts &counts);
    // A balloon message; false where there is no tray.
    bool showMessage(const QString &summary, const QString &body);

    static Shade shadeOf(bool probing, const Counts &counts);
    static QString toolTip(bool probing, const Counts &counts);
    static QIcon iconOf(Shade shade);

signals:
    // The user clicked the icon or one of its messages.
    void activated();

private:
    QSystemTrayIcon *icon = nullptr;
    Shade shown = Shade::Idle;
};

#endif // ZENTIRO_TRAYICON_H
