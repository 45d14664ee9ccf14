/*
 * Backs a claim list: a table model that reads claims from an open query in batches as views ask
 * for more, plus the list's month and fund filter rows, its column-to-sort mapping and deleting a
 * claim with a billing check. A model loaded with a filter remembers database, filter, sort and
 * the sort position of the last row read. refresh re-reads only the given claims, then inserts,
 * moves or drops each row by a binary search whose comparator (sortsBefore) follows the database's
 * order. Because refresh closes the open query, fetchMore then runs a new statement after the
 * remembered position and drops claims already listed. A model loaded from a bare statement keeps
 * no filter, so refresh does nothing and reading ends with its query.
 */
#include "core/claims/claimlist.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace opx {

// Columns without an order of their own sort by prescription date; the fund column sorts by fund,
// then by patient name.
ClaimListSort claimListSortFor(int column)
{
    switch (column) {
        case ClaimListModel::PNAME:
            return ClaimListSort::Pname;
        case ClaimListModel::KASSKBEZ:
            return ClaimListSort::KasskbezPname;
        default:
            return ClaimListSort::Vdat;
    }
}

SqlStatement claimListStatement(const Database& db, const ClaimListFilter& filter, ClaimListSort sort)
{
    return ClaimStore::listStatement(db, filter, sort);
}

std::vector<DropDownRow> monthFilterRows(const QDate& today)
{
    // Key "0" with "<Alle>" stands for no month filter; the month rows that follow are keyed
    // yyyyMM.
    std::vector<DropDownRow> rows{{QStringLiteral("0"), QStringLiteral("<Alle>")}};
    const QLocale german(QLocale::German, QLocale::Austria);
    // Starting from the 15th keeps each 30-day step inside its own calendar month, since the drift
    // stays a few days. The six steps from -120 to +30 days give four months back, the current
    // month and the next, in ascending order.
    const QDate middle(today.year(), today.month(), 15);
    for (int days = -120; days <= 30; days += 30) {
        const QDate d = middle.addDays(days);
        rows.push_back(
            {d.toString(QStringLiteral("yyyyMM")), german.standaloneMonthName(d.month(), QLocale::LongFormat) +
                                                       QLatin1Char(' ') + QString::number(d.year())});
    }
    return rows;
}

std::vector<DropDownRow> fundFilterRows(AppContext& ctx)
{
    // The funds in FundStore's order, with "0,<Alle>" passed as the preset row for no fund filter.
    return fncDDRowsBySQL(ctx, FundStore(ctx.db()).byOrderStatement(), {}, QStringLiteral("0,<Alle>"), false);
}

bool fncScheinDel(AppContext& ctx, int scheinId)
{
    // Errors are logged under frmMain/sfDel and give false. The billing number is read before
    // asking: no row means the claim is gone (false without a message), a number other than 0
    // means billed and only warns.
    return guarded(ctx.errlog(), QStringLiteral("frmMain/sfDel"), false, [&] {
        ClaimStore claims(ctx.db());
        const auto refuseBilled = [&] {
            ctx.prompter().warning(
                QStringLiteral("Hinsweis"),
                QStringLiteral("Dieser Schein ist bereits abgerechnet. Eine Entfernung ist nicht möglich!"));
            return false;
        };
        const std::optional<int> billing = claims.billingOf(scheinId);
        if (!billing)
            return false;  // gone in the meantime
        if (*billing != 0)
            return refuseBilled();
        if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                                  QStringLiteral("Soll dieser Schein tatsächlich entfernt werden?")))
            return false;
        // Only a claim still unbilled is deleted, even if another workstation
        // billed it since the question; its positions go with it.
        if (claims.remove(scheinId, true))
            return true;
        // Removal failed: a claim billed since the question gets the same warning; otherwise false
        // without a message.
        const std::optional<int> now = claims.billingOf(scheinId);
        return now && *now != 0 ? refuseBilled() : false;
    });
}

namespace {

// Dates of the list, formatted without parsing a format text for every cell.
void putTwoDigits(QChar* out, int value)
{
    // Writes the last two decimal digits of value with a leading zero: 7 gives "07", 123 gives
    // "23".
    out[0] = QLatin1Char(static_cast<char>('0' + value / 10 % 10));
    out[1] = QLatin1Char(static_cast<char>('0' + value % 10));
}

}  // namespace

QString ClaimListModel::shortDate(const QDate& d)
{
    // Invalid dates give an empty text; negative years fall back to Qt's formatting. Otherwise the
    // dots stay at offsets 2 and 5, and day, month and the year's last two digits fill offsets 0,
    // 3 and 6.
    if (!d.isValid() || d.year() < 0)
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
    QString s(8, QLatin1Char('.'));
    putTwoDigits(s.data(), d.day());
    putTwoDigits(s.data() + 3, d.month());
    putTwoDigits(s.data() + 6, d.year() % 100);
    return s;
}

QString ClaimListModel::longDate(const QDate& d)
{
    // Only four-digit years are written by hand, as the pairs year/100 and year%100; other valid
    // years use Qt's dd.MM.yyyy.
    if (!d.isValid() || d.year() < 1000 || d.year() > 9999)
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    QString s(10, QLatin1Char('.'));
    putTwoDigits(s.data(), d.day());
    putTwoDigits(s.data() + 3, d.month());
    putTwoDigits(s.data() + 6, d.year() / 100);
    putTwoDigits(s.data() + 8, d.year() % 100);
    return s;
}

QString ClaimListModel::currency(double value) const
{
    // The locale's currency pattern around its number, taken once from a
    // formatted zero; negative amounts keep the locale's own form.
    if (value < 0 || !std::isfinite(value) || (m_currencyPrefix.isEmpty() && m_currencySuffix.isEmpty()))
        return m_locale.toCurrencyString(value);
    return m_currencyPrefix + m_locale.toString(value, 'f', 2) + m_currencySuffix;
}

ClaimListModel::ClaimListModel(QObject* parent) : QAbstractTableModel(parent), m_collator(textCollator())
{
    // The currency text of zero is split at the plain two-decimal number inside it; when that
    // number is not found, both parts stay empty and currency() always uses the locale's own form.
    const QString zero = m_locale.toCurrencyString(0.0);
    const QString number = m_locale.toString(0.0, 'f', 2);
    const qsizetype at = zero.indexOf(number);
    if (at >= 0) {
        m_currencyPrefix = zero.left(at);
        m_currencySuffix = zero.mid(at + number.size());
    }
}

void ClaimListModel::load(Database& db, const ClaimListFilter& filter, ClaimListSort sort)
{
    // The statement load clears db, filter and read position, so readBatch recorded no position
    // there. They are set afterwards, and the last row's position is set here, so refresh and
    // reading on after it can work.
    load(db, ClaimStore::listStatement(db, filter, sort));
    m_db = &db;
    m_filter = filter;
    m_sort = sort;
    // Must match the null order of listStatement on each backend, or sortsBefore places refreshed
    // rows elsewhere than the database would.
    m_nullsFirst = db.backend() == Backend::SQLite;
    if (!m_atEnd && !m_rows.empty())
        m_readUpTo = positionOf(m_rows.back());
}

void ClaimListModel::load(Database& db, const SqlStatement& statement)
{
    // Without db and filter this model can neither be refreshed nor continue after a closed query;
    // it reads only this statement.
    m_continued = false;
    m_db = nullptr;
    m_filter.reset();
    m_readUpTo.reset();
    beginResetModel();
    m_rows.clear();
    m_query.reset();
    m_atEnd = true;
    try {
        m_query = db.exec(statement.sql, statement.values);
        m_atEnd = false;
        m_rows = readBatch(kFirstBatch);
    } catch (...) {
        m_query.reset();
        m_atEnd = true;
        endResetModel();
        throw;
    }
    // The first batch is part of the reset; views asking for more while the
    // reset is announced wait for the next request.
    m_inReset = true;
    endResetModel();
    m_inReset = false;
}

void ClaimListModel::clear()
{
    m_continued = false;
    m_db = nullptr;
    m_filter.reset();
    m_readUpTo.reset();
    beginResetModel();
    m_rows.clear();
    m_query.reset();
    m_atEnd = true;
    endResetModel();
}

bool ClaimListModel::canFetchMore(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children. False after the last row was read and
    // while the first batch is being announced.
    return !parent.isValid() && !m_atEnd && !m_inReset;
}

ClaimListModel::Row ClaimListModel::rowFrom(const QSqlQuery& q)
{
    // Column 6 of the statement is not read, and column 12 is read only by refresh. Raw values are
    // kept beside the texts so that null stays distinct from an empty text for sorting and for the
    // read position.
    Row r;
    r.pid = q.value(0).toInt();
    r.scheinId = q.value(1).toInt();
    r.rawPname = q.value(2);
    r.pname = r.rawPname.toString();
    r.rawKasskbez = q.value(3);
    r.kasskbez = r.rawKasskbez.toString();
    r.postext = q.value(4).toString();
    r.rawVdat = q.value(5);
    r.vdat = columnDate(r.rawVdat);
    r.datbew = columnDate(q.value(7));
    r.sbbrutto = q.value(8).toDouble();
    r.kabrutto = q.value(9).toDouble();
    r.kassabrid = q.value(10).toInt();
    r.kzsign = q.value(11).toInt();
    return r;
}

ClaimListPosition ClaimListModel::positionOf(const Row& r)
{
    // The sort key of a row (date, fund, patient name, claim id), used as the point after which a
    // new statement reads on.
    return {r.rawVdat, r.rawKasskbez, r.rawPname, r.scheinId};
}

std::vector<ClaimListModel::Row> ClaimListModel::readBatch(int size)
{
    // Expects an open query. Reading past the last row closes it, marks the end and forgets the
    // read position, so no more fetching happens.
    std::vector<Row> batch;
    batch.reserve(static_cast<size_t>(size));
    QSqlQuery& q = *m_query;
    while (static_cast<int>(batch.size()) < size) {
        if (!q.next()) {
            m_atEnd = true;
            m_query.reset();
            m_readUpTo.reset();
            break;
        }
        batch.push_back(rowFrom(q));
    }
    // Only a model loaded with a filter remembers where reading stopped; during the first load
    // m_filter is still reset, so load sets the position itself.
    if (!batch.empty() && !m_atEnd && m_filter)
        m_readUpTo = positionOf(batch.back());
    return batch;
}

void ClaimListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // The query is closed while rows remain unread only after refresh closed it.
    if (!m_query) {
        // After a refresh: on from where the rows read so far end.
        if (!m_db || !m_filter || !m_readUpTo)
            return;
        const ClaimListPosition after = *m_readUpTo;
        const SqlStatement rest = ClaimStore::listStatement(*m_db, *m_filter, m_sort, {.after = &after});
        m_query = m_db->exec(rest.sql, rest.values);
        // From here on every batch is checked against the listed claims, until the next load or
        // clear.
        m_continued = true;
    }
    std::vector<Row> batch = readBatch(kBatch);
    if (m_continued) {
        // A claim that moved behind the rows read before its change was
        // announced is listed already; it is kept once.
        std::unordered_set<int> listed;
        for (const Row& r : m_rows)
            listed.insert(r.scheinId);
        std::erase_if(batch, [&](const Row& r) { return listed.contains(r.scheinId); });
    }
    if (batch.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
}

bool ClaimListModel::sortsBefore(const Row& a, const Row& b) const
{
    // The list's order as the database gives it (listStatement): dates and
    // texts with null first on SQLite and last on PostgreSQL, the claim number
    // last.
    const auto nulls = [this](bool aNull, bool bNull) { return aNull == bNull ? 0 : (aNull == m_nullsFirst ? -1 : 1); };
    const auto dates = [&](const Row& x, const Row& y) {
        if (x.rawVdat.isNull() || y.rawVdat.isNull())
            return nulls(x.rawVdat.isNull(), y.rawVdat.isNull());
        return x.vdat < y.vdat ? -1 : (y.vdat < x.vdat ? 1 : 0);
    };
    const auto texts = [&](const QVariant& x, const QString& xs, const QVariant& y, const QString& ys) {
        if (x.isNull() || y.isNull())
            return nulls(x.isNull(), y.isNull());
        return m_collator.compare(xs, ys);
    };
    int c = 0;
    switch (m_sort) {
        case ClaimListSort::Vdat:
            c = dates(a, b);
            break;
        case ClaimListSort::Pname:
            c = texts(a.rawPname, a.pname, b.rawPname, b.pname);
            break;
        case ClaimListSort::KasskbezPname:
            c = texts(a.rawKasskbez, a.kasskbez, b.rawKasskbez, b.kasskbez);
            if (c == 0)
                c = texts(a.rawPname, a.pname, b.rawPname, b.pname);
            break;
    }
    // Ties are ordered by ascending claim id, so two different claims never compare equal and
    // sortedPlace finds a single place.
    return c != 0 ? c < 0 : a.scheinId < b.scheinId;
}

int ClaimListModel::sortedPlace(const Row& r, int skip) const
{
    // A binary search over the rows without the one at skip.
    const int n = static_cast<int>(m_rows.size()) - (skip >= 0 ? 1 : 0);
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int real = skip >= 0 && mid >= skip ? mid + 1 : mid;
        if (sortsBefore(m_rows[static_cast<size_t>(real)], r))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void ClaimListModel::applyRow(int scheinId, const Row* fresh)
{
    // at collects every index of the claim, in ascending order.
    std::vector<int> at;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].scheinId == scheinId)
            at.push_back(static_cast<int>(i));
    // Listed twice after a race with the reading on: the second goes.
    while (at.size() > (fresh ? 1u : 0u)) {
        // Removing from the back keeps the lower indices valid. Without a fresh row every copy
        // goes, because the claim no longer belongs in the list.
        const int row = at.back();
        at.pop_back();
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    if (!fresh)
        return;
    // Not listed yet: inserted at its sorted place.
    if (at.empty()) {
        const int place = sortedPlace(*fresh, -1);
        beginInsertRows(QModelIndex(), place, place);
        m_rows.insert(m_rows.begin() + place, *fresh);
        endInsertRows();
        return;
    }
    const int row = at.front();
    const int place = sortedPlace(*fresh, row);
    // place counts without the row itself, while Qt's destination counts in the list before the
    // move, so a move down passes place + 1: row 1 moving to place 3 gives destination 4.
    if (place != row) {
        // Moved rather than removed and added: the views keep it selected.
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), place > row ? place + 1 : place);
        Row moved = std::move(m_rows[static_cast<size_t>(row)]);
        m_rows.erase(m_rows.begin() + row);
        m_rows.insert(m_rows.begin() + place, std::move(moved));
        endMoveRows();
    }
    // Moved or not, the row takes the fresh values, and all its columns are announced as changed.
    m_rows[static_cast<size_t>(place)] = *fresh;
    Q_EMIT dataChanged(index(place, 0), index(place, ColumnCount - 1));
}

void ClaimListModel::refresh(Database& db, const std::vector<int>& scheinIds)
{
    // Only a model loaded with a filter on this same database can re-read single claims.
    if (!m_filter || m_db != &db)
        return;
    // Each id is applied once; with more than kRefreshLimit distinct ids the whole list is
    // reloaded instead.
    std::vector<int> keys = scheinIds;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty())
        return;
    if (keys.size() > kRefreshLimit) {
        load(db, *m_filter, m_sort);
        return;
    }
    // An open statement reads the state of its start (on SQLite it even keeps
    // the connection's snapshot): it is closed, and reading on starts anew
    // after the rows read so far.
    m_query.reset();
    // partial: rows remain unread, so fresh rows must stay within the part read so far.
    const bool partial = !m_atEnd;
    const std::optional<ClaimListPosition> upTo = m_readUpTo;
    const SqlStatement s =
        ClaimStore::listStatement(db, *m_filter, m_sort, {.keys = &keys, .after = partial && upTo ? &*upTo : nullptr});
    std::map<int, Row> fresh;
    {
        QSqlQuery q = db.exec(s.sql, s.values);
        while (q.next()) {
            // A row sorting behind the rows read so far comes with the reading on.
            if (partial && upTo && q.value(12).toInt() == 1)
                continue;
            Row r = rowFrom(q);
            fresh.emplace(r.scheinId, std::move(r));
        }
    }
    // Every key is applied, whether or not the statement returned it. A claim that did not come
    // back (deleted, filtered out, or sorting behind the read part) is dropped from the list.
    for (int key : keys) {
        const auto it = fresh.find(key);
        applyRow(key, it == fresh.end() ? nullptr : &it->second);
    }
}

std::vector<int> ClaimListModel::claimsOfPatients(const std::vector<int>& pids) const
{
    // Only rows read so far are searched, so unread claims of these patients are not returned.
    const std::unordered_set<int> wanted(pids.begin(), pids.end());
    std::vector<int> out;
    for (const Row& r : m_rows)
        if (wanted.contains(r.pid))
            out.push_back(r.scheinId);
    return out;
}

int ClaimListModel::rowOf(int scheinId)
{
    // Reads on batch by batch until the claim is found; -1 when the result ends or a fetch adds no
    // rows.
    for (size_t i = 0;; ++i) {
        if (i == m_rows.size()) {
            if (m_atEnd)
                return -1;
            fetchMore();
            if (i == m_rows.size())
                return -1;
        }
        if (m_rows[i].scheinId == scheinId)
            return static_cast<int>(i);
    }
}

int ClaimListModel::scheinIdAt(int row) const
{
    // 0 for a row outside the list.
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)].scheinId : 0;
}

int ClaimListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ClaimListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ClaimListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row& r = m_rows[static_cast<size_t>(index.row())];
    // The signature column shows only a check box, checked for 1; its display text is empty.
    if (role == Qt::CheckStateRole && index.column() == KZSIGN)
        return r.kzsign == 1 ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
            case SCHEINID:
            case SBBRUTTO:
            case KABRUTTO:
            case KASSABRID:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case PID:
            return r.pid;
        case SCHEINID:
            return r.scheinId;
        case PNAME:
            return r.pname;
        case KASSKBEZ:
            return r.kasskbez;
        case POSTEXT:
            return r.postext;
        case VDAT:
            return shortDate(r.vdat);
        case DATBEW:
            return longDate(r.datbew);
        case KZSIGN:
            return {};
        case SBBRUTTO:
            return currency(r.sbbrutto);
        case KABRUTTO:
            // The fund share is shown as a plain number with two decimals, the deductible in the
            // currency pattern.
            return m_locale.toString(r.kabrutto, 'f', 2);
        case KASSABRID:
            return r.kassabrid;
        default:
            return {};
    }
}

QVariant ClaimListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The signature and both amount columns get no caption here.
    if (role == Qt::DisplayRole) {
        switch (section) {
            case SCHEINID:
                return QStringLiteral("SNr");
            case PNAME:
                return QStringLiteral("Patient");
            case KASSKBEZ:
                return QStringLiteral("Kasse");
            case POSTEXT:
                return QStringLiteral("Positionen");
            case VDAT:
                return QStringLiteral("Verord.");
            case DATBEW:
                return QStringLiteral("Bewilligt");
            case KASSABRID:
                return QStringLiteral("AbrNr");
            default:
                return QString();
        }
    }
    // The columns without a caption are named for the tool tip and a screen reader.
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        switch (section) {
            case KZSIGN:
                return QStringLiteral("Unterschrift des Patienten vorhanden");
            case SBBRUTTO:
                return QStringLiteral("Selbstbehalt (Brutto)");
            case KABRUTTO:
                return QStringLiteral("Kassenanteil (Brutto)");
            default:
                return {};
        }
    }
    if (role == Qt::AccessibleTextRole) {
        switch (section) {
            case KZSIGN:
                return QStringLiteral("Unterschrift");
            case SBBRUTTO:
                return QStringLiteral("Selbstbehalt");
            case KABRUTTO:
                return QStringLiteral("Kassenanteil");
            default:
                return {};
        }
    }
    return {};
}

}  // namespace opx
