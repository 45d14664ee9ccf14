#pragma once

#include "core/store/versioned.h"

#include <QString>

#include <map>
#include <vector>

namespace opx {

class AppContext;
class Database;
struct ParameterRow;

// The global parameters of OPX_STPAR, read once into memory. Readers take
// values from here; changes go to the table and the map together.
class ParameterMap {
public:
    // fncParLoad: refills the map from the global rows; throws on a database error.
    void load(Database& db);
    // fncParGet: the value, or an empty text for a missing number.
    QString get(int number) const;
    // The value read as a whole number; empty or non-numeric text gives 0.
    int getInt(int number) const;
    // Stores the value in the map only (after a write to the table).
    void put(int number, const QString& value);

    // Parameter 254 as a whole number: above 0 the practice-system interface is on.
    int syncMode() const { return m_syncMode; }
    // Parameter 505 trimmed, "TXT" when empty.
    QString syncType() const { return m_syncType; }

    const std::map<int, QString>& values() const { return m_values; }

private:
    std::map<int, QString> m_values;
    int m_syncMode = 0;
    QString m_syncType = QStringLiteral("TXT");
};

// fncParSet: writes the value into every row of the number (all workstations)
// and into the map. False after a reported error.
bool fncParSet(AppContext& ctx, int number, const QString& value);
// Writes the value into every row of the number, for a caller that writes it
// within its own transaction and puts it into the map once that has been
// committed. Throws OpxError on a database error.
void writeParameter(Database& db, int number, const QString& value);
// Writes the value into every row of the number as writeParameter does, but
// only while the global row still holds loaded (null reads as empty): an
// editor's save that must not undo another workstation's change. Changed
// (nothing written) when it holds another value; a number without a global
// row has nothing to compare and is written. Throws OpxError on a database error.
SaveOutcome writeParameterIfUnchanged(Database& db, int number, const QString& loaded, const QString& value);

// The global parameter rows by number (PARNR, WERT and BEZ read); throws
// OpxError on a database error.
std::vector<ParameterRow> globalParameters(Database& db);
// True when the number has a global row; throws OpxError on a database error.
bool globalParameterExists(Database& db, int number);

// fncParAddLocal: copies the global row of a type "L" parameter as a local row
// of the workstation; true when a row was added.
bool fncParAddLocal(AppContext& ctx, int workstation, int number, const QString& value, bool silent);

// The rows of the parameter screen: those of one workstation number (0 the
// global rows), ordered by PARNR or by BEZ.
enum class ParameterOrder { ParNr, Bez };
std::vector<ParameterRow> parameterRows(Database& db, int workstation, ParameterOrder order);
// Writes TYP, BEZ, WERT and HILFE of the row (PLATZNUMMER, PARNR); false when
// there is no such row.
bool saveParameterRow(Database& db, const ParameterRow& row);
// Writes the columns of TYP, BEZ, WERT and HILFE that differ between loaded
// and edited into the row (PLATZNUMMER, PARNR), only while it still holds
// loaded's four values (null reads as empty). Changed or Removed when it
// holds others or is gone: nothing is written.
SaveOutcome saveParameterRowIfUnchanged(Database& db, const ParameterRow& loaded, const ParameterRow& edited);
void deleteParameterRow(Database& db, int workstation, int number);

}  // namespace opx
