#pragma once

#include "core/store/patientstore.h"

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <vector>

namespace opx {

class AppContext;

// What the search field of the patient list asks for.
struct PatientSearch {
    enum class Kind {
        All,           // empty text
        Pid,           // "*" and a patient number
        Claim,         // "#" and a claim number
        TooShort,      // fewer than two characters
        SurnamePart,   // one word: contained in the surname
        NamePrefixes,  // two words: surname and first name begin with them
    };
    Kind kind = Kind::All;
    int number = 0;  // Pid, Claim
    QString surname;
    QString firstName;
};

// Reads the search text, trimmed: "*" or "#" and a number (the digits it
// begins with, 0 without), nothing for all, one character too short, text
// with a blank as surname and first-name prefixes (the first name up to the
// next blank), other text as part of the surname.
PatientSearch parsePatientSearch(const QString& text);

// The rows the search text asks for; none (after the message "Der Suchbegriff
// muss mindestens aus 2 Buchstaben bestehen!") when it is too short, and none
// after a reported error.
std::optional<std::vector<PatientStore::ListRow>> fncPatSearch(AppContext& ctx, const QString& text);

// The rows of the patient list: "PatNr", "Name", "Geburtsdatum".
class PatientListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { PID, PNAME, PGEBDC10, ColumnCount };

    explicit PatientListModel(QObject* parent = nullptr);

    void setRows(std::vector<PatientStore::ListRow> rows);
    // Brings the patients named up to date from the search's rows read anew:
    // each is changed in place, moved to its sorted place, added or removed;
    // other rows, and the views' selection, stay as they are.
    void updateRows(const std::vector<PatientStore::ListRow>& fresh, const std::vector<int>& pids);
    const std::vector<PatientStore::ListRow>& rows() const { return m_rows; }
    // The row of the patient; -1 when it is not listed.
    int rowOf(int pid) const;
    int pidAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<PatientStore::ListRow> m_rows;
};

}  // namespace opx
