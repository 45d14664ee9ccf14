/*
 * Passes the platform's printer names and default printer on from QPrinterInfo, and prints by
 * handing the document a high-resolution QPrinter, set to the named printer only when a name is
 * given.
 */
#include "ui/print/printers.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace opx::ui {

QStringList SystemPrinters::available() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString SystemPrinters::defaultName() const
{
    return QPrinterInfo::defaultPrinterName();
}

void SystemPrinters::print(const print::Document& doc, const QString& printer, const QString& jobName)
{
    QPrinter device(QPrinter::HighResolution);
    if (!printer.isEmpty())
        device.setPrinterName(printer);
    device.setDocName(jobName);
    doc.print(device, jobName);
}

}  // namespace opx::ui
