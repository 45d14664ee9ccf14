/*
 * Seeds a test database with rows of the fund, patient, fund-position, claim and claim-position
 * tables. Each insert helper starts from a map of default columns, lets merged lay the caller's
 * extra columns over it, and hands the result to insertRow, which turns the map into one
 * parameterised INSERT through Database::execute. Text columns derived from an id follow fixed
 * patterns, so rows made with the same id agree with each other.
 */
#pragma once

#include "core/data/database.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

namespace opx::test {

// Inserts one row; the map's keys are the column names.
inline void insertRow(Database& db, const QString& table, const QVariantMap& values)
{
    // One "?" per value; bound collects the values in the same pass, so both follow the map's
    // order.
    QStringList marks;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        marks << QStringLiteral("?");
        bound << it.value();
    }
    // The column list comes from values.keys(), which a QVariantMap gives in the same sorted order
    // its iterator walked, so the n-th column meets the n-th bound value; e.g. {PID: 1, KASSID: 2}
    // gives "INSERT INTO T (KASSID,PID) VALUES (?,?)" bound to 2, 1.
    db.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + values.keys().join(QLatin1Char(',')) +
                   QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
               bound);
}

// Rows with plausible defaults; the extra map adds or overrides columns.
inline QVariantMap merged(QVariantMap defaults, const QVariantMap& extra)
{
    // Each extra key replaces the default of the same name or adds a column; the id parameters are
    // defaults too, so an extra "KASSID" wins over the kassid argument.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}

// KBEZ and BEZ follow the id, e.g. kassid 3 gives "K3" and "Kasse 3", the same texts insertClaim
// writes into KASSKBEZ and KASSBEZ.
inline void insertFund(Database& db, int kassid, const QVariantMap& extra = {})
{
    insertRow(db, QStringLiteral("OPX_STKASS"),
              merged({{"KASSID", kassid},
                      {"KBEZ", QStringLiteral("K%1").arg(kassid)},
                      {"BEZ", QStringLiteral("Kasse %1").arg(kassid)},
                      {"FLGNR", 0},
                      {"SBTYP", "P"},
                      {"SBPRZ", 10},
                      {"SBABJ", 0},
                      {"SBMINBRUTTO", 0.0},
                      {"SBMINBRUTTO1", 0.0},
                      {"SBMINBRUTTO2", 24.2},
                      {"SBMINBRUTTO3", 72.6},
                      {"KAMAXBRUTTO", 0.0},
                      {"KZVERRPAT", 0},
                      {"SVKASSNR", "11"},
                      {"SVBLNR", 0},
                      {"ABRBEZUG", 1},
                      {"KZBRIWERTE", 0},
                      {"KZBEWILLNR", 0},
                      {"KZUPDATE", 1},
                      {"STORNO", 0},
                      {"SVVPNR", 0}},
                     extra));
}

// KASSID defaults to 0, so the patient belongs to a fund only when extra sets it.
inline void insertPatient(Database& db, int pid, const QVariantMap& extra = {})
{
    insertRow(db, QStringLiteral("OPX_PAT"),
              merged({{"PID", pid},
                      {"PNNAME", "Muster"},
                      {"PVNAME", "Max"},
                      {"PTITEL", ""},
                      {"PGEBDC10", "10.01.1980"},
                      {"PSVNR", "1234"},
                      {"PGESCH", "1"},
                      {"PLAND", "AUT"},
                      {"KASSID", 0},
                      {"SVKATNR", 1},
                      {"REZGEBFREI", 0},
                      {"KZNOSB", 0},
                      {"VNNAME", ""}},
                     extra));
}

// POSNR and KBEZ follow the id as "P%1" and "KB%1", the same patterns tariffPosition writes into a
// tariff record's fields 4 and 5.
inline void insertFundPosition(Database& db, int kassleistid, int kassid, const QVariantMap& extra = {})
{
    insertRow(db, QStringLiteral("OPX_STKASSPOS"),
              merged({{"KASSLEISTID", kassleistid},
                      {"KASSID", kassid},
                      {"POSNR", QStringLiteral("P%1").arg(kassleistid)},
                      {"KBEZ", QStringLiteral("KB%1").arg(kassleistid)},
                      {"BEZ", QStringLiteral("Position %1").arg(kassleistid)},
                      {"ANZ", 1},
                      {"TARIFNETTO", 0.0},
                      {"SBBRUTTO", 0.0},
                      {"MAXKABRUTTO", 0.0},
                      {"MWSTSATZ", 20.0},
                      {"VART", 1},
                      {"GRP", 0},
                      {"KZNOSB", 0},
                      {"FLGNR", 0}},
                     extra));
}

// The fund's names are derived from kassid as insertFund derives them, and VDAT is a fixed date,
// so a test that needs another day passes it in extra.
inline void insertClaim(Database& db, int scheinid, int pid, int kassid, const QVariantMap& extra = {})
{
    insertRow(db, QStringLiteral("OPX_SCHEIN"),
              merged({{"SCHEINID", scheinid},
                      {"PID", pid},
                      {"KASSID", kassid},
                      {"KASSKBEZ", QStringLiteral("K%1").arg(kassid)},
                      {"KASSBEZ", QStringLiteral("Kasse %1").arg(kassid)},
                      {"VDAT", QDate(2024, 3, 5)},
                      {"SBTYP", "P"},
                      {"SBPRZ", 10},
                      {"SBABJ", 0},
                      {"SBMINBRUTTO", 0.0},
                      {"KAMAXBRUTTO", 0.0},
                      {"KZNOSB", 0},
                      {"KZSIGN", 0},
                      {"KZVERRPAT", 0},
                      {"KASSABRID", 0},
                      {"GRP", 0},
                      {"ABRVERS", 12},
                      {"VPNUW", 0},
                      {"BHKZ", 0},
                      {"KZVORZ", 0},
                      {"KZABG", 0}},
                     extra));
}

// POSNR, KBEZ and BEZ do not follow the id, and KASSLEISTID is 0, so every claim position looks
// alike and points at no fund position until extra sets these.
inline void insertClaimPosition(Database& db, int scheinposid, int scheinid, const QVariantMap& extra = {})
{
    insertRow(db, QStringLiteral("OPX_SCHEINPOS"),
              merged({{"SCHEINPOSID", scheinposid},
                      {"SCHEINID", scheinid},
                      {"KASSLEISTID", 0},
                      {"POSNR", "P1"},
                      {"KBEZ", "KL"},
                      {"BEZ", "Kontaktlinse"},
                      {"ANZ", 1},
                      {"TARIFNETTO", 0.0},
                      {"TARIFBRUTTO", 0.0},
                      {"SBBRUTTO", 0.0},
                      {"MAXKABRUTTO", 0.0},
                      {"MWSTSATZ", 20.0},
                      {"VART", 1},
                      {"GRP", 0},
                      {"KZNOSB", 0},
                      {"KREG", " "}},
                     extra));
}

}  // namespace opx::test
