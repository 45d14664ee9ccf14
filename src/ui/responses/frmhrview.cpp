/*
 * A dialog that lists the files starting with "HR" in the receive folder, shows the report of a
 * clicked or activated file as normal and bold pieces of text in a fixed-pitch box, and removes
 * the selected file on request. load must run before the dialog is shown, since it sets m_folder,
 * on which listing, showing and removing all depend. fncShowFile records the name that
 * sfEntfernen_Click removes.
 */
#include "ui/responses/frmhrview.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/folders.h"
#include "core/common/prompter.h"
#include "core/data/params.h"
#include "core/responses/responses.h"
#include "ui/common/controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace opx::ui {

frmHRView::frmHRView(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmHRView"));
    setWindowTitle(QStringLiteral("HR Viewer"));

    m_txVerzeichnis = makeLineEdit(this, "txVerzeichnis");
    m_txVerzeichnis->setReadOnly(true);
    m_lbDateiname = new QListWidget(this);
    m_lbDateiname->setObjectName(QStringLiteral("lbDateiname"));
    m_txRueckmeldungen = new QTextEdit(this);
    m_txRueckmeldungen->setObjectName(QStringLiteral("txRueckmeldungen"));
    m_txRueckmeldungen->setReadOnly(true);
    m_txRueckmeldungen->setLineWrapMode(QTextEdit::NoWrap);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_txRueckmeldungen->setFont(fixed);
    m_sfEntfernen = makeButton(this, "sfEntfernen", QStringLiteral("Rückmeldedatei &entfernen"));
    m_sfExit = makeButton(this, "sfExit", QStringLiteral("&Beenden"));

    auto* top = new QGridLayout;
    addLabelledField(top, 0, 0, QStringLiteral("Verzeichnis:"), m_txVerzeichnis);
    top->addWidget(new QLabel(QStringLiteral("(Einstellung Empfangsverzeichnis über Parameter 504)"), this), 1, 1);

    auto* files = new QVBoxLayout;
    files->addWidget(makeLabel(QStringLiteral("Dateiname:"), m_lbDateiname));
    files->addWidget(m_lbDateiname, 1);
    auto* report = new QVBoxLayout;
    report->addWidget(makeLabel(QStringLiteral("Rückmeldungen:"), m_txRueckmeldungen));
    report->addWidget(m_txRueckmeldungen, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(files, 1);
    middle->addLayout(report, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sfEntfernen);
    buttons->addStretch(1);
    buttons->addWidget(m_sfExit);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(buttons);
    resize(900, 560);

    connect(m_lbDateiname, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            fncShowFile(item->text());
    });
    connect(m_lbDateiname, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item)
            fncShowFile(item->text());
    });
    connect(m_sfEntfernen, &QPushButton::clicked, this, &frmHRView::sfEntfernen_Click);
    connect(m_sfExit, &QPushButton::clicked, this, &QDialog::reject);
}

void frmHRView::load()
{
    // While no receive folder is set, "ELDA/empfangen" under the program
    // folder, made here when it is missing.
    const bool isDefault = storedFolder(m_ctx, ExchangeFolder::EldaReceive).trimmed().isEmpty();
    // A default folder that cannot be prepared leaves an empty, disabled list with no message of
    // its own.
    if (isDefault && !prepareFolder(m_ctx, ExchangeFolder::EldaReceive)) {
        m_folder.clear();
        m_lbDateiname->clear();
        m_lbDateiname->setEnabled(false);
        return;
    }
    // The field shows the configured text (parameter 504, or the default folder with native
    // separators), while the files are read from the local path folderPath gives.
    const QString configured = isDefault ? QDir::toNativeSeparators(defaultFolder(m_ctx, ExchangeFolder::EldaReceive))
                                         : m_ctx.params().get(504);
    const QString local = folderPath(m_ctx, ExchangeFolder::EldaReceive);
    if (!local.isEmpty() && QFileInfo(local).isDir()) {
        m_folder = local;
        m_txVerzeichnis->setText(configured);
        m_lbDateiname->setEnabled(true);
        fillFileList();
        return;
    }
    m_folder.clear();
    m_txVerzeichnis->setText(QStringLiteral("Verzeichnis nicht vorhanden!"));
    m_lbDateiname->clear();
    m_lbDateiname->setEnabled(false);
    m_ctx.prompter().information(QStringLiteral("ZOR3 Information"),
                                 QStringLiteral("Verzeichnis nicht vorhanden: ") + configured);
}

void frmHRView::fillFileList()
{
    m_lbDateiname->clear();
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    dir.setNameFilters({QStringLiteral("HR*")});
    dir.setFilter(QDir::Files);
    // Names sort without regard to case, and only files match, not folders.
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    m_lbDateiname->addItems(dir.entryList());
}

void frmHRView::fncShowFile(const QString& name)
{
    if (m_folder.isEmpty())
        return;
    // The name is kept even when the file is not found; the earlier report then stays in view.
    m_selected = name;
    const HRReadResult r = fncHRRead(m_ctx, QDir(m_folder).filePath(name));
    if (r.status != HRReadStatus::NotFound)
        showReport(r.report);
}

void frmHRView::showReport(const HRReport& report)
{
    m_txRueckmeldungen->clear();
    // Each piece is inserted with its own weight; the cursor is then put back at the start so the
    // report shows from its top.
    QTextCursor cursor(m_txRueckmeldungen->document());
    for (const ReportPiece& piece : report.pieces) {
        QTextCharFormat format;
        format.setFontWeight(piece.bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(piece.text, format);
    }
    m_txRueckmeldungen->moveCursor(QTextCursor::Start);
}

void frmHRView::sfEntfernen_Click()
{
    if (m_folder.isEmpty() || m_selected.isEmpty())
        return;
    const QString path = QDir(m_folder).filePath(m_selected);
    if (!QFileInfo(path).isFile())
        return;
    if (!m_ctx.prompter().yesNo(QStringLiteral("HR Viewer"), QStringLiteral("Soll Datei '") + m_selected +
                                                                 QStringLiteral("' wirklich entfernt werden?")))
        return;
    // A failed removal throws inside guarded, which reports it under the given source; the
    // selection is cleared and the list refilled either way.
    guarded(m_ctx.errlog(), QStringLiteral("frmHRView/sfEntfernen_Click"), false, [&] {
        QFile file(path);
        if (!file.remove())
            throw fileError(file, FileAccess::Write);
        return true;
    });
    m_selected.clear();
    m_txRueckmeldungen->clear();
    fillFileList();
}

QString frmHRView::reportText() const
{
    return m_txRueckmeldungen->toPlainText();
}

HRViewResult fncDlgHRView(AppContext& ctx, HRViewInput, QWidget* parent)
{
    frmHRView dlg(ctx, parent);
    dlg.load();
    dlg.exec();
    // The input is not read and the result is always the default one.
    return {};
}

}  // namespace opx::ui
