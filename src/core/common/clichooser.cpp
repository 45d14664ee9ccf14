/*
 * Every dialog is declined: each call writes one line with the title and the preset to the stream
 * and returns std::nullopt, so the caller goes on as after a cancelled dialog.
 */
#include "core/common/clichooser.h"

namespace opx {

CliChooser::CliChooser(FILE* out) : m_out(out)
{
    // UTF-8 is set explicitly, so titles and paths with umlauts are written as UTF-8.
    m_out.setEncoding(QStringConverter::Utf8);
}

std::nullopt_t CliChooser::decline(const QString& title, const QString& preset)
{
    m_out << title << ": " << preset << " -> Abbrechen (ohne Fenster)" << Qt::endl;
    return std::nullopt;
}

std::optional<QString> CliChooser::openFile(const QString& title, const QString& preset, const QString&)
{
    return decline(title, preset);
}

std::optional<QString> CliChooser::saveFile(const QString& title, const QString& preset, const QString&)
{
    return decline(title, preset);
}

std::optional<QString> CliChooser::chooseFolder(const QString& title, const QString& preset)
{
    return decline(title, preset);
}

std::optional<QString> CliChooser::choosePrinter(const QString& preset)
{
    // The printer setup has no title of its own, so its line is headed "Drucker".
    return decline(QStringLiteral("Drucker"), preset);
}

}  // namespace opx
