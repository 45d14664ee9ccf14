/*
 * Turns the patient list's search text into one PatientStore query and keeps the found rows in a
 * table model. parsePatientSearch picks the kind from the first character and the length, and
 * fncPatSearch runs the matching call inside guarded. The model takes a whole list through setRows
 * or patches single patients through updateRows, keeping the store's order.
 */
#include "core/patients/patientlist.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/store/claimstore.h"

#include <QCollator>

#include <algorithm>
#include <limits>

namespace opx {

namespace {

// The whole number a text begins with, after blanks; 0 when it begins with
// none or the number is too large to be a key.
int leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    // Only ASCII digits count, so a digit of another script ends the number as a letter does; "
    // 42abc" gives n = 2 and 42.
    while (n < t.size() && t.at(n).isDigit() && t.at(n).unicode() < 128)
        ++n;
    bool ok = false;
    const qlonglong value = t.left(n).toLongLong(&ok);
    // An empty prefix fails to convert, and a value beyond int such as "99999999999" is refused;
    // both give 0.
    return ok && value <= std::numeric_limits<int>::max() ? static_cast<int>(value) : 0;
}

}  // namespace

PatientSearch parsePatientSearch(const QString& text)
{
    const QString s = text.trimmed();
    PatientSearch search;
    // The prefixes are tested before the length, so "*" alone is a Pid search for number 0, not a
    // too-short text.
    if (s.startsWith(QLatin1Char('*'))) {
        search.kind = PatientSearch::Kind::Pid;
        search.number = leadingNumber(s.mid(1));
    } else if (s.startsWith(QLatin1Char('#'))) {
        search.kind = PatientSearch::Kind::Claim;
        search.number = leadingNumber(s.mid(1));
    } else if (s.isEmpty()) {
        search.kind = PatientSearch::Kind::All;
    } else if (s.size() < 2) {
        search.kind = PatientSearch::Kind::TooShort;
    } else if (const qsizetype blank = s.indexOf(QLatin1Char(' ')); blank >= 0) {
        search.kind = PatientSearch::Kind::NamePrefixes;
        search.surname = s.left(blank).trimmed();
        const QString rest = s.mid(blank + 1).trimmed();
        search.firstName = rest.section(QLatin1Char(' '), 0, 0).trimmed();
    } else {
        search.kind = PatientSearch::Kind::SurnamePart;
        search.surname = s;
    }
    return search;
}

std::optional<std::vector<PatientStore::ListRow>> fncPatSearch(AppContext& ctx, const QString& text)
{
    const PatientSearch search = parsePatientSearch(text);
    if (search.kind == PatientSearch::Kind::TooShort) {
        ctx.prompter().message(MsgIcon::Information, QStringLiteral("Hinweis"),
                               QStringLiteral("Der Suchbegriff muss mindestens aus 2 Buchstaben bestehen!"));
        return std::nullopt;
    }
    using Rows = std::optional<std::vector<PatientStore::ListRow>>;
    return guarded(ctx.errlog(), QStringLiteral("frmPatList/fncReq"), Rows(), [&]() -> Rows {
        const PatientStore store(ctx.db());
        switch (search.kind) {
            case PatientSearch::Kind::Pid:
                return store.listByPid(search.number);
            case PatientSearch::Kind::Claim:
                return store.listByPid(ClaimStore(ctx.db()).patientOf(search.number));
            case PatientSearch::Kind::SurnamePart:
                return store.listBySurnamePart(search.surname);
            case PatientSearch::Kind::NamePrefixes:
                return store.listByNamePrefixes(search.surname, search.firstName);
            // TooShort returned above and is named only so the switch lists every kind; All gets
            // the full list.
            case PatientSearch::Kind::All:
            case PatientSearch::Kind::TooShort:
                break;
        }
        return store.listAll();
    });
}

PatientListModel::PatientListModel(QObject* parent) : QAbstractTableModel(parent) {}

void PatientListModel::setRows(std::vector<PatientStore::ListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PatientListModel::updateRows(const std::vector<PatientStore::ListRow>& fresh, const std::vector<int>& pids)
{
    // The store's order: the shown name as the list sorts text, then the number.
    const QCollator collator = textCollator();
    // A name tie falls back to the number, so equal names keep a fixed order.
    const auto before = [&](const PatientStore::ListRow& a, const PatientStore::ListRow& b) {
        const int c = collator.compare(a.pname, b.pname);
        return c != 0 ? c < 0 : a.pid < b.pid;
    };
    // Each patient is placed against the rows left by the ones before it, so the list stays sorted
    // after every step.
    for (const int pid : pids) {
        const auto found = std::find_if(fresh.begin(), fresh.end(), [&](const auto& r) { return r.pid == pid; });
        const int row = rowOf(pid);
        // A patient missing from the fresh rows no longer matches the search: its row is removed
        // if listed, otherwise nothing happens.
        if (found == fresh.end()) {
            if (row >= 0) {
                beginRemoveRows(QModelIndex(), row, row);
                m_rows.erase(m_rows.begin() + row);
                endRemoveRows();
            }
            continue;
        }
        // The sorted place among the other rows.
        int place = 0;
        // place counts the other rows that sort before the fresh values; with rows A, C, D and the
        // patient at row 2 renamed to B, only A counts, so place is 1.
        for (int i = 0; i < rowCount(); ++i)
            if (i != row && before(m_rows[static_cast<std::size_t>(i)], *found))
                ++place;
        if (row < 0) {
            beginInsertRows(QModelIndex(), place, place);
            m_rows.insert(m_rows.begin() + place, *found);
            endInsertRows();
            continue;
        }
        if (place != row) {
            // Qt takes the destination as an index in the old list before which the row goes, so
            // moving row 0 down to place 2 passes 3.
            beginMoveRows(QModelIndex(), row, row, QModelIndex(), place > row ? place + 1 : place);
            PatientStore::ListRow moved = m_rows[static_cast<std::size_t>(row)];
            m_rows.erase(m_rows.begin() + row);
            m_rows.insert(m_rows.begin() + place, moved);
            endMoveRows();
        }
        // Fresh values are copied after any move, and dataChanged spans every column, so a change
        // that keeps the place still shows.
        m_rows[static_cast<std::size_t>(place)] = *found;
        Q_EMIT dataChanged(index(place, 0), index(place, ColumnCount - 1));
    }
}

int PatientListModel::rowOf(int pid) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].pid == pid)
            return static_cast<int>(i);
    return -1;
}

int PatientListModel::pidAt(int row) const
{
    // Out-of-range rows give 0, not a patient number.
    if (row < 0 || row >= rowCount())
        return 0;
    return m_rows[static_cast<std::size_t>(row)].pid;
}

int PatientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PatientListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PatientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PatientStore::ListRow& r = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == PID)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Accessible text is the shown text, so assistive tools read what the view displays.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
        case PID:
            return QString::number(r.pid);
        case PNAME:
            return r.pname;
        case PGEBDC10:
            return r.pgebdc10;
        default:
            return {};
    }
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case PID:
            return QStringLiteral("PatNr");
        case PNAME:
            return QStringLiteral("Name");
        case PGEBDC10:
            return QStringLiteral("Geburtsdatum");
        default:
            return {};
    }
}

}  // namespace opx
