#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

namespace opx {
class AppContext;
struct TariffResult;
}  // namespace opx

namespace opx::ui {

struct StKassImportInput {
    // The network the download goes through; the window's own when none.
    QNetworkAccessManager* network = nullptr;
};

struct StKassImportResult {
    bool applied = false;  // a tariff file was applied while the window was open
};

// The import window "Kassenimport": the tariff file from the disk ("...",
// "&Diskette") or from the internet address of parameter 261 ("&Internet"),
// applied with the progress bar at the window's foot.
class frmStKassImport final : public QDialog {
    Q_OBJECT

public:
    frmStKassImport(AppContext& ctx, QNetworkAccessManager* network, QWidget* parent = nullptr);
    ~frmStKassImport() override;

    // "...": the file dialog; an existing file chosen goes into the disk field.
    void chooseFile();
    // "&Diskette": applies the file of the disk field.
    bool importFromDisk();
    // "&Internet": fetches the file into "tarif.tmp" and applies it.
    bool importFromInternet();

    const StKassImportResult& result() const { return m_result; }

private:
    // Shows what the import came to; true when the file was applied.
    bool report(const TariffResult& r);

    AppContext& m_ctx;
    QNetworkAccessManager* m_network = nullptr;
    StKassImportResult m_result;

    QPushButton* m_sfDiskette = nullptr;
    QLineEdit* m_txDiskette = nullptr;
    QPushButton* m_sfDatei = nullptr;
    QPushButton* m_sfInternet = nullptr;
    QLineEdit* m_txInternet = nullptr;
    QProgressBar* m_pb1 = nullptr;
    QPushButton* m_sfBeenden = nullptr;
};

// Opens the import window modally.
StKassImportResult fncDlgStKassImport(AppContext& ctx, const StKassImportInput& input, QWidget* parent = nullptr);

}  // namespace opx::ui
