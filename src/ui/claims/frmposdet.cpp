/*
 * An editor for one claim position. load fills the body-region drop-down and then reads the
 * position; fncReq keeps the record in m_loaded and copies it into the widgets through
 * fncPosFields, and fields() gathers the widgets back into a PosDetFields. fncSave writes them
 * through fncPosSave against m_loaded; both OK and the save offered by reject use it, and m_saved
 * records a successful save for frmDlgPosDet's result. The lens buttons change only the eight lens
 * fields. fPID, fSCHEINPOSID and fKASSID must be set before load.
 */
#include "ui/claims/frmposdet.h"

#include "core/claims/eyevalues.h"
#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/data/lookup.h"
#include "ui/common/controls.h"
#include "ui/common/dropdown.h"
#include "ui/common/unsaved.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace opx::ui {

frmPosDet::frmPosDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPosDet"));
    setWindowTitle(QStringLiteral("Kassenposition"));
    m_txANZ = makeLineEdit(this, "txANZ", 2);
    m_txKBEZ = makeLineEdit(this, "txKBEZ");
    m_txBEZ = makeLineEdit(this, "txBEZ");
    // Kennung and Bezeichnung cannot be edited, but fields() still reads them back, so they take
    // part in the save and in the change check in reject.
    for (QLineEdit* locked : {m_txKBEZ, m_txBEZ})
        locked->setReadOnly(true);
    m_mxTARIFNETTO = makeLineEdit(this, "mxTARIFNETTO", 15);
    m_mxSBBRUTTO = makeLineEdit(this, "mxSBBRUTTO", 15);
    m_mxSBBRUTTO->setToolTip(QStringLiteral("SB Brutto wird nur bei Kassen mit Fixwertberechnung berücksichtigt"));
    m_mxMAXKABRUTTO = makeLineEdit(this, "mxMAXKABRUTTO", 15);
    for (QLineEdit* amount : {m_mxTARIFNETTO, m_mxSBBRUTTO, m_mxMAXKABRUTTO})
        amount->setAlignment(Qt::AlignRight);
    m_cbKZNOSB = makeCheckBox(this, "cbKZNOSB", QStringLiteral("Keinen Selbstbehalt berechnen"));
    m_cbSBTYP = makeCheckBox(this, "cbSBTYP", QStringLiteral("SB als Festwert vorgeben"));
    m_txRSPH = makeLineEdit(this, "txRSPH", kLensValueLength);
    m_txRCYL = makeLineEdit(this, "txRCYL", kLensValueLength);
    m_txRAXE = makeLineEdit(this, "txRAXE", kLensValueLength);
    m_txRADD = makeLineEdit(this, "txRADD", kLensValueLength);
    m_txLSPH = makeLineEdit(this, "txLSPH", kLensValueLength);
    m_txLCYL = makeLineEdit(this, "txLCYL", kLensValueLength);
    m_txLAXE = makeLineEdit(this, "txLAXE", kLensValueLength);
    m_txLADD = makeLineEdit(this, "txLADD", kLensValueLength);
    m_ddKREG = makeDropDown(this, "ddKREG");
    m_sfEntferneBrillenwerte = makeButton(this, "sfEntferneBrillenwerte", QStringLiteral("Entferne Brillenwerte"));
    m_sfHoleBrille = makeButton(this, "sfHoleBrille", QStringLiteral("Hole Brille"));
    m_sfHoleBrille->setToolTip(QStringLiteral("Brillenwerte aus Ordinationssystem holen (erfordert Schnittstelle)"));
    m_sfHoleRefrak = makeButton(this, "sfHoleRefrak", QStringLiteral("Hole Refrak"));
    m_sfHoleRefrak->setToolTip(QStringLiteral("Refraktion aus Ordinationssystem holen (erfordert Schnittstelle)"));
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfOK->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Abbrechen"));
    buildLayout();

    connect(m_sfOK, &QPushButton::clicked, this, &frmPosDet::sfOK_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sfEntferneBrillenwerte, &QPushButton::clicked, this, &frmPosDet::sfEntferneBrillenwerte_Click);
    connect(m_sfHoleBrille, &QPushButton::clicked, this, &frmPosDet::sfHoleBrille_Click);
    connect(m_sfHoleRefrak, &QPushButton::clicked, this, &frmPosDet::sfHoleRefrak_Click);
}

void frmPosDet::buildLayout()
{
    auto* g = new QGridLayout;
    int row = 0;
    addLabelledField(g, row++, 0, QStringLiteral("Anzahl:"), m_txANZ);
    addLabelledField(g, row++, 0, QStringLiteral("Kennung:"), m_txKBEZ);
    addLabelledField(g, row++, 0, QStringLiteral("Bezeichnung:"), m_txBEZ, 2);
    addLabelledField(g, row++, 0, QStringLiteral("Tarif (Netto):"), m_mxTARIFNETTO);
    addLabelledField(g, row++, 0, QStringLiteral("SB (Brutto):"), m_mxSBBRUTTO);
    addLabelledField(g, row++, 0, QStringLiteral("MaxKA (Brutto):"), m_mxMAXKABRUTTO);
    g->addWidget(m_cbKZNOSB, row++, 1, 1, 2);
    g->addWidget(m_cbSBTYP, row++, 1, 1, 2);
    // Anzahl is capped near four digits plus 16 pixels of frame: with a 7-pixel digit, 4 × 7 + 16
    // = 44 pixels.
    const int anzWidth = m_txANZ->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16;
    m_txANZ->setMaximumWidth(anzWidth);
    m_txBEZ->setMinimumWidth(320);

    // The lens values: the value names above their columns, the lens left of
    // its row; each field is named by both.
    auto* lenses = new QGridLayout;
    // heads label the columns; spoken is the same text without the colon and is used to name the
    // fields, so txRSPH is named "Sph. rechts".
    const QString heads[] = {QStringLiteral("Sph.:"), QStringLiteral("Cyl.:"), QStringLiteral("Axe:"),
                             QStringLiteral("Add:")};
    const QString spoken[] = {QStringLiteral("Sph."), QStringLiteral("Cyl."), QStringLiteral("Axe"),
                              QStringLiteral("Add")};
    for (int c = 0; c < 4; ++c)
        lenses->addWidget(new QLabel(heads[c], this), 0, c + 2);
    const struct {
        QString letter, side;
        QLineEdit* fields[4];
    } rows[] = {{QStringLiteral("R"), QStringLiteral("rechts"), {m_txRSPH, m_txRCYL, m_txRAXE, m_txRADD}},
                {QStringLiteral("L"), QStringLiteral("links"), {m_txLSPH, m_txLCYL, m_txLAXE, m_txLADD}}};
    // The R/L letter sits in grid column 0, column 1 is an 8-pixel gap, the four fields take
    // columns 2 to 5, and column 6 takes the stretch.
    for (int r = 0; r < 2; ++r) {
        lenses->addWidget(new QLabel(rows[r].letter, this), r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            QLineEdit* field = rows[r].fields[c];
            nameField(field, spoken[c] + QLatin1Char(' ') + rows[r].side);
            // Each lens field fits "-00,000" plus 16 pixels of frame.
            field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-00,000")) + 16);
            lenses->addWidget(field, r + 1, c + 2);
        }
    }
    lenses->setColumnMinimumWidth(1, 8);
    lenses->setColumnStretch(6, 1);

    auto* region = new QGridLayout;
    addLabelledField(region, 0, 0, QStringLiteral("Körperregion:"), m_ddKREG);
    region->setColumnStretch(2, 1);

    auto* take = new QHBoxLayout;
    take->addWidget(m_sfEntferneBrillenwerte);
    take->addWidget(m_sfHoleBrille);
    take->addWidget(m_sfHoleRefrak);
    take->addStretch(1);
    // Tab goes from the last lens field (left Add) to the three lens buttons before it reaches
    // Körperregion.
    setTabChain({m_txLADD, m_sfEntferneBrillenwerte, m_sfHoleBrille, m_sfHoleRefrak, m_ddKREG});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(g);
    all->addSpacing(6);
    all->addWidget(new QLabel(QStringLiteral("Brillenwerte:"), this));
    all->addLayout(lenses);
    all->addLayout(take);
    all->addSpacing(6);
    all->addLayout(region);
    all->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so the window cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void frmPosDet::load()
{
    // The drop-down is filled before fncReq because putFields selects the stored code in it.
    fncDDFillbyCTab(m_ddKREG, codetables::kKREG, QStringLiteral(" "));
    fncReq();
}

void frmPosDet::fncReq()
{
    // If the position cannot be read, m_loaded stays empty and the fields stay blank; fncSave then
    // returns false, and reject sees no change.
    m_loaded = fncPosRead(m_ctx, fSCHEINPOSID);
    if (m_loaded)
        putFields(fncPosFields(*m_loaded));
}

void frmPosDet::putFields(const PosDetFields& f)
{
    setFieldText(m_txANZ, f.anz);
    setFieldText(m_txKBEZ, f.kbez);
    setFieldText(m_txBEZ, f.bez);
    setFieldText(m_mxTARIFNETTO, f.tarifNetto);
    setFieldText(m_mxSBBRUTTO, f.sbBrutto);
    setFieldText(m_mxMAXKABRUTTO, f.maxKaBrutto);
    m_cbKZNOSB->setChecked(f.keinSelbstbehalt);
    m_cbSBTYP->setChecked(f.sbFestwert);
    putLensFields(f);
    setDropDownCode(m_ddKREG, f.kreg);
}

// Kept apart from putFields so that the lens buttons rewrite only these eight fields and leave the
// rest of the form as the user edited it.
void frmPosDet::putLensFields(const PosDetFields& f)
{
    setFieldText(m_txRSPH, f.rsph);
    setFieldText(m_txRCYL, f.rcyl);
    setFieldText(m_txRAXE, f.raxe);
    setFieldText(m_txRADD, f.radd);
    setFieldText(m_txLSPH, f.lsph);
    setFieldText(m_txLCYL, f.lcyl);
    setFieldText(m_txLAXE, f.laxe);
    setFieldText(m_txLADD, f.ladd);
}

PosDetFields frmPosDet::fields() const
{
    PosDetFields f;
    f.anz = m_txANZ->text();
    f.kbez = m_txKBEZ->text();
    f.bez = m_txBEZ->text();
    f.tarifNetto = m_mxTARIFNETTO->text();
    f.sbBrutto = m_mxSBBRUTTO->text();
    f.maxKaBrutto = m_mxMAXKABRUTTO->text();
    f.rsph = m_txRSPH->text();
    f.rcyl = m_txRCYL->text();
    f.raxe = m_txRAXE->text();
    f.radd = m_txRADD->text();
    f.lsph = m_txLSPH->text();
    f.lcyl = m_txLCYL->text();
    f.laxe = m_txLAXE->text();
    f.ladd = m_txLADD->text();
    f.keinSelbstbehalt = m_cbKZNOSB->isChecked();
    f.sbFestwert = m_cbSBTYP->isChecked();
    f.kreg = dropDownCode(m_ddKREG);
    return f;
}

bool frmPosDet::fncSave()
{
    if (!m_loaded)
        return false;  // the position did not exist when the dialog opened
    bool reloaded = false;
    // fncPosSave gets the edited fields and the loaded record with its row version. When it sets
    // reloaded, the form is refilled from *m_loaded so it shows the stored state, whether or not
    // the save succeeded.
    const bool saved = fncPosSave(m_ctx, fKASSID, fields(), *m_loaded, &reloaded);
    if (reloaded)
        putFields(fncPosFields(*m_loaded));
    return saved;
}

void frmPosDet::sfOK_Click()
{
    // After a failed save the dialog stays open, with the fields as edited or as reloaded.
    if (!fncSave())
        return;
    m_saved = true;
    accept();
}

void frmPosDet::reject()
{
    // changed compares the form with the loaded record put through the same fncPosFields
    // conversion that filled it, so an untouched form counts as unchanged.
    const bool changed = m_loaded && fields() != fncPosFields(*m_loaded);
    // The callback follows sfOK_Click: it saves, sets m_saved only on success, and reports the
    // outcome to closeAsking.
    closeAsking(*this, m_ctx.prompter(), changed, [this] {
        if (!fncSave())
            return false;
        m_saved = true;
        return true;
    });
}

void frmPosDet::sfEntferneBrillenwerte_Click()
{
    // Works on a copy of the whole form so that the core function sees every field, but only the
    // lens fields are written back.
    PosDetFields f = fields();
    fncEntferneBrillenwerte(f);
    putLensFields(f);
}

void frmPosDet::fncSphCylVonOrdiSys(EyeValueKind kind)
{
    PosDetFields f = fields();
    // The opx:: qualification calls the core function, not this member of the same name; fPID
    // chooses the patient whose values are taken.
    opx::fncSphCylVonOrdiSys(m_ctx, fPID, kind, f);
    putLensFields(f);
}

void frmPosDet::sfHoleBrille_Click()
{
    // Spectacles and Refraction choose which stored eye values are taken; both go through the same
    // member.
    fncSphCylVonOrdiSys(EyeValueKind::Spectacles);
}

void frmPosDet::sfHoleRefrak_Click()
{
    fncSphCylVonOrdiSys(EyeValueKind::Refraction);
}

PosDetResult frmDlgPosDet(AppContext& ctx, PosDetInput input, QWidget* parent)
{
    frmPosDet dlg(ctx, parent);
    dlg.fPID = input.pid;
    dlg.fSCHEINPOSID = input.scheinPosId;
    dlg.fKASSID = input.kassId;
    dlg.load();
    dlg.exec();
    // fSCHEINPOSID is returned as given. saved is true after OK, and also after a successful save
    // from the close prompt in reject.
    return {.scheinPosId = dlg.fSCHEINPOSID, .saved = dlg.saved()};
}

}  // namespace opx::ui
