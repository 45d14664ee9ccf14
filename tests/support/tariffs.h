/*
 * Builds the lines of a tariff file for the import tests and encodes them as such a file is
 * stored. The header, fund and position helpers lay out every field of one record with fixed or
 * id-derived values, let a map overwrite fields by index, and join them with "|"; tariffFile then
 * turns the finished lines into Windows-1252 bytes.
 */
#pragma once

#include "core/common/codepage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace opx::test {

// Records of a tariff file with plausible fields; the map replaces fields by
// their number.
inline QString tariffHeader(const QString& version)
{
    // For example tariffHeader("2") gives "T|00|OPX-Tarif|2".
    return QStringLiteral("T|00|OPX-Tarif|") + version;
}

// 35 fields, indexed from 0, with the record letter "K" at 0 and kassId at 2; a map key must lie
// in 0 to 34, since assigning through the index does not grow the list. Amounts are written with a
// decimal comma, e.g. "24,20", and the address fields hold characters outside ASCII that toCp1252
// has to convert.
inline QString tariffFund(int kassId, const QMap<int, QString>& fields = {})
{
    QStringList f = {QStringLiteral("K"),
                     QStringLiteral("10"),
                     QString::number(kassId),
                     QStringLiteral("K%1").arg(kassId),
                     QStringLiteral("Kasse %1").arg(kassId),
                     QStringLiteral("Zusatz %1").arg(kassId),
                     QStringLiteral("E%1").arg(kassId),
                     QStringLiteral("Hauptstraße 1"),
                     QStringLiteral("1010"),
                     QStringLiteral("Wien"),
                     QStringLiteral("Postfach 2"),
                     QStringLiteral("1020"),
                     QStringLiteral("Wien"),
                     QStringLiteral("01/111"),
                     QStringLiteral("01/112"),
                     QStringLiteral("kasse@example.at"),
                     QStringLiteral("Frau Öller"),
                     QStringLiteral("99"),
                     QStringLiteral("10"),
                     QStringLiteral("0"),
                     QStringLiteral("P"),
                     QStringLiteral("F1"),
                     QStringLiteral("24,20"),
                     QStringLiteral("500,00"),
                     QStringLiteral("11"),
                     QStringLiteral("x"),
                     QStringLiteral("1"),
                     QStringLiteral("2"),
                     QStringLiteral("10,00"),
                     QStringLiteral("24,20"),
                     QStringLiteral("72,60"),
                     QStringLiteral("1"),
                     QStringLiteral("0"),
                     QStringLiteral("2"),
                     QStringLiteral("ATU12345678")};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        f[it.key()] = it.value();
    return f.join(QLatin1Char('|'));
}

// 16 fields, 0 to 15: kassId at 2 ties the position to a fund record and kassLeistId sits at 3;
// tariffPosition(1, 7, {{7, "50,00"}}) replaces "100,00" and leaves the rest.
inline QString tariffPosition(int kassId, int kassLeistId, const QMap<int, QString>& fields = {})
{
    QStringList f = {QStringLiteral("P"),
                     QStringLiteral("20"),
                     QString::number(kassId),
                     QString::number(kassLeistId),
                     QStringLiteral("P%1").arg(kassLeistId),
                     QStringLiteral("KB%1").arg(kassLeistId),
                     QStringLiteral("Linse %1").arg(kassLeistId),
                     QStringLiteral("100,00"),
                     QStringLiteral("10,00"),
                     QStringLiteral("20"),
                     QStringLiteral("1"),
                     QStringLiteral("1"),
                     QStringLiteral("1"),
                     QStringLiteral("0"),
                     QStringLiteral("0"),
                     QStringLiteral("0")};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        f[it.key()] = it.value();
    return f.join(QLatin1Char('|'));
}

// The lines as a Windows-1252 file with CR LF after every line.
inline QByteArray tariffFile(const QStringList& lines)
{
    // An empty list gives an empty array; each line is converted on its own, and the last one,
    // too, ends in CR LF.
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += toCp1252(line) + "\r\n";
    return bytes;
}

}  // namespace opx::test
