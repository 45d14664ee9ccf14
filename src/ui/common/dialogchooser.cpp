/*
 * Implements Chooser with Qt's standard file, folder and print dialogs, each parented to
 * activeParent(). A file or folder choice gives nullopt when its dialog returns an empty path. The
 * printer choice gives nullopt unless the print dialog is accepted.
 */
#include "ui/common/dialogchooser.h"

#include "ui/common/activewindow.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace opx::ui {

namespace {

// The dialogs give an empty path when cancelled.
std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> DialogChooser::openFile(const QString& title, const QString& preset, const QString& filter)
{
    return chosen(QFileDialog::getOpenFileName(activeParent(), title, preset, filter));
}

std::optional<QString> DialogChooser::saveFile(const QString& title, const QString& preset, const QString& filter)
{
    return chosen(QFileDialog::getSaveFileName(activeParent(), title, preset, filter));
}

std::optional<QString> DialogChooser::chooseFolder(const QString& title, const QString& preset)
{
    return chosen(QFileDialog::getExistingDirectory(activeParent(), title, preset));
}

std::optional<QString> DialogChooser::choosePrinter(const QString& preset)
{
    // The preset name selects the printer the dialog starts with. The name read back after the
    // dialog is accepted is the one the user picked.
    QPrinter printer(QPrinter::HighResolution);
    if (!preset.isEmpty())
        printer.setPrinterName(preset);
    QPrintDialog dialog(&printer, activeParent());
    // Cancelling or closing the print dialog counts as no choice.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.printerName();
}

}  // namespace opx::ui
