/*
 * Implements two MasterList dialogs over the same fund rows from fncKassListRows: frmStKassList,
 * which edits, adds and deletes funds and opens their positions, and frmStKassWahl, which only
 * picks a fund. The edit list reloads after each detail dialog or delete and reselects the fund
 * that the dialog returned. It also registers through watchChanges on OPX_STKASS so that other
 * workstations' changes show up. The detail and position dialogs are reached through the function
 * members set in the constructor. The picker stores the chosen key in fKASSID before it accepts.
 */
#include "ui/masterdata/frmstkasslist.h"

#include "core/masterdata/funds.h"
#include "ui/common/controls.h"
#include "ui/masterdata/frmstkassdet.h"
#include "ui/masterdata/frmstkassposlist.h"

#include <QPushButton>

namespace opx::ui {

frmStKassList::frmStKassList(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmStKassList", QStringLiteral("Liste Kassen"), QStringLiteral("Kassen"), parent)
{
    m_sfEdit = makeButton(this, "sfEdit", QStringLiteral("&Bearbeiten"));
    m_sfAdd = makeButton(this, "sfAdd", QStringLiteral("&Zufügen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfPositionen = makeButton(this, "sfPositionen", QStringLiteral("&Positionen"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));
    placeButtons({m_sfEdit, m_sfAdd, m_sfDel, m_sfPositionen}, m_sfExit);
    m_stretchColumn = 2;
    setFixedSize(760, 440);

    connect(m_sfEdit, &QPushButton::clicked, this, &frmStKassList::sfEdit_Click);
    connect(m_sfAdd, &QPushButton::clicked, this, &frmStKassList::sfAdd_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmStKassList::sfDel_Click);
    connect(m_sfPositionen, &QPushButton::clicked, this, &frmStKassList::sfPositionen_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);

    // Both lambdas capture this, so the dialogs they open are parented to this list.
    showDetail = [this](StKassDetInput input) { return fncDlgStKassDet(m_ctx, input, this); };
    showPositions = [this](int kassId) { fncDlgStKassPosList(m_ctx, {.kassId = kassId}, this); };
}

std::vector<MasterList::Row> frmStKassList::readRows() const
{
    std::vector<Row> rows;
    for (const FundListRow& f : fncKassListRows(m_ctx, QStringLiteral("frmStKassList")))
        rows.push_back({f.kassId, {QString::number(f.kassId), f.kbez, f.bez, QString::number(f.svVpnr), f.extId}});
    return rows;
}

void frmStKassList::fncReq(int kassId)
{
    showRows({QStringLiteral("Nr"), QStringLiteral("Code"), QStringLiteral("Bezeichnung"), QStringLiteral("PartnerNr"),
              QStringLiteral("Externe ID")},
             readRows(), kassId, {0, 3});
    // Funds other workstations change are brought up to date row by row.
    watchChanges("OPX_STKASS", [this](const std::vector<int>& ids) {
        if (ids.empty()) {
            fncReq(currentId());  // after a lost connection: all anew
            return;
        }
        // Otherwise the rows are read in full, but only the changed ids are passed for updating.
        updateRows(readRows(), ids, {0, 3});
    });
}

void frmStKassList::openDetail(int kassId)
{
    const StKassDetResult r = showDetail({.kassId = kassId});
    // The list is reloaded even after a cancel. An r.kassId of 0, from a new fund cancelled
    // unsaved, selects no row.
    fncReq(r.kassId);
}

void frmStKassList::sfEdit_Click()
{
    // An id of 0 means no current row, and the button then does nothing.
    if (const int id = currentId(); id != 0)
        openDetail(id);
}

void frmStKassList::sfAdd_Click()
{
    openDetail(0);
}

void frmStKassList::sfDel_Click()
{
    const int id = currentId();
    if (id == 0)
        return;
    // The list is reloaded only when the delete reports success, and then with no row selected.
    if (fncKassDel(m_ctx, id))
        fncReq(0);
}

void frmStKassList::sfPositionen_Click()
{
    if (const int id = currentId(); id != 0)
        showPositions(id);
}

StKassListResult fncDlgStKassList(AppContext& ctx, StKassListInput, QWidget* parent)
{
    frmStKassList dlg(ctx, parent);
    // Rows are filled before exec so the dialog opens populated; the result carries nothing back.
    dlg.fncReq(0);
    dlg.exec();
    return {};
}

frmStKassWahl::frmStKassWahl(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmStKassWahl", QStringLiteral("Liste Kassen"), QStringLiteral("Kassen"), parent)
{
    m_sfWahl = makeButton(this, "sfWahl", QStringLiteral("&Wählen"));
    // As the default button it answers Enter.
    m_sfWahl->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));
    placeButtons({m_sfWahl}, m_sfExit);
    m_stretchColumn = 2;
    setFixedSize(560, 400);
    connect(m_sfWahl, &QPushButton::clicked, this, &frmStKassWahl::sfWahl_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

void frmStKassWahl::fncReq()
{
    std::vector<Row> rows;
    for (const FundListRow& f : fncKassListRows(m_ctx, QStringLiteral("frmStKassWahl")))
        rows.push_back({f.kassId, {QString::number(f.kassId), f.kbez, f.bez}});
    // Unlike the edit list, the picker registers no change watch and starts with no row selected.
    showRows({QStringLiteral("Nr"), QStringLiteral("Code"), QStringLiteral("Bezeichnung")}, rows, 0, {0});
}

void frmStKassWahl::sfWahl_Click()
{
    const int id = currentId();
    if (id == 0)
        return;
    // fKASSID is set only by a real choice, so any other close leaves it at 0.
    fKASSID = id;
    accept();
}

StKassWahlResult fncDlgStKassWahl(AppContext& ctx, StKassWahlInput, QWidget* parent)
{
    frmStKassWahl dlg(ctx, parent);
    dlg.fncReq();
    // Every close other than accept returns kassId 0.
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return {.kassId = dlg.fKASSID};
}

}  // namespace opx::ui
