// SPDX-License-Identifier: MIT
#include "dialogs/savefiledialog.h"

#include <QFileDialog>

QFileDialog *openSaveFileDialog(QWidget *parent, const SaveFileDialogSetup &setup)
{
    auto *dialog = new QFileDialog(parent, setup.caption, setup.startPath, setup.filter);
    dialog->setObjectName(setup.objectName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(setup.defaultSuffix);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Non-blocking: the answer comes by fileSelected(), connected after this.
    dialog->open();
    return dialog;
}
