#pragma once

#include "core/data/lookup.h"
#include "core/store/claimstore.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QDate>
#include <QLocale>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace opx {

class AppContext;
class Database;

// The sort a click on a column header chooses.
ClaimListSort claimListSortFor(int column);

// The statement of the claim list on the database's backend; the month filter
// is a date range.
SqlStatement claimListStatement(const Database& db, const ClaimListFilter& filter, ClaimListSort sort);

// The month filter's rows at start: "<Alle>", then six months stepping by 30
// days from 120 days before the 15th of today's month.
std::vector<DropDownRow> monthFilterRows(const QDate& today);
// The fund filter's rows: "<Alle>", then every fund by sort number and name.
std::vector<DropDownRow> fundFilterRows(AppContext& ctx);

// "Schein entfernen": a billed claim is refused; otherwise, after the question,
// the claim and its positions are deleted. True when it was deleted.
bool fncScheinDel(AppContext& ctx, int scheinId);

// The rows of the claim list, read from the database as the view asks for
// them, so that a long list opens at once.
class ClaimListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        PID,
        SCHEINID,
        PNAME,
        KASSKBEZ,
        POSTEXT,
        VDAT,
        DATBEW,
        KZSIGN,
        SBBRUTTO,
        KABRUTTO,
        KASSABRID,
        ColumnCount
    };

    explicit ClaimListModel(QObject* parent = nullptr);

    // Runs the statement; rows arrive in batches. Throws OpxError.
    void load(Database& db, const SqlStatement& statement);
    // The list of the filter in the sort's order, read in batches; such a list
    // can be brought up to date row by row (refresh). Throws OpxError.
    void load(Database& db, const ClaimListFilter& filter, ClaimListSort sort);
    // Brings the claims named up to date after another workstation changed
    // them: each is read again with the list's filter and order and updated in
    // place, moved to its sorted place, added or removed. Rows not named stay
    // as they are, and so do the views' selection and current row. A claim that
    // sorts into the part of the list not read yet is left to the reading on.
    // More than kRefreshLimit claims reload the list instead. Throws OpxError.
    void refresh(Database& db, const std::vector<int>& scheinIds);
    // The listed claims of the patients named (a change of a patient's name
    // changes their rows).
    std::vector<int> claimsOfPatients(const std::vector<int>& pids) const;
    static constexpr std::size_t kRefreshLimit = 500;
    void clear();
    // The row of the claim, reading on until it is found; -1 when it is not listed.
    int rowOf(int scheinId);
    int scheinIdAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    // The first batch fills a screen; later ones read on as the view scrolls.
    static constexpr int kFirstBatch = 40;
    static constexpr int kBatch = 256;

private:
    struct Row {
        int pid = 0;
        int scheinId = 0;
        QString pname;
        QString kasskbez;
        QString postext;
        QDate vdat;
        QDate datbew;
        int kzsign = 0;
        double sbbrutto = 0;
        double kabrutto = 0;
        int kassabrid = 0;
        QVariant rawVdat, rawKasskbez, rawPname;  // as read, for the order
    };

    std::vector<Row> readBatch(int size);
    static Row rowFrom(const QSqlQuery& q);
    static ClaimListPosition positionOf(const Row& r);
    // True when a sorts before b in the list's order.
    bool sortsBefore(const Row& a, const Row& b) const;
    // Where the row belongs among the rows, leaving the row at skip out (-1: none).
    int sortedPlace(const Row& r, int skip) const;
    void applyRow(int scheinId, const Row* fresh);
    static QString shortDate(const QDate& d);
    static QString longDate(const QDate& d);
    QString currency(double value) const;

    std::vector<Row> m_rows;
    std::optional<QSqlQuery> m_query;
    // For a list loaded by filter and order: how to read it again, and where
    // the rows read so far end while more are to come. Reading on after a
    // refresh starts anew after that position, so that it reads the current
    // state.
    Database* m_db = nullptr;
    std::optional<ClaimListFilter> m_filter;
    ClaimListSort m_sort = ClaimListSort::Vdat;
    std::optional<ClaimListPosition> m_readUpTo;
    bool m_nullsFirst = true;
    bool m_continued = false;  // reading on after a refresh
    QCollator m_collator;
    bool m_atEnd = true;
    bool m_inReset = false;
    QLocale m_locale;
    QString m_currencyPrefix;
    QString m_currencySuffix;
};

}  // namespace opx
