#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace opx {
class AppContext;
}

namespace opx::ui {

// The modes of the file window.
enum class DlgFileMode {
    Save = 0,    // "Datei speichern unter": every control active
    Open = 1,    // "Datei öffnen": the name comes from the file list
    Folder = 2,  // "Verzeichnis wählen": no file list, the folder is the result
};

// The program's own file and folder window: a file-name box, the drives "a:"
// (the diskette folder) and "c:" (the root folder), the folders from the
// drive down to the one shown with its subfolders, and the files of that
// folder. A double click or Enter on a folder opens it.
class frmDlgFile final : public QDialog {
    Q_OBJECT

public:
    frmDlgFile(AppContext& ctx, DlgFileMode mode, QWidget* parent = nullptr);

    // Shows the folder; false (and nothing changes) when it is no readable folder.
    bool setFolder(const QString& folder);
    QString folder() const { return m_folder; }
    void setFileName(const QString& name);

    // The drive list's entry chosen: the folder list goes to the drive's
    // folder, or, when the drive cannot be read, the list returns to the
    // folder's drive.
    void chooseDrive(int index);
    // "&OK" and a double click on a file.
    void sfOK_Click();

    // The chosen path; empty unless the window closed through a choice.
    QString result() const { return m_result; }

private:
    void fillDrives();
    void showDriveOfFolder();
    void fillFolders();
    void fillFiles();
    void folderActivated(QListWidgetItem* item);

    AppContext& m_ctx;
    DlgFileMode m_mode;
    QString m_folder;
    QString m_result;

    QLineEdit* m_txDateiname;
    QComboBox* m_ddLaufwerk;
    QListWidget* m_lbVerzeichnis;
    QListWidget* m_lbDatei;
    QPushButton* m_sfOK;
    QPushButton* m_sfAbbrechen;
};

struct DlgFileInput {
    DlgFileMode mode = DlgFileMode::Save;
    QString folder{};    // the folder shown first; "c:\..." names the root folder's drive
    QString fileName{};  // the name offered; "*.*" when empty
};

struct DlgFileResult {
    QString path{};  // the chosen file or folder; empty when cancelled
};

// fncDlgFile: the file window, modal. A folder that cannot be shown is
// reported and gives an empty result.
DlgFileResult fncDlgFile(AppContext& ctx, DlgFileInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
