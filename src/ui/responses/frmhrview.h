#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace opx {
class AppContext;
struct HRReport;
}  // namespace opx

namespace opx::ui {

// "HR Viewer": the fund response files ("HR*") of the ELDA receive folder
// (parameter 504) and the report on the file chosen. Nothing is written to the
// database; a response file can be deleted. Escape closes.
class frmHRView final : public QDialog {
    Q_OBJECT

public:
    explicit frmHRView(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the folder of parameter 504 and its response files.
    void load();
    // Reads the response file name of the folder into the report.
    void fncShowFile(const QString& name);
    // "Rückmeldedatei entfernen": deletes the chosen file after the question.
    void sfEntfernen_Click();

    // The report as the box shows it, without weights.
    QString reportText() const;

private:
    void fillFileList();
    void showReport(const HRReport& report);

    AppContext& m_ctx;
    QString m_folder;    // the folder on this machine; empty when it does not exist
    QString m_selected;  // the file last chosen
    QLineEdit* m_txVerzeichnis;
    QListWidget* m_lbDateiname;
    QTextEdit* m_txRueckmeldungen;
    QPushButton* m_sfEntfernen;
    QPushButton* m_sfExit;
};

struct HRViewInput {};
struct HRViewResult {};

HRViewResult fncDlgHRView(AppContext& ctx, HRViewInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
