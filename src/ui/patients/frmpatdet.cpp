#include "ui/patients/frmpatdet.h"

#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/values.h"
#include "core/data/lookup.h"
#include "core/patients/patients.h"
#include "core/store/fundstore.h"
#include "ui/common/dropdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QComboBox* dropDown(QWidget* parent, const char* name)
{
    auto* d = new QComboBox(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A stored text longer than the typing limit is shown whole, so that saving
// does not cut it.
void setFieldText(QLineEdit* field, const QString& text)
{
    field->setMaxLength(std::max(field->maxLength(), static_cast<int>(text.size())));
    field->setText(text);
}

void addRow(QGridLayout* grid, int row, const QString& label, QWidget* field, int column = 0, int span = 1)
{
    grid->addWidget(new QLabel(label), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
}

// Leaving a field by these reasons is leaving it; a box or another window
// taking the focus for a moment is not.
bool isLeaving(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

frmPatDet::frmPatDet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPatDet"));
    txPNNAME = lineEdit(this, "txPNNAME", 30);
    txPVNAME = lineEdit(this, "txPVNAME", 15);
    txPTITEL = lineEdit(this, "txPTITEL", 15);
    txPGEBDAT = lineEdit(this, "txPGEBDAT", 10);
    txPSVNR = lineEdit(this, "txPSVNR", 4);
    ddPGESCH = dropDown(this, "ddPGESCH");
    txPSTRASSE = lineEdit(this, "txPSTRASSE", 30);
    txPPLZ = lineEdit(this, "txPPLZ", 9);
    txPORT = lineEdit(this, "txPORT", 25);
    ddSVLKZ = dropDown(this, "ddSVLKZ");
    txVNNAME = lineEdit(this, "txVNNAME", 30);
    txVVNAME = lineEdit(this, "txVVNAME", 15);
    txVTITEL = lineEdit(this, "txVTITEL", 15);
    txVGEBDAT = lineEdit(this, "txVGEBDAT", 10);
    txVSVNR = lineEdit(this, "txVSVNR", 4);
    ddVGESCH = dropDown(this, "ddVGESCH");
    ddKasse = dropDown(this, "ddKasse");
    ddSVKAT = dropDown(this, "ddSVKAT");
    cbREZGEBFREI = new QCheckBox(QStringLiteral("kein Selbstbehalt"), this);
    cbREZGEBFREI->setObjectName(QStringLiteral("cbREZGEBFREI"));

    sfCopyPNNAME = button(this, "sfCopyPNNAME", QString());
    sfCopyPNNAME->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    sfCopyPNNAME->setToolTip(QStringLiteral("Kopiere Nachname von Patient"));
    sfDelMV = button(this, "sfDelMV", QStringLiteral("Mitversicherung entfernen"));
    sfChkSVPat = button(this, "sfChkSVPat", QStringLiteral("Prüfe"));
    sfChkSVHV = button(this, "sfChkSVHV", QStringLiteral("Prüfe"));
    sfOK = button(this, "sfOK", QStringLiteral("&OK"));
    sfExit = button(this, "sfExit", QStringLiteral("&Abbrechen"));

    buildLayout();

    for (QLineEdit* field :
         {txPNNAME, txPVNAME, txPTITEL, txPSTRASSE, txPORT, txVNNAME, txVVNAME, txVTITEL, txPGEBDAT, txVGEBDAT})
        field->installEventFilter(this);

    connect(sfOK, &QPushButton::clicked, this, &frmPatDet::sfOK_Click);
    connect(sfExit, &QPushButton::clicked, this, &frmPatDet::sfExit_Click);
    connect(sfCopyPNNAME, &QPushButton::clicked, this, &frmPatDet::sfCopyPNNAME_Click);
    connect(sfDelMV, &QPushButton::clicked, this, &frmPatDet::sfDelMV_Click);
    connect(sfChkSVPat, &QPushButton::clicked, this, &frmPatDet::sfChkSVPat_Click);
    connect(sfChkSVHV, &QPushButton::clicked, this, &frmPatDet::sfChkSVHV_Click);
}

void frmPatDet::buildLayout()
{
    auto* patient = new QGroupBox(QStringLiteral("Patient"), this);
    auto* p = new QGridLayout(patient);
    addRow(p, 0, QStringLiteral("Nachname"), txPNNAME, 0, 4);
    addRow(p, 1, QStringLiteral("Vorname"), txPVNAME);
    addRow(p, 1, QStringLiteral("Titel"), txPTITEL, 2, 2);
    addRow(p, 2, QStringLiteral("Geburtsdatum"), txPGEBDAT);
    addRow(p, 2, QStringLiteral("SV-Nummer"), txPSVNR, 2);
    p->addWidget(sfChkSVPat, 2, 4);
    addRow(p, 3, QStringLiteral("Geschlecht"), ddPGESCH);
    addRow(p, 4, QStringLiteral("Straße"), txPSTRASSE, 0, 4);
    addRow(p, 5, QStringLiteral("PLZ"), txPPLZ);
    addRow(p, 5, QStringLiteral("Ort"), txPORT, 2, 2);
    addRow(p, 6, QStringLiteral("Land"), ddSVLKZ, 0, 4);
    addRow(p, 7, QStringLiteral("Kasse"), ddKasse, 0, 4);
    addRow(p, 8, QStringLiteral("Kategorie"), ddSVKAT, 0, 4);
    p->addWidget(new QLabel(QStringLiteral("MS=Mitgliedsstaat EU, ZW=zwischenstaatl. Abkommen")), 9, 1, 1, 4);
    p->addWidget(cbREZGEBFREI, 10, 1, 1, 4);

    auto* insured = new QGroupBox(QStringLiteral("Mitversichert bei"), this);
    auto* v = new QGridLayout(insured);
    addRow(v, 0, QStringLiteral("Nachname"), txVNNAME, 0, 3);
    v->addWidget(sfCopyPNNAME, 0, 4);
    addRow(v, 1, QStringLiteral("Vorname"), txVVNAME);
    addRow(v, 1, QStringLiteral("Titel"), txVTITEL, 2, 2);
    addRow(v, 2, QStringLiteral("Geburtsdatum"), txVGEBDAT);
    addRow(v, 2, QStringLiteral("SV-Nummer"), txVSVNR, 2);
    v->addWidget(sfChkSVHV, 2, 4);
    addRow(v, 3, QStringLiteral("Geschlecht"), ddVGESCH);
    v->addWidget(sfDelMV, 3, 3, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sfOK);
    buttons->addWidget(sfExit);

    auto* all = new QVBoxLayout(this);
    all->addWidget(patient);
    all->addWidget(insured);
    all->addLayout(buttons);
}

void frmPatDet::fillLists()
{
    fncDDFillbySQL(m_ctx, ddSVLKZ, QStringLiteral("SELECT LKZ,BEZ FROM SV_LKZ ORDER BY BEZ"), {}, QStringLiteral("AUT"),
                   QStringLiteral("0,"), true);
    fncDDFillbySQL(m_ctx, ddKasse, FundStore::byNameStatement(), {}, QString(), QStringLiteral("0,"));
    fncDDFillbySQL(m_ctx, ddSVKAT, QStringLiteral("SELECT SVKATNR,BEZ FROM SV_KAT ORDER BY FLGNR,BEZ"), {},
                   QStringLiteral("1"), QStringLiteral("0,"), true);
    fncDDFillbyCTab(ddPGESCH, codetables::kGESCH, QStringLiteral(" "));
    fncDDFillbyCTab(ddVGESCH, codetables::kGESCH, QStringLiteral(" "));
}

void frmPatDet::load()
{
    setWindowTitle(QStringLiteral("Patient Nr. ") + QString::number(fPID));
    fillLists();
    fncReq();
}

void frmPatDet::fncReq()
{
    if (const std::optional<PatientRecord> r = fncPatLoad(m_ctx, fPID))
        putFields(*r);
}

void frmPatDet::putFields(const PatientRecord& r)
{
    setFieldText(txPNNAME, r.pnname);
    setFieldText(txPVNAME, r.pvname);
    setFieldText(txPTITEL, r.ptitel);
    setFieldText(txPGEBDAT, r.pgebdc10);
    setFieldText(txPSVNR, r.psvnr);
    setDropDownCode(ddPGESCH, r.pgesch);
    setFieldText(txPSTRASSE, r.pstrasse);
    setFieldText(txPPLZ, r.pplz);
    setFieldText(txPORT, r.port);
    setDropDownCode(ddSVLKZ, r.pland);
    setFieldText(txVNNAME, r.vnname);
    setFieldText(txVVNAME, r.vvname);
    setFieldText(txVTITEL, r.vtitel);
    setFieldText(txVGEBDAT, r.vgebdc10);
    setFieldText(txVSVNR, r.vsvnr);
    setDropDownCode(ddVGESCH, r.vgesch);
    setDropDownCode(ddKasse, r.kassid);
    setDropDownCode(ddSVKAT, r.svkatnr);
    cbREZGEBFREI->setChecked(r.rezgebfrei);
}

PatientRecord frmPatDet::fields() const
{
    PatientRecord r;
    r.pnname = txPNNAME->text();
    r.pvname = txPVNAME->text();
    r.ptitel = txPTITEL->text();
    r.pgebdc10 = txPGEBDAT->text();
    r.psvnr = txPSVNR->text();
    r.pgesch = dropDownCode(ddPGESCH);
    r.pstrasse = txPSTRASSE->text();
    r.pplz = txPPLZ->text();
    r.port = txPORT->text();
    r.pland = dropDownCode(ddSVLKZ);
    r.vnname = txVNNAME->text();
    r.vvname = txVVNAME->text();
    r.vtitel = txVTITEL->text();
    r.vgebdc10 = txVGEBDAT->text();
    r.vsvnr = txVSVNR->text();
    r.vgesch = dropDownCode(ddVGESCH);
    r.kassid = dropDownCode(ddKasse);
    r.svkatnr = dropDownCode(ddSVKAT);
    r.rezgebfrei = cbREZGEBFREI->isChecked();
    return r;
}

bool frmPatDet::fncSave()
{
    // Enter can save while a field still has the focus: clean it up as if it were left.
    if (auto* focused = qobject_cast<QLineEdit*>(focusWidget()); focused && !cleanUp(focused))
        return false;
    const PatientSaveResult result = fncPatSave(m_ctx, fPID, fields());
    if (!result.ok)
        return false;
    fPID = result.pid;
    return true;
}

bool frmPatDet::cleanUp(QLineEdit* field)
{
    if (field == txPGEBDAT || field == txVGEBDAT) {
        const ParsedDC10 parsed = fncParsDC10(field->text(), m_ctx.clock().today(), m_ctx.prompter());
        field->setText(parsed.text);
        return !parsed.error;
    }
    if (field == txPNNAME || field == txPVNAME || field == txPTITEL || field == txPSTRASSE || field == txPORT ||
        field == txVNNAME || field == txVVNAME || field == txVTITEL) {
        const QString cased = fncProperCase(field->text());
        if (cased != field->text())
            field->setText(cased);
    }
    return true;
}

bool frmPatDet::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || event->type() != QEvent::FocusOut)
        return QDialog::eventFilter(watched, event);
    const bool isDate = field == txPGEBDAT || field == txVGEBDAT;
    if (!isDate) {
        cleanUp(field);
    } else if (!m_checkingDate && isLeaving(static_cast<QFocusEvent*>(event)->reason())) {
        // The warning of an invalid date may take the focus from other date
        // fields; they are not being left.
        m_checkingDate = true;
        if (!cleanUp(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        m_checkingDate = false;
    }
    return QDialog::eventFilter(watched, event);
}

void frmPatDet::sfOK_Click()
{
    if (fncSave())
        accept();
}

void frmPatDet::sfExit_Click()
{
    reject();
}

void frmPatDet::sfCopyPNNAME_Click()
{
    txVNNAME->setText(txPNNAME->text());
}

void frmPatDet::sfDelMV_Click()
{
    for (QLineEdit* field : {txVNNAME, txVVNAME, txVTITEL, txVGEBDAT, txVSVNR})
        field->clear();
}

void frmPatDet::sfChkSVPat_Click()
{
    fncPatChkSV(m_ctx, txPSVNR->text(), txPGEBDAT->text(), false);
}

void frmPatDet::sfChkSVHV_Click()
{
    fncPatChkSV(m_ctx, txVSVNR->text(), txVGEBDAT->text(), true);
}

int fncDlgPatDet(AppContext& ctx, int pid, QWidget* parent)
{
    frmPatDet dlg(ctx, parent);
    dlg.fPID = pid;
    dlg.load();
    dlg.exec();
    return dlg.fPID;
}

}  // namespace opx::ui
