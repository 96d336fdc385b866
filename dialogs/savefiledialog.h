// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAVEFILEDIALOG_H
#define ZENTIRO_SAVEFILEDIALOG_H

#include <QString>

class QFileDialog;
class QWidget;

// What a "save as" dialog shows and is found by.
struct SaveFileDialogSetup
{
    QString objectName;
    QString caption;
    QString startPath; // a file name, or a path to one
    QString filter;
    QString defaultSuffix; // added to a name typed without one
};

// Opens a window-modal dialog that chooses a file to write, and deletes
// itself once closed. The caller connects to its fileSelected().
QFileDialog *openSaveFileDialog(QWidget *parent, const SaveFileDialogSetup &setup);

#endif // ZENTIRO_SAVEFILEDIALOG_H
