/*
 * Edits the European health insurance card data of the patient fPID, which it reads, saves and
 * deletes through the ekvk functions. fncDlgEKVK sets fPID; load then fills both lists, presets
 * the end date with today and lets fncReq lay the stored card over those presets. OK writes every
 * field and closes only when the save succeeds; Entfernen deletes the card and closes as
 * cancelled, so the result reports saved only after OK.
 */
#include "ui/patients/frmekvk.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/data/lookup.h"
#include "core/patients/ekvk.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmEKVK::frmEKVK(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmEKVK"));
    setWindowTitle(QStringLiteral("Europäische Krankenversichertenkarte (EKVK)"));

    m_ddESTAAT = makeDropDown(this, "ddESTAAT");
    m_txEVSNR = makeLineEdit(this, "txEVSNR", 20);
    m_txEIC = makeLineEdit(this, "txEIC", 10);
    m_txEAKRO = makeLineEdit(this, "txEAKRO", 21);
    m_txEKANR = makeLineEdit(this, "txEKANR", 20);
    m_dpEAEND = new QDateEdit(this);
    m_dpEAEND->setObjectName(QStringLiteral("dpEAEND"));
    m_dpEAEND->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_dpEAEND->setCalendarPopup(true);
    m_ddEFORM = makeDropDown(this, "ddEFORM");
    m_txEVSNR->setToolTip(QStringLiteral("EKVK: Feld 6, Reisepassnummer bei Patienten aus UK"));
    m_txEIC->setToolTip(QStringLiteral("EKVK: Feld 7 [links vom Bindestrich], leer bei Pass"));
    m_txEAKRO->setToolTip(QStringLiteral("EKVK: Feld 7, rechts vom Bindestrich, leer bei Pass"));
    m_txEKANR->setToolTip(QStringLiteral("EKVK: Feld 8, leer bei Formular 111x und Pass"));
    m_dpEAEND->setToolTip(QStringLiteral("EKVK: Feld 9"));

    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    // OK is the default button, so Enter in a field saves.
    m_sfOK->setDefault(true);
    setTabChain({m_ddEFORM, m_sfDel, m_sfOK, m_sfExit});

    auto* grid = new QGridLayout;
    addLabelledField(grid, 0, 0, QStringLiteral("Staatencode:"), m_ddESTAAT);
    addLabelledField(grid, 1, 0, QStringLiteral("EWR-Versicherungsnummer:"), m_txEVSNR);
    addLabelledField(grid, 2, 0, QStringLiteral("Institutioncode:"), m_txEIC);
    addLabelledField(grid, 3, 0, QStringLiteral("Träger-Akronym:"), m_txEAKRO);
    addLabelledField(grid, 4, 0, QStringLiteral("Kartennummer:"), m_txEKANR);
    addLabelledField(grid, 5, 0, QStringLiteral("Ende des Anspruches:"), m_dpEAEND);
    addLabelledField(grid, 6, 0, QStringLiteral("Art der Bescheinigung:"), m_ddEFORM);
    // The field column takes the extra width.
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfDel);
    buttons->addStretch();
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);

    connect(m_sfOK, &QPushButton::clicked, this, &frmEKVK::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &frmEKVK::sfExit_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmEKVK::sfDel_Click);
}

void frmEKVK::load()
{
    // States are listed by name; both lists are filled before fncReq selects the stored codes in
    // them.
    fncDDFillbySQL(m_ctx, m_ddESTAAT, QStringLiteral("SELECT ESTAAT,BEZ FROM SV_ESTAAT ORDER BY BEZ"), {},
                   QStringLiteral("00"), QStringLiteral("00,"), true);
    fncDDFillbyCTab(m_ddEFORM, codetables::kEFORM, QStringLiteral("EKVK"));
    // Today comes from the context's clock and stays when no valid end date is stored.
    m_dpEAEND->setDate(m_ctx.clock().today());
    // Reads by fPID, so fPID must be set before load.
    fncReq();
}

void frmEKVK::fncReq()
{
    const std::optional<PatientStore::EuCard> card = fncEKVKLoad(m_ctx, fPID);
    // A patient without a card keeps every preset.
    if (!card)
        return;
    // A list without a stored code keeps its preset.
    if (!card->estaat.isEmpty())
        setDropDownCode(m_ddESTAAT, card->estaat);
    // Text fields take the stored text even when it is empty.
    setFieldText(m_txEVSNR, card->evsnr);
    setFieldText(m_txEIC, card->eic);
    setFieldText(m_txEAKRO, card->eakro);
    setFieldText(m_txEKANR, card->ekanr);
    if (card->eaend.isValid())
        m_dpEAEND->setDate(card->eaend);
    if (!card->eform.isEmpty())
        setDropDownCode(m_ddEFORM, card->eform);
}

bool frmEKVK::fncSave()
{
    PatientStore::EuCard card;
    card.estaat = dropDownCode(m_ddESTAAT);
    card.evsnr = m_txEVSNR->text();
    card.eic = m_txEIC->text();
    card.eakro = m_txEAKRO->text();
    card.ekanr = m_txEKANR->text();
    // The date is always written, so a card saved without a chosen date gets the preset today.
    card.eaend = m_dpEAEND->date();
    card.eform = dropDownCode(m_ddEFORM);
    return fncEKVKSave(m_ctx, fPID, card);
}

void frmEKVK::sfOK_Click()
{
    // A failed save keeps the dialog open with what was typed.
    if (fncSave())
        accept();
}

void frmEKVK::sfExit_Click()
{
    reject();
}

void frmEKVK::sfDel_Click()
{
    // When the delete fails, the fields and the window stay as they are.
    if (!fncEKVKDel(m_ctx, fPID))
        return;
    // The country returns to code 00 and the text fields are emptied; end date and form keep their
    // values.
    setDropDownCode(m_ddESTAAT, QStringLiteral("00"));
    for (QLineEdit* field : {m_txEVSNR, m_txEIC, m_txEAKRO, m_txEKANR})
        field->clear();
    // Closing by reject makes fncDlgEKVK report saved as false even though the card was deleted.
    reject();
}

EKVKResult fncDlgEKVK(AppContext& ctx, EKVKInput input, QWidget* parent)
{
    frmEKVK dlg(ctx, parent);
    dlg.fPID = input.pid;
    dlg.load();
    const bool saved = dlg.exec() == QDialog::Accepted;
    // pid is handed back unchanged from the input.
    return {.pid = dlg.fPID, .saved = saved};
}

}  // namespace opx::ui
