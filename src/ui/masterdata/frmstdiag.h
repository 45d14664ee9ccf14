#pragma once

#include "core/masterdata/diagnoses.h"
#include "ui/masterdata/masterlist.h"

#include <functional>

class QLineEdit;

namespace opx::ui {

struct StDiagDetInput;
struct StDiagDetResult;

// "Liste Diagnosen": the diagnoses ordered by text.
class frmStDiagList final : public MasterList {
    Q_OBJECT

public:
    explicit frmStDiagList(AppContext& ctx, QWidget* parent = nullptr);

    void fncReq(int diagId);
    // fncDlgDet: the dialog for id (0 = new); the dialog's id afterwards.
    int fncDlgDet(int id);

    void sfEdit_Click();
    void sfAdd_Click();
    void sfDel_Click();

    // The diagnosis dialog (fncDlgStDiagDet by default); tests answer it instead.
    std::function<StDiagDetResult(StDiagDetInput)> showDetail;

private:
    void editCurrent() override { sfEdit_Click(); }
    void removeCurrent() override { sfDel_Click(); }

    QPushButton* m_sfEdit;
    QPushButton* m_sfAdd;
    QPushButton* m_sfDel;
    QPushButton* m_sfExit;
};

struct StDiagListInput {};
struct StDiagListResult {};

StDiagListResult fncDlgStDiagList(AppContext& ctx, StDiagListInput input, QWidget* parent = nullptr);

// "Diagnose bearbeiten": text and sort number of one diagnosis. "&OK" and F10 save.
class frmStDiagDet final : public QDialog {
    Q_OBJECT

public:
    explicit frmStDiagDet(AppContext& ctx, QWidget* parent = nullptr);

    int fKey = 0;

    void load();
    // Writes the fields the user changed; true when saved. When the diagnosis
    // changed or went meanwhile nothing is written and, if the user chooses
    // so, the fields are loaded again.
    bool fncSave();
    void sfOK_Click();
    // Closing with changed fields asks whether to save them first.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fncReq();

    AppContext& m_ctx;
    Loaded<DiagnosisForm> m_loaded;  // the fields as shown after loading or saving
    QLineEdit* m_txBEZ;
    QLineEdit* m_txFLGNR;
    QPushButton* m_sfOK;
    QPushButton* m_sfExit;
};

struct StDiagDetInput {
    int diagId = 0;  // 0 for a new diagnosis
};
struct StDiagDetResult {
    int diagId = 0;  // the saved diagnosis, the unchanged key, or 0 for a cancelled new one
    bool saved = false;
};

StDiagDetResult fncDlgStDiagDet(AppContext& ctx, StDiagDetInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
