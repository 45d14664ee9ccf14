/*
 * Finds stored printouts in the print folder and loads them for the preview, turning a missing or
 * unreadable file into a warning through the prompter rather than an exception, and keeps the
 * chosen printer name in the settings.
 */
#include "core/print/viewer.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace opx::print {

QString storedPrintoutPath(const AppContext& ctx, const QString& fileName)
{
    return QDir(ctx.printFolder()).filePath(fileName);
}

std::optional<Document> loadStoredPrintout(AppContext& ctx, const QString& fileName)
{
    const QString path = storedPrintoutPath(ctx, fileName);
    // A name that leaves the print folder is not a stored printout.
    const bool plainName = !fileName.isEmpty() && QFileInfo(fileName).fileName() == fileName;
    if (!plainName || !QFileInfo(path).isFile()) {
        ctx.prompter().warning(QStringLiteral("Hinweis"),
                               QStringLiteral("Datei '") + path + QStringLiteral("' nicht verfügbar!"));
        return std::nullopt;
    }
    try {
        return Document::load(path);
    } catch (const OpxError& e) {
        ctx.prompter().warning(QStringLiteral("Hinweis"), e.text());
        return std::nullopt;
    }
}

QString storedPrinterName(const AppContext& ctx)
{
    return ctx.setting(setting::PrinterDevice);
}

void setStoredPrinterName(AppContext& ctx, const QString& name)
{
    ctx.setSetting(setting::PrinterDevice, name);
}

void fncPrinterSettingGet(const AppContext& ctx, Document& doc, const QStringList& available)
{
    const QString name = storedPrinterName(ctx);
    // An empty stored name also leaves the device as it is.
    if (!name.isEmpty() && available.contains(name))
        doc.setup().device = name;
}

}  // namespace opx::print
