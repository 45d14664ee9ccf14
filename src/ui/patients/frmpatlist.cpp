/*
 * Shows a searchable list of patients in a modal dialog, lets the user add, edit or delete
 * patients, and hands back a patient number. fncDlgPatList sets fPID, then load records that
 * starting number and, when there is a database, starts a ChangeWatcher whose change notices run
 * the last search again through patientsChanged. Every search goes through fncReq, which stores
 * its text in m_searched. The buttons and the Return key all end in fncReq or sfWahl_Click.
 * Choosing, editing, adding and deleting rewrite fPID, which is read back after exec however the
 * dialog was closed.
 */
#include "ui/patients/frmpatlist.h"

#include "core/common/context.h"
#include "core/data/changewatch.h"
#include "core/patients/patientlist.h"
#include "core/patients/patients.h"
#include "ui/common/controls.h"
#include "ui/patients/frmpatdet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace opx::ui {

frmPatList::frmPatList(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPatList"));
    setWindowTitle(QStringLiteral("Liste Patienten"));

    m_model = new PatientListModel(this);
    m_gdPat = makeGrid(this, "gdPat", QStringLiteral("Patienten"));
    m_gdPat->setModel(m_model);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PNAME, QHeaderView::Stretch);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PID, QHeaderView::ResizeToContents);
    m_gdPat->horizontalHeader()->setSectionResizeMode(PatientListModel::PGEBDC10, QHeaderView::ResizeToContents);
    m_gdPat->horizontalHeader()->setStretchLastSection(false);
    m_txSuche = makeLineEdit(this, "txSuche");
    m_sfSuche = makeButton(this, "sfSuche", QStringLiteral("&Suche"));
    m_sfEdit = makeButton(this, "sfEdit", QStringLiteral("&Bearbeiten"));
    m_sfAdd = makeButton(this, "sfAdd", QStringLiteral("&Zufügen"));
    m_sfDel = makeButton(this, "sfDel", QStringLiteral("&Entfernen"));
    m_sfWahl = makeButton(this, "sfWahl", QStringLiteral("&Wählen"));
    m_sfWahl->setDefault(true);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));

    const QString hint = QStringLiteral("[Nachname, Nachname + Vorname, #ScheinNr, *PatNr]");
    auto* search = new QGridLayout;
    addLabelledField(search, 0, 0, QStringLiteral("Suche:"), m_txSuche);
    search->addWidget(m_sfSuche, 0, 2);
    search->addWidget(new QLabel(hint, this), 1, 1, 1, 2);
    m_txSuche->setAccessibleDescription(hint);
    m_txSuche->setToolTip(hint);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_sfEdit, m_sfAdd, m_sfDel})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_sfWahl);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addWidget(m_gdPat, 1);
    all->addLayout(search);
    all->addLayout(buttons);
    resize(560, 480);

    m_txSuche->installEventFilter(this);
    m_gdPat->installEventFilter(this);
    connect(m_gdPat, &QTableView::doubleClicked, this, &frmPatList::sfWahl_Click);
    connect(m_sfSuche, &QPushButton::clicked, this, &frmPatList::sfSuche_Click);
    connect(m_sfEdit, &QPushButton::clicked, this, &frmPatList::sfEdit_Click);
    connect(m_sfAdd, &QPushButton::clicked, this, &frmPatList::sfAdd_Click);
    connect(m_sfDel, &QPushButton::clicked, this, &frmPatList::sfDel_Click);
    connect(m_sfWahl, &QPushButton::clicked, this, &frmPatList::sfWahl_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &frmPatList::sfExit_Click);
    // The search field starts with the focus; the list stays empty until a search runs.
    m_txSuche->setFocus();
}

frmPatList::~frmPatList() = default;

void frmPatList::load()
{
    m_openedWith = fPID;
    // Without a database no watcher is made, and the list never refreshes by itself.
    if (!m_ctx.hasDb())
        return;
    m_watcher = std::make_unique<ChangeWatcher>(m_ctx.db(), m_ctx.errlog());
    connect(m_watcher.get(), &ChangeWatcher::rowsChanged, this, &frmPatList::patientsChanged);
    // Missed changes while the connection was down: the search is run anew.
    connect(m_watcher.get(), &ChangeWatcher::connectionRestored, this, [this] {
        if (m_searched)
            patientsChanged({});
    });
    m_watcher->start();
}

void frmPatList::patientsChanged(const std::vector<ChangedRow>& rows)
{
    if (!m_searched)
        return;  // nothing shown yet
    // Only changes to OPX_PAT rows are kept, with their keys taken as patient numbers.
    std::vector<int> pids;
    for (const ChangedRow& r : rows)
        if (r.tabelle == QLatin1String("OPX_PAT"))
            pids.push_back(r.schluessel);
    // When every change is in other tables the list is left alone. An empty rows, as sent after a
    // restored connection, carries on.
    if (pids.empty() && !rows.empty())
        return;
    // The search read anew; only the rows of the patients changed are touched,
    // so the current row and the scroll position stay.
    std::optional<std::vector<PatientStore::ListRow>> fresh = fncPatSearch(m_ctx, *m_searched);
    if (!fresh)
        return;
    // With 500 changed patients the rows are updated one by one; with 501 the whole list is
    // replaced.
    if (rows.empty() || pids.size() > 500) {
        // After a lost connection, or a flood of changes: the rows anew, on
        // the patient the user is on.
        const int current = currentPid();
        m_model->setRows(std::move(*fresh));
        const int row = m_model->rowOf(current);
        // rowOf gives a row below 0 when the patient is gone from the fresh result, and then no
        // row is made current.
        if (row >= 0)
            m_gdPat->setCurrentIndex(m_model->index(row, 0));
        return;
    }
    m_model->updateRows(*fresh, pids);
}

void frmPatList::fncReq(int pid)
{
    const QString text = m_txSuche->text();
    std::optional<std::vector<PatientStore::ListRow>> rows = fncPatSearch(m_ctx, text);
    if (!rows)
        return;
    // m_searched takes the text only after a successful search, so change notices rerun the search
    // that filled the list, not text typed since.
    m_searched = text;
    m_model->setRows(std::move(*rows));
    if (m_model->rowCount() == 0)
        return;
    int current = 0;
    // With a single row, that row is current whatever pid is. A pid missing from the list gives a
    // row below 0, which is clamped to the first row; for example, pid 17 absent makes row 0
    // current.
    if (m_model->rowCount() > 1 && pid > 0)
        current = std::max(0, m_model->rowOf(pid));
    const QModelIndex index = m_model->index(current, 0);
    m_gdPat->setCurrentIndex(index);
    m_gdPat->scrollTo(index);
}

int frmPatList::currentPid() const
{
    const QModelIndex current = m_gdPat->currentIndex();
    return current.isValid() ? m_model->pidAt(current.row()) : 0;
}

int frmPatList::rowCount() const
{
    return m_model->rowCount();
}

void frmPatList::sfSuche_Click()
{
    // The current row stays on fPID when that patient is in the results.
    fncReq(fPID);
}

void frmPatList::sfEdit_Click()
{
    const int pid = currentPid();
    if (pid == 0)
        return;
    // fPID is set before the editor opens, so even a cancelled edit hands this patient back; the
    // search then runs again to show any change.
    fPID = pid;
    fncDlgPatDet(m_ctx, {.pid = pid}, this);
    fncReq(fPID);
}

void frmPatList::sfAdd_Click()
{
    const PatDetResult r = fncDlgPatDet(m_ctx, {.pid = 0}, this);
    // A cancelled editor added no one: the list keeps the number it holds.
    if (r.pid > 0)
        fPID = r.pid;
    fncReq(fPID);
}

void frmPatList::sfDel_Click()
{
    const int pid = currentPid();
    // Nothing changes when no row is current or when fncPatDel reports that it did not delete.
    if (pid == 0 || !fncPatDel(m_ctx, pid))
        return;
    m_deleted.insert(pid);
    // For example, opened with 5, then 8 edited so fPID is 8: deleting 8 sets fPID back to 5.
    // Deleting 5 as well then gives 0.
    if (m_deleted.contains(fPID))
        fPID = m_deleted.contains(m_openedWith) ? 0 : m_openedWith;
    fncReq(fPID);
}

void frmPatList::sfWahl_Click()
{
    const int pid = currentPid();
    if (pid == 0)
        return;
    fPID = pid;
    // Only choosing accepts the dialog. Beenden leaves fPID as the last number edited, added or
    // opened with.
    accept();
}

void frmPatList::sfExit_Click()
{
    reject();
}

bool frmPatList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_txSuche)
                sfSuche_Click();
            else if (watched == m_gdPat)
                sfWahl_Click();
            // Return is swallowed for both watched widgets, so the default button Wählen never
            // fires from the search field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

PatListResult fncDlgPatList(AppContext& ctx, PatListInput input, QWidget* parent)
{
    frmPatList dlg(ctx, parent);
    dlg.fPID = input.pid;
    dlg.fMode = input.mode;
    dlg.load();
    dlg.exec();
    // Whether the list closed by Wählen or by Beenden is not passed on; only fPID is.
    return {.pid = dlg.fPID};
}

}  // namespace opx::ui
