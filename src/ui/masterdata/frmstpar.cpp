/*
 * Shows the OPX_STPAR parameters of the global view (workstation 0) or of one typed workstation
 * number in an item-model grid, and writes edited cells back row by row. Each editable cell keeps
 * its loaded text under kLoadedRole, and m_edited collects the rows the user changed; m_filling
 * mutes that tracking while the code sets items itself. fncCommit compares loaded with shown text
 * and writes a row only if the stored row still matches what was loaded; a refusal sets m_refused,
 * which fncReq and done use to keep the current view or window. View changes and sorts go through
 * fncReq, which commits before reading rows again.
 */
#include "ui/masterdata/frmstpar.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/data/params.h"
#include "core/masterdata/parameters.h"
#include "core/store/editing.h"
#include "core/store/records.h"
#include "ui/common/controls.h"
#include "ui/common/unsaved.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace opx::ui {

namespace {

// Model column indices; the header labels in fillRows and the item lists built there follow this
// order.
enum Column { PLATZNUMMER, PARNR, TYP, BEZ, WERT, HILFE };

// The value of an editable cell as it was loaded or last written.
constexpr int kLoadedRole = Qt::UserRole + 1;

}  // namespace

frmStPar::frmStPar(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_order(ParameterOrder::Bez)
{
    setObjectName(QStringLiteral("frmStPar"));
    setWindowTitle(QStringLiteral("Parameter"));

    m_opGlobal = makeOptionButton(this, "opGlobal", QStringLiteral("Global"));
    m_opPlatz = makeOptionButton(this, "opPlatz", QStringLiteral("Platznummer:"));
    m_opGlobal->setChecked(true);
    // The group makes the two options exclusive.
    auto* options = new QButtonGroup(this);
    options->addButton(m_opGlobal);
    options->addButton(m_opPlatz);
    m_txPlatz = makeLineEdit(this, "txPlatz", 5);
    nameField(m_txPlatz, QStringLiteral("Platznummer"));
    m_txPlatz->setText(QStringLiteral("0"));  // this workstation's number
    // Wide enough for six digits plus 16 pixels.
    m_txPlatz->setMaximumWidth(m_txPlatz->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);

    m_model = new QStandardItemModel(this);
    m_gdPar = makeGrid(this, "gdPar", QStringLiteral("Parameter"));
    m_gdPar->setModel(m_model);
    // AnyKeyPressed lets typing into the current cell start an edit; fillRows puts the current
    // cell on the Wert column for this.
    m_gdPar->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Header clicks go to sortBy, which reacts only to ParNr and Bezeichnung.
    m_gdPar->horizontalHeader()->setSectionsClickable(true);

    m_sfAdd = makeButton(this, "sfAdd", QStringLiteral("&Zufügen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfSave = makeButton(this, "sfSave", QStringLiteral("&Speichern"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));

    // The captions stand apart from the controls after them: they name the group, not the control.
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Einstellungen:"), this));
    top->addSpacing(12);
    top->addWidget(m_opGlobal);
    top->addWidget(m_opPlatz);
    top->addWidget(m_txPlatz);
    top->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Lokalen Parameter:"), this));
    bottom->addSpacing(12);
    bottom->addWidget(m_sfAdd);
    bottom->addWidget(m_sfDel);
    bottom->addStretch(1);
    bottom->addWidget(m_sfSave);
    bottom->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_gdPar, 1);
    all->addLayout(bottom);
    setFixedSize(900, 520);

    connect(m_opGlobal, &QRadioButton::clicked, this, &frmStPar::fncReq);
    connect(m_opPlatz, &QRadioButton::clicked, this, &frmStPar::fncReq);
    // Each change of the text, keystroke by keystroke, commits pending edits and reads the rows of
    // the number typed so far.
    connect(m_txPlatz, &QLineEdit::textChanged, this, &frmStPar::fncReq);
    connect(m_gdPar->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmStPar::sortBy);
    connect(m_sfAdd, &QPushButton::clicked, this, &frmStPar::sfAdd_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmStPar::sfDel_Click);
    connect(m_sfSave, &QPushButton::clicked, this, &frmStPar::sfSave_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::accept);
    // A row left for another is written at once, as the grid's rows are.
    connect(m_gdPar->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &frmStPar::fncCommit);
    // Items the code sets itself are wrapped in m_filling, so only the user's edits land in
    // m_edited; the set holds model row numbers, which a reload makes void and so clears.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (!m_filling)
            m_edited.insert(item->row());
    });
}

int frmStPar::rowCount() const
{
    return m_model->rowCount();
}

void frmStPar::showView()
{
    // Zufügen adds a local row for the parameter chosen in the global view, and Entfernen removes
    // a local one, so each is enabled in one view only.
    const bool global = m_opGlobal->isChecked();
    m_sfAdd->setEnabled(global);
    m_sfDel->setEnabled(!global);
}

void frmStPar::fncReq()
{
    // Called first so the buttons follow the options even when the number is blank and nothing is
    // read.
    showView();
    int workstation = 0;
    if (m_opPlatz->isChecked()) {
        const QString text = m_txPlatz->text().trimmed();
        if (text.isEmpty())
            return;
        // Text that is not a number reads as 0, the same number the global view uses.
        workstation = text.toInt();
    }
    // A failed write without a refusal was reported and its edits dropped, so the new view is read
    // anyway; a refusal keeps the old view, whether the user went on editing or its rows were
    // already reloaded.
    if (!fncCommit() && m_refused) {
        // The user goes on editing the rows shown: they stay, and so does their view.
        restoreView();
        return;
    }
    fillRows(workstation);
}

void frmStPar::restoreView()
{
    // Signals are blocked so that putting the options and number back does not call fncReq again.
    const QSignalBlocker global(m_opGlobal), platz(m_opPlatz), number(m_txPlatz);
    (m_shownGlobal ? m_opGlobal : m_opPlatz)->setChecked(true);
    if (!m_shownGlobal)
        m_txPlatz->setText(QString::number(m_shownWorkstation));
    showView();
}

void frmStPar::fillRows(int workstation)
{
    guarded(m_ctx.errlog(), QStringLiteral("frmStPar/fncReq"), false, [&] {
        // The rows are read before the model is cleared, so a read that does not come back leaves
        // the old rows in place.
        const std::vector<ParameterRow> rows = parameterRows(m_ctx.db(), workstation, m_order);
        m_filling = true;
        // clear also drops the headers, so they are set again on every fill.
        m_model->clear();
        m_model->setHorizontalHeaderLabels({QStringLiteral("PlatzNr"), QStringLiteral("ParNr"), QStringLiteral("Typ"),
                                            QStringLiteral("Bezeichnung"), QStringLiteral("Wert"),
                                            QStringLiteral("Hilfe")});
        for (const ParameterRow& r : rows) {
            QList<QStandardItem*> items{new QStandardItem(QString::number(r.platzNummer)),
                                        new QStandardItem(QString::number(r.parNr)),
                                        new QStandardItem(r.typ),
                                        new QStandardItem(r.bez),
                                        new QStandardItem(r.wert),
                                        new QStandardItem(r.hilfe)};
            // The key and the kind of a parameter are not edited here.
            for (int c : {PLATZNUMMER, PARNR, TYP})
                items[c]->setEditable(false);
            // What was loaded, for the save to compare with.
            for (int c : {TYP, BEZ, WERT, HILFE})
                items[c]->setData(items[c]->text(), kLoadedRole);
            m_model->appendRow(items);
        }
        m_filling = false;
        // The row numbers in m_edited referred to the old rows; the view now shown is recorded for
        // restoreView and for a reload after a refusal.
        m_edited.clear();
        m_shownGlobal = m_opGlobal->isChecked();
        m_shownWorkstation = workstation;
        m_gdPar->resizeColumnsToContents();
        // Bezeichnung is capped at 260 pixels; Wert is held between 120 and 220, so a content
        // width of 80 becomes 120 and one of 300 becomes 220.
        m_gdPar->setColumnWidth(BEZ, std::min(m_gdPar->columnWidth(BEZ), 260));
        m_gdPar->setColumnWidth(WERT, std::max(std::min(m_gdPar->columnWidth(WERT), 220), 120));
        // The first row's Wert cell becomes current, so typing at once edits a value.
        if (!rows.empty())
            m_gdPar->setCurrentIndex(m_model->index(0, WERT));
        return true;
    });
    // Reset here too, so m_filling is false however the lambda ended.
    m_filling = false;
}

bool frmStPar::fncCommit()
{
    // Reset on every call, so m_refused always tells about the latest commit.
    m_refused = false;
    // An open editor's text reaches the model first, which also marks its row edited through
    // itemChanged.
    takeOpenEdit();
    if (m_edited.empty())
        return true;
    int refusedNumber = 0;
    SaveOutcome refusal = SaveOutcome::Saved;
    const bool written = guarded(m_ctx.errlog(), QStringLiteral("frmStPar/fncSave"), false, [&] {
        // Every row that still holds what was shown is written; a refused one
        // stays edited, and the first refusal is put to the user.
        for (auto it = m_edited.begin(); it != m_edited.end();) {
            const int row = *it;
            // rowAs builds a ParameterRow from one role of the row's six cells; under kLoadedRole
            // the key columns hold nothing.
            const auto rowAs = [this, row](int role) {
                const auto text = [this, row, role](int column) {
                    return m_model->item(row, column)->data(role).toString();
                };
                return ParameterRow{
                    text(PLATZNUMMER).toInt(), text(PARNR).toInt(), text(TYP), text(BEZ), text(WERT), text(HILFE)};
            };
            ParameterRow loaded = rowAs(kLoadedRole);
            const ParameterRow edited = rowAs(Qt::DisplayRole);
            // The key columns carry no loaded value and would read as 0, so the loaded row takes
            // its keys from the shown one.
            loaded.platzNummer = edited.platzNummer;
            loaded.parNr = edited.parNr;
            const SaveOutcome outcome = saveParameterRowIfUnchanged(m_ctx.db(), loaded, edited);
            // Any other outcome keeps the row in m_edited; only the first refusal's outcome and
            // ParNr are kept for the message.
            if (outcome != SaveOutcome::Saved) {
                if (refusal == SaveOutcome::Saved) {
                    refusal = outcome;
                    refusedNumber = edited.parNr;
                }
                ++it;
                continue;
            }
            // Written: the next save of the row compares with this.
            m_filling = true;
            for (int c : {TYP, BEZ, WERT, HILFE})
                m_model->item(row, c)->setData(m_model->item(row, c)->text(), kLoadedRole);
            m_filling = false;
            // erase hands back the next element, so the loop moves on in both branches without
            // skipping a row.
            it = m_edited.erase(it);
        }
        return refusal == SaveOutcome::Saved;
    });
    m_filling = false;
    if (written)
        return true;
    // The lambda would have returned true here, so it did not finish; the rows still edited leave
    // m_edited, and later commits and hasPendingEdit no longer see them.
    if (refusal == SaveOutcome::Saved) {
        m_edited.clear();  // a failed write was reported
        return false;
    }
    // Another workstation changed or removed the row since it was shown:
    // nothing of it was written; the user reloads or goes on editing.
    m_refused = true;
    // The message names the first refused parameter by its ParNr.
    const QString text = conflictMessage(m_ctx.db(), QStringLiteral("Der Parameter ") + QString::number(refusedNumber),
                                         QStringLiteral("OPX_STPAR"), refusedNumber, refusal);
    // Reloading shows the stored rows of the shown view and drops the refused edits; otherwise
    // they stay in m_edited for another try.
    if (askReload(m_ctx.prompter(), text))
        fillRows(m_shownWorkstation);
    return false;
}

void frmStPar::takeOpenEdit()
{
    // Only a focused widget inside the grid is taken as an open cell editor; commitData is a slot
    // of the view, called directly so the model holds the text before the caller compares.
    if (QWidget* editor = QApplication::focusWidget(); editor && m_gdPar->isAncestorOf(editor))
        QMetaObject::invokeMethod(m_gdPar, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
}

bool frmStPar::hasPendingEdit()
{
    takeOpenEdit();
    const int editable[] = {TYP, BEZ, WERT, HILFE};
    // Only rows in m_edited are checked; a row typed back to its loaded text counts as unchanged,
    // and so does a missing item.
    return std::any_of(m_edited.begin(), m_edited.end(), [&](int row) {
        return std::any_of(std::begin(editable), std::end(editable), [&](int column) {
            const QStandardItem* item = m_model->item(row, column);
            return item && item->data(Qt::DisplayRole).toString() != item->data(kLoadedRole).toString();
        });
    });
}

void frmStPar::reject()
{
    // closeAsking is told whether anything is pending; saving goes through fncCommit, and throwing
    // away sets m_discard so done skips its commit.
    closeAsking(
        *this, m_ctx.prompter(), hasPendingEdit(), [this] { return fncCommit(); }, [this] { m_discard = true; });
}

void frmStPar::sortBy(int column)
{
    // Only ParNr and Bezeichnung have an order; clicks on other headers change nothing.
    if (column == PARNR)
        m_order = ParameterOrder::ParNr;
    else if (column == BEZ)
        m_order = ParameterOrder::Bez;
    else
        return;
    // fncReq commits pending edits before reading the rows in the new order.
    fncReq();
}

void frmStPar::sfAdd_Click()
{
    const QModelIndex current = m_gdPar->currentIndex();
    // With no current row there is no parameter to add.
    if (!current.isValid())
        return;
    const int number = m_model->item(current.row(), PARNR)->text().toInt();
    // The workstation number comes from the text field even in the global view, where it holds the
    // number last typed or the preset 0.
    if (!fncParAddLocal(m_ctx, m_txPlatz->text().trimmed().toInt(), number, QString(), false))
        return;
    // setChecked does not emit clicked, so the workstation's rows are read by the explicit call
    // after it.
    m_opPlatz->setChecked(true);
    fncReq();
}

void frmStPar::sfDel_Click()
{
    const QModelIndex current = m_gdPar->currentIndex();
    if (!current.isValid())
        return;
    // Pending edits are written before the row is removed and the grid reloaded.
    fncCommit();
    const int number = m_model->item(current.row(), PARNR)->text().toInt();
    if (fncParRemoveLocal(m_ctx, m_txPlatz->text().trimmed().toInt(), number))
        fncReq();
}

void frmStPar::sfSave_Click()
{
    // The outcome is not used: failures and refusals were reported or asked about inside
    // fncCommit.
    fncCommit();
}

void frmStPar::done(int result)
{
    // "&Beenden" writes what was typed; a close that throws it away does not.
    // After a save refused because another workstation changed a row, the
    // window stays.
    if (!m_discard && !fncCommit() && m_refused)
        return;
    // The parameter map is read from the database again whether or not the commit succeeded.
    guarded(m_ctx.errlog(), QStringLiteral("frmStPar/fncParLoad"), false, [&] {
        m_ctx.params().load(m_ctx.db());
        return true;
    });
    QDialog::done(result);
}

StParResult fncDlgStPar(AppContext& ctx, StParInput, QWidget* parent)
{
    frmStPar dlg(ctx, parent);
    // The first fill shows the global view, because opGlobal starts checked.
    dlg.fncReq();
    dlg.exec();
    return {};
}

}  // namespace opx::ui
