/*
 * Shows one subject's change history in a read-only table. load sets the caption, empties the
 * model, fetches the rows through HistoryStore, adds one non-editable table row per history row
 * and selects the last one. fncDlgVerlauf builds the window, loads it, runs it modally and returns
 * an empty result.
 */
#include "ui/common/frmverlauf.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "ui/common/controls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace opx::ui {

namespace {

// The model is created with as many columns as there are headings here. Each row's cells come from
// HistoryStore::shownFields in the order it returns them.
const QStringList kColumns = {QStringLiteral("Zeitpunkt"),  QStringLiteral("Arbeitsplatz"),
                              QStringLiteral("Aktion"),     QStringLiteral("Feld"),
                              QStringLiteral("Alter Wert"), QStringLiteral("Neuer Wert")};

}  // namespace

frmVerlauf::frmVerlauf(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmVerlauf"));
    setWindowTitle(QStringLiteral("Verlauf"));
    m_lbTitel = new QLabel(QStringLiteral("Verlauf"), this);
    m_lbTitel->setObjectName(QStringLiteral("lbTitel"));
    QFont heading = m_lbTitel->font();
    heading.setBold(true);
    m_lbTitel->setFont(heading);
    // The model starts with no rows. It is parented to the dialog, so it is freed with it.
    m_model = new QStandardItemModel(0, static_cast<int>(kColumns.size()), this);
    m_model->setHorizontalHeaderLabels(kColumns);
    m_gdVerlauf = makeGrid(this, "gdVerlauf", QStringLiteral("Verlauf"));
    m_gdVerlauf->setModel(m_model);
    m_gdVerlauf->setWordWrap(false);
    m_lbTitel->setBuddy(m_gdVerlauf);
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Schließen"));
    m_sfExit->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfExit);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_lbTitel);
    all->addWidget(m_gdVerlauf, 1);
    all->addLayout(buttons);
    resize(860, 420);

    // Schließen rejects the dialog; fncDlgVerlauf ignores how the window was closed.
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

QString frmVerlauf::caption(HistoryStore::Subject subject, int key)
{
    QString what;
    switch (subject) {
        case HistoryStore::Subject::Claim:
            what = QStringLiteral("Schein");
            break;
        case HistoryStore::Subject::Patient:
            what = QStringLiteral("Patient");
            break;
        case HistoryStore::Subject::Fund:
            what = QStringLiteral("Kasse");
            break;
    }
    return QStringLiteral("Verlauf %1 Nr. %2").arg(what).arg(key);
}

void frmVerlauf::load(HistoryStore::Subject subject, int key)
{
    const QString title = caption(subject, key);
    setWindowTitle(title);
    m_lbTitel->setText(title);
    m_gdVerlauf->setAccessibleName(title);
    // Old rows go first, so loading a second subject into the same window does not add to the
    // previous one's rows.
    m_model->removeRows(0, m_model->rowCount());
    // guarded gets the error log, a label naming this call and an empty vector as fallback. As the
    // header states, a failed read is reported and leaves the grid empty.
    const std::vector<HistoryRow> rows =
        guarded(m_ctx.errlog(), QStringLiteral("frmVerlauf/load"), std::vector<HistoryRow>(),
                [&] { return HistoryStore(m_ctx.db()).of(subject, key); });
    for (const HistoryRow& r : rows) {
        QList<QStandardItem*> cells;
        // Word wrap is off, so long values are cut off in the cell. The tooltip repeats the full
        // text so it can still be read.
        for (const QString& text : HistoryStore::shownFields(r)) {
            auto* cell = new QStandardItem(text);
            cell->setEditable(false);
            cell->setToolTip(text);
            cells << cell;
        }
        m_model->appendRow(cells);
    }
    // Columns are fitted to their contents first; the last one then takes whatever width remains.
    m_gdVerlauf->resizeColumnsToContents();
    m_gdVerlauf->horizontalHeader()->setStretchLastSection(true);
    // The latest change is the one looked for most often.
    if (m_model->rowCount() > 0) {
        // The last row, in its first column, becomes current and is scrolled into view.
        m_gdVerlauf->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
        m_gdVerlauf->scrollToBottom();
    }
    // The focus goes to the grid, so the arrow keys move through the rows at once.
    m_gdVerlauf->setFocus();
}

VerlaufResult fncDlgVerlauf(AppContext& ctx, VerlaufInput input, QWidget* parent)
{
    frmVerlauf window(ctx, parent);
    window.load(input.subject, input.key);
    window.exec();
    return {};
}

}  // namespace opx::ui
