/*
 * A picker for one fund position. fncDlgKLWahl sets fKASSID, fncReq fills the grid with that
 * fund's positions, and sfWahl_Click stores the current row's key in fKASSLEISTID and accepts. A
 * rejected close returns kassLeistId 0.
 */
#include "ui/claims/frmklwahl.h"

#include "core/claims/positions.h"
#include "core/store/records.h"
#include "ui/common/controls.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace opx::ui {

frmKLWahl::frmKLWahl(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmKLWahl", QStringLiteral("Wähle Kassenposition"), QStringLiteral("Kassenpositionen"), parent)
{
    m_sfWahl = makeButton(this, "sfWahl", QStringLiteral("&Wählen"));
    m_sfWahl->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));
    placeButtons({m_sfWahl}, m_sfExit);
    m_stretchColumn = 2;
    setFixedSize(760, 420);
    connect(m_sfWahl, &QPushButton::clicked, this, &frmKLWahl::sfWahl_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

void frmKLWahl::fncReq()
{
    // The default QLocale formats the net tariff as currency, while the deductible goes through
    // amountText.
    const QLocale locale;
    std::vector<Row> rows;
    for (const FundPositionDetail& p : fncKLWahlRows(m_ctx, fKASSID))
        rows.push_back(
            {p.kassLeistId, {p.posNr, p.kbez, p.bez, locale.toCurrencyString(p.tarifNetto), amountText(p.sbBrutto)}});
    showRows({QStringLiteral("PosNr"), QStringLiteral("Kurz"), QStringLiteral("Bezeichnung"),
              QStringLiteral("Tarif (Netto)"), QStringLiteral("Selbstbehalt (Brutto)")},
             rows, 0, {3, 4});
    // Short amounts would cut their long headers.
    const QHeaderView* header = m_gdListe->horizontalHeader();
    // Every column except the stretch column is widened to at least its header's size hint and is
    // never narrowed.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (c != m_stretchColumn)
            m_gdListe->setColumnWidth(c, std::max(m_gdListe->columnWidth(c), header->sectionSizeHint(c)));
}

void frmKLWahl::sfWahl_Click()
{
    // A row with key 0 is taken too: the picker closes and nothing is added.
    if (!m_gdListe->currentIndex().isValid())
        return;
    // currentId() is the key of the row under the current index, which is the kassLeistId pushed
    // in fncReq.
    fKASSLEISTID = currentId();
    accept();
}

KLWahlResult fncDlgKLWahl(AppContext& ctx, KLWahlInput input, QWidget* parent)
{
    frmKLWahl dlg(ctx, parent);
    // fKASSID must be set before fncReq, which reads it to choose the fund's positions.
    dlg.fKASSID = input.kassId;
    dlg.fncReq();
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return {.kassLeistId = dlg.fKASSLEISTID};
}

}  // namespace opx::ui
