/*
 * Lists the positions of one fund in the MasterList grid and opens the position dialog to change
 * or add them. fncDlgStKassPosList sets fKASSID before the first fncReq, and every later read,
 * after the dialog or a delete, lists that fund's positions anew. Enter and a double click reach
 * sfEdit_Click, and the Delete key reaches sfDel_Click, through the base's virtual hooks.
 */
#include "ui/masterdata/frmstkassposlist.h"

#include "core/claims/positions.h"
#include "core/masterdata/funds.h"
#include "ui/common/controls.h"
#include "ui/masterdata/frmstkassposdet.h"

#include <QLocale>
#include <QPushButton>

namespace opx::ui {

frmStKassPosList::frmStKassPosList(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmStKassPosList", QStringLiteral("Liste Kassenpositionen"), QStringLiteral("Kassenpositionen"),
                 parent)
{
    m_sfEdit = makeButton(this, "sfEdit", QStringLiteral("&Bearbeiten"));
    m_sfAdd = makeButton(this, "sfAdd", QStringLiteral("&Zufügen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));
    placeButtons({m_sfEdit, m_sfAdd, m_sfDel}, m_sfExit);
    // Bezeichnung takes the width that the other, content-sized columns leave over.
    m_stretchColumn = 3;
    setFixedSize(900, 440);

    connect(m_sfEdit, &QPushButton::clicked, this, &frmStKassPosList::sfEdit_Click);
    connect(m_sfAdd, &QPushButton::clicked, this, &frmStKassPosList::sfAdd_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmStKassPosList::sfDel_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);

    showDetail = [this](StKassPosDetInput input) { return fncDlgStKassPosDet(m_ctx, input, this); };
}

// kassLeistId only chooses the current row; 0 or a key that is not listed falls back to the first
// row.
void frmStKassPosList::fncReq(int kassLeistId)
{
    const QLocale locale;
    std::vector<Row> rows;
    for (const FundPositionDetail& p : fncKassPosRows(m_ctx, fKASSID))
        rows.push_back({p.kassLeistId,
                        {QString::number(p.kassLeistId), p.posNr, p.kbez, p.bez, locale.toCurrencyString(p.tarifNetto),
                         amountText(p.sbBrutto), amountText(p.maxKaBrutto), locale.toString(p.mwstSatz), p.extId}});
    showRows({QStringLiteral("Nr"), QStringLiteral("PosNr"), QStringLiteral("Kurz"), QStringLiteral("Bezeichnung"),
              QStringLiteral("Tarif (Netto)"), QStringLiteral("Selbstb. (Brutto)"), QStringLiteral("MaxKA (Brutto)"),
              QStringLiteral("MWSt"), QStringLiteral("Externe ID")},
             rows, kassLeistId, {0, 4, 5, 6, 7});
}

void frmStKassPosList::openDetail(int kassLeistId)
{
    // Key 0 asks for a new position; the list then stands on the key the dialog hands back.
    const StKassPosDetResult r = showDetail({.kassId = fKASSID, .kassLeistId = kassLeistId});
    fncReq(r.kassLeistId);
}

void frmStKassPosList::sfEdit_Click()
{
    if (const int id = currentId(); id != 0)
        openDetail(id);
}

void frmStKassPosList::sfAdd_Click()
{
    openDetail(0);
}

void frmStKassPosList::sfDel_Click()
{
    const int id = currentId();
    // Only a delete that reports success reloads, and the list then stands on its first row.
    if (id != 0 && fncKassPosDel(m_ctx, id))
        fncReq(0);
}

StKassPosListResult fncDlgStKassPosList(AppContext& ctx, StKassPosListInput input, QWidget* parent)
{
    frmStKassPosList dlg(ctx, parent);
    dlg.fKASSID = input.kassId;
    // fKASSID has to be set before this first read.
    dlg.fncReq(0);
    dlg.exec();
    return {};
}

}  // namespace opx::ui
