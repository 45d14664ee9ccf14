/*
 * The list of stored billings. fncReq reads the archive entries into rows and hands them to
 * MasterList's showRows, and the row buttons act on the billing of the current row through its key
 * and its cells. enableRowButtons keeps those buttons in step with the current row and the row
 * count. fncDel removes a billing through fncAbrDel, records that in m_removed and refills the
 * list. fncDlgAbrechnungListe runs the dialog modally and reports that flag.
 */
#include "ui/billing/frmabrechnungliste.h"

#include "core/billing/archive.h"
#include "core/billing/printouts.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "ui/common/controls.h"
#include "ui/print/frmdruck.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace opx::ui {

frmAbrechnungListe::frmAbrechnungListe(AppContext& ctx, QWidget* parent)
    : MasterList(ctx, "frmAbrechnungListe", QStringLiteral("Liste Abrechnungen"), QStringLiteral("Abrechnungen"),
                 parent)
{
    // Set before any rows are shown, so it already holds when fncReq first fills the grid.
    m_stretchColumn = Bezeichnung;
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfProtokoll = makeButton(this, "sfProtokoll", QStringLiteral("&Protokoll"));
    m_sfDeckblatt = makeButton(this, "sfDeckblatt", QStringLiteral("&Deckblatt"));
    m_sfDisk = makeButton(this, "sfDisk", QStringLiteral("&Datei >> Diskette"));
    m_sfELDA = makeButton(this, "sfELDA", QStringLiteral("Datei >> E&LDA"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));
    placeButtons({m_sfDel, m_sfProtokoll, m_sfDeckblatt, m_sfDisk, m_sfELDA}, m_sfExit);
    resize(940, 400);

    connect(m_sfDel, &QPushButton::clicked, this, &frmAbrechnungListe::fncDel);
    connect(m_sfProtokoll, &QPushButton::clicked, this, &frmAbrechnungListe::sfProtokoll_Click);
    connect(m_sfDeckblatt, &QPushButton::clicked, this, &frmAbrechnungListe::sfDeckblatt_Click);
    connect(m_sfDisk, &QPushButton::clicked, this, &frmAbrechnungListe::sfDisk_Click);
    connect(m_sfELDA, &QPushButton::clicked, this, &frmAbrechnungListe::sfELDA_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);

    // Public std::function, so a caller can replace it before a button is clicked; both Protokoll
    // and Deckblatt go through it.
    showStored = [this](const QString& fileName) { return fncVSViewer(m_ctx, fileName, this); };

    // The reason is worked out again on each move of the current index and also after a refill or
    // a removal, because either can change the row count or leave no current row.
    connect(m_gdListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmAbrechnungListe::enableRowButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmAbrechnungListe::enableRowButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmAbrechnungListe::enableRowButtons);
    // Run once here so the buttons start disabled with a reason before the first fncReq.
    enableRowButtons();
}

void frmAbrechnungListe::enableRowButtons()
{
    // Three cases: a nonzero currentId() gives an empty reason and the buttons are on; no current
    // billing with rows listed gives "Keine Abrechnung ausgewählt"; an empty list gives "Keine
    // Abrechnungen vorhanden".
    const QString reason = currentId() != 0      ? QString()
                           : m_model->rowCount() ? QStringLiteral("Keine Abrechnung ausgewählt")
                                                 : QStringLiteral("Keine Abrechnungen vorhanden");
    for (QPushButton* b : {m_sfDel, m_sfProtokoll, m_sfDeckblatt, m_sfDisk, m_sfELDA})
        enableWithReason(b, reason);
}

void frmAbrechnungListe::fncReq(int kassAbrId)
{
    std::vector<Row> rows;
    // guarded runs the read under the error log with this tag and false as its fallback, so a
    // failing read leaves read false.
    const bool read = guarded(m_ctx.errlog(), QStringLiteral("frmAbrechnungListe/fncReq"), false, [&] {
        for (const ArchiveEntry& e : archiveEntries(m_ctx)) {
            const Billing& b = e.billing;
            // The row key is the billing number. The cells follow the Column enum order (AbrNr,
            // Datum, Bezeichnung, Datei, DateiDHH), and currentCell relies on that order.
            rows.push_back({b.kassAbrId,
                            {QString::number(b.kassAbrId), b.datum.toString(QStringLiteral("dd.MM.yyyy")), b.info,
                             b.protocolName, b.fileName}});
        }
        return true;
    });
    // Rows gathered before a failure are dropped, so a partial list is never shown; the grid then
    // shows only its headers.
    if (!read)
        rows.clear();
    // kassAbrId picks the row to move to; fncDel and the dialog function pass 0.
    showRows({QStringLiteral("AbrNr"), QStringLiteral("Datum"), QStringLiteral("Bezeichnung"), QStringLiteral("Datei"),
              QStringLiteral("DHH-Datei")},
             rows, kassAbrId, {AbrNr});
}

QString frmAbrechnungListe::currentCell(int column) const
{
    const QModelIndex current = m_gdListe->currentIndex();
    return current.isValid() ? cellText(current.row(), column) : QString();
}

void frmAbrechnungListe::fncDel()
{
    const int id = currentId();
    if (id == 0)
        return;
    // The list is refilled whether or not fncAbrDel succeeds, and only a success sets the flag the
    // dialog reports.
    if (fncAbrDel(m_ctx, id))
        m_removed = true;
    fncReq(0);
}

void frmAbrechnungListe::sfProtokoll_Click()
{
    // The Datei column holds the file name of the billing's protocol.
    if (currentId() != 0)
        showStored(currentCell(Datei));
}

void frmAbrechnungListe::sfDeckblatt_Click()
{
    // The cover sheet's file name comes from the billing number, not from a cell.
    if (const int id = currentId(); id != 0)
        showStored(coverSheetFileName(id));
}

void frmAbrechnungListe::sfDisk_Click()
{
    // DateiDHH holds the billing file's name; the ELDA button passes the same cell.
    if (currentId() != 0)
        fncDHHToDisk(m_ctx, currentCell(DateiDHH));
}

void frmAbrechnungListe::sfELDA_Click()
{
    if (currentId() != 0)
        fncDHHToELDA(m_ctx, currentCell(DateiDHH));
}

AbrechnungListeResult fncDlgAbrechnungListe(AppContext& ctx, AbrechnungListeInput, QWidget* parent)
{
    // The list is filled before exec, and removedAny is read after exec returns, however the
    // dialog was closed.
    frmAbrechnungListe dlg(ctx, parent);
    dlg.fncReq(0);
    dlg.exec();
    return {.removed = dlg.removedAny()};
}

}  // namespace opx::ui
