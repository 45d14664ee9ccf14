/*
 * The program's own file and folder dialog, with a name field, a file list, a folder list and a
 * drive list. fncDlgFile maps a path that has a drive letter, builds the dialog and must call
 * setFolder before exec. setFolder is the only place that changes m_folder, and it refills the
 * drive selection, the folder list and the file list. Activating a folder or choosing a drive goes
 * back through setFolder, picking a file copies its name into the name field, and sfOK_Click sets
 * m_result before accepting. The mode decides whether the name can be typed, whether the file list
 * is shown, and whether OK returns the folder or a file in it.
 */
#include "ui/common/frmdlgfile.h"

#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/filechoice.h"
#include "core/common/files.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "ui/common/controls.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace opx::ui {

namespace {

// Folder items store their full path under this role, while their shown text is indented.
constexpr int kFolderRole = Qt::UserRole;

QString captionOf(DlgFileMode mode)
{
    switch (mode) {
        case DlgFileMode::Save:
            return QStringLiteral("Datei speichern unter");
        case DlgFileMode::Open:
            return QStringLiteral("Datei öffnen");
        case DlgFileMode::Folder:
            return QStringLiteral("Verzeichnis wählen");
    }
    // An enum value outside the three cases gives an empty caption.
    return {};
}

QString cleanFolder(const QString& folder)
{
    // A relative path is resolved against the working directory, and ".." steps are removed.
    // Example: "/a/b/../c/" gives "/a/c".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The entries of the folder in the order of the lists.
QStringList entries(const QString& folder, QDir::Filters filters)
{
    // The entries are read unsorted and then sorted with textCollator's collator, so both lists
    // follow the same collation order.
    QStringList names = QDir(folder).entryList(filters, QDir::Unsorted);
    const QCollator collator = textCollator();
    std::sort(names.begin(), names.end(), collator);
    return names;
}

bool readableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // The folder must be readable to list its entries and executable (searchable) to enter it.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

}  // namespace

frmDlgFile::frmDlgFile(AppContext& ctx, DlgFileMode mode, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_mode(mode)
{
    setObjectName(QStringLiteral("frmDlgFile"));
    setWindowTitle(captionOf(mode));

    m_txDateiname = makeLineEdit(this, "txDateiname");
    m_ddLaufwerk = makeDropDown(this, "ddLaufwerk");
    m_lbVerzeichnis = new QListWidget(this);
    m_lbVerzeichnis->setObjectName(QStringLiteral("lbVerzeichnis"));
    m_lbDatei = new QListWidget(this);
    m_lbDatei->setObjectName(QStringLiteral("lbDatei"));
    m_sfOK = makeButton(this, "sfOK", QStringLiteral("&OK"));
    m_sfAbbrechen = makeButton(this, "sfAbbrechen", QStringLiteral("&Abbrechen"));
    m_sfOK->setDefault(true);
    // The Tab order differs from the layout order: name, files, folders, drives, then the buttons.
    setTabChain({m_txDateiname, m_lbDatei, m_lbVerzeichnis, m_ddLaufwerk, m_sfOK, m_sfAbbrechen});

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(makeLabel(QStringLiteral("Datei&name:"), m_txDateiname));
    nameRow->addWidget(m_txDateiname, 1);

    auto* filePanel = new QWidget(this);
    auto* files = new QVBoxLayout(filePanel);
    files->setContentsMargins(0, 0, 0, 0);
    files->addWidget(makeLabel(QStringLiteral("Da&teien:"), m_lbDatei));
    files->addWidget(m_lbDatei, 1);

    auto* folders = new QVBoxLayout;
    folders->addWidget(makeLabel(QStringLiteral("&Verzeichnisse:"), m_lbVerzeichnis));
    folders->addWidget(m_lbVerzeichnis, 1);
    folders->addWidget(makeLabel(QStringLiteral("&Laufwerke:"), m_ddLaufwerk));
    folders->addWidget(m_ddLaufwerk);

    auto* lists = new QHBoxLayout;
    lists->addWidget(filePanel, 1);
    lists->addLayout(folders, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sfOK);
    buttons->addWidget(m_sfAbbrechen);

    auto* all = new QVBoxLayout(this);
    all->addLayout(nameRow);
    all->addLayout(lists, 1);
    all->addLayout(buttons);

    // Only Save lets the user type a name; in Open the name comes from the file list.
    m_txDateiname->setEnabled(mode == DlgFileMode::Save);
    // Without the file list the folders and drives take the whole width.
    filePanel->setVisible(mode != DlgFileMode::Folder);
    // The window is about 80 average characters wide and 24 lines high.
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 24);

    // The drive list is filled once here. No folder is shown until setFolder is called.
    fillDrives();
    // activated is emitted only when the user makes a choice, so showDriveOfFolder's
    // setCurrentIndex does not call chooseDrive again.
    connect(m_ddLaufwerk, &QComboBox::activated, this, &frmDlgFile::chooseDrive);
    connect(m_lbVerzeichnis, &QListWidget::itemActivated, this, &frmDlgFile::folderActivated);
    // currentItemChanged passes null when fillFiles clears the list, so the name is kept in that
    // case.
    connect(m_lbDatei, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            setFileName(item->text());
    });
    // A double click or Enter on a file confirms the choice at once.
    connect(m_lbDatei, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        setFileName(item->text());
        sfOK_Click();
    });
    connect(m_sfOK, &QPushButton::clicked, this, &frmDlgFile::sfOK_Click);
    connect(m_sfAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

void frmDlgFile::fillDrives()
{
    m_ddLaufwerk->clear();
    for (const FileDrive& d : fileDrives(m_ctx)) {
        // Example: drive 'c' with root "/" is shown as "c: [/]", or as just "c:" when the root is
        // empty.
        QString text = QString(d.letter) + QLatin1Char(':');
        if (!d.root.isEmpty())
            text += QStringLiteral(" [") + QDir::toNativeSeparators(d.root) + QLatin1Char(']');
        // The item data is the letter alone; showDriveOfFolder and chooseDrive look it up.
        m_ddLaufwerk->addItem(text, QString(d.letter));
    }
}

void frmDlgFile::showDriveOfFolder()
{
    const std::optional<QChar> drive = driveOfFolder(m_ctx, m_folder);
    // Index -1 leaves no entry chosen when the folder is on no drive.
    m_ddLaufwerk->setCurrentIndex(drive ? m_ddLaufwerk->findData(QString(*drive)) : -1);
}

bool frmDlgFile::setFolder(const QString& folder)
{
    // When this fails nothing changes, and the lists keep showing the previous folder.
    if (folder.isEmpty() || !readableFolder(folder))
        return false;
    m_folder = cleanFolder(folder);
    showDriveOfFolder();
    fillFolders();
    fillFiles();
    return true;
}

void frmDlgFile::fillFolders()
{
    // From the drive's folder (the file system's root for a folder on no
    // drive) down to the folder shown, then its subfolders.
    QString top = QDir::rootPath();
    if (const std::optional<QChar> drive = driveOfFolder(m_ctx, m_folder)) {
        for (const FileDrive& d : fileDrives(m_ctx))
            if (d.letter == *drive)
                top = cleanFolder(d.root);
    }
    QStringList chain;
    // The loop walks upward, prepending each folder. Example: "/home/u/docs" with top "/home/u"
    // gives "/home/u", "/home/u/docs". isRoot ends the walk when top is never reached.
    for (QString f = m_folder;; f = cleanFolder(f + QStringLiteral("/.."))) {
        chain.prepend(f);
        if (f == top || QDir(f).isRoot())
            break;
    }
    m_lbVerzeichnis->clear();
    int depth = 0;
    for (const QString& f : std::as_const(chain)) {
        // The top entry shows its full native path and deeper entries only their last name, each
        // indented two spaces per level.
        const QString name = depth == 0 ? QDir::toNativeSeparators(f) : QFileInfo(f).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, m_lbVerzeichnis);
        item->setData(kFolderRole, f);
        ++depth;
    }
    // The shown folder, the last entry in the chain, becomes the current row before its subfolders
    // are added below it.
    m_lbVerzeichnis->setCurrentRow(m_lbVerzeichnis->count() - 1);
    const QStringList subfolders = entries(m_folder, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : subfolders) {
        // depth now equals the chain length, so subfolders are indented one level deeper than the
        // shown folder.
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, m_lbVerzeichnis);
        item->setData(kFolderRole, QDir(m_folder).filePath(name));
    }
}

void frmDlgFile::fillFiles()
{
    m_lbDatei->clear();
    m_lbDatei->addItems(entries(m_folder, QDir::Files));
}

void frmDlgFile::folderActivated(QListWidgetItem* item)
{
    // setFolder rejects an unreadable path, leaving the lists as they are.
    if (item)
        setFolder(item->data(kFolderRole).toString());
}

void frmDlgFile::setFileName(const QString& name)
{
    m_txDateiname->setText(name);
}

void frmDlgFile::chooseDrive(int index)
{
    const QString letter = m_ddLaufwerk->itemData(index).toString();
    // An empty letter or a drive that is not ready sets the list back to the drive of the folder
    // shown.
    if (letter.isEmpty() || !fncDriveReady(m_ctx, letter.at(0))) {
        showDriveOfFolder();
        return;
    }
    for (const FileDrive& d : fileDrives(m_ctx)) {
        // The loop ends only when a drive's root can be shown; otherwise the selection is set back
        // below.
        if (QString(d.letter) == letter && setFolder(d.root))
            return;
    }
    showDriveOfFolder();
}

void frmDlgFile::sfOK_Click()
{
    if (m_mode == DlgFileMode::Folder) {
        // Folder mode returns the folder shown, in native separators, and ignores the name field.
        m_result = QDir::toNativeSeparators(m_folder);
        accept();
        return;
    }
    const QString name = m_txDateiname->text();
    // A blank or whitespace-only name gives a warning and keeps the dialog open.
    if (name.trimmed().isEmpty()) {
        m_ctx.prompter().warning(QStringLiteral("Hinweis"), QStringLiteral("Der Dateiname ist ungültig!"));
        return;
    }
    m_result = fileInFolder(m_folder, name);
    accept();
}

DlgFileResult fncDlgFile(AppContext& ctx, DlgFileInput input, QWidget* parent)
{
    // An empty input folder falls back to the context's home folder.
    QString folder = input.folder.isEmpty() ? ctx.home() : input.folder;
    if (driveLetterOf(folder))
        folder = mapDrivePath(ctx, folder);
    frmDlgFile window(ctx, input.mode, parent);
    if (!window.setFolder(folder)) {
        ctx.errlog().report(
            QStringLiteral("frmDlgFile/Form_Load"),
            OpxError(err::PathNotFound, QStringLiteral("Pfad nicht gefunden: ") +
                                            QDir::toNativeSeparators(folder.isEmpty() ? input.folder : folder)));
        return {};
    }
    window.setFileName(input.fileName.isEmpty() ? QStringLiteral("*.*") : input.fileName);
    window.exec();
    // m_result is set only in sfOK_Click, so a cancelled dialog gives an empty path.
    return {.path = window.result()};
}

}  // namespace opx::ui
