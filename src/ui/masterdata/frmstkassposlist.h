#pragma once

#include "ui/masterdata/masterlist.h"

#include <functional>

namespace opx::ui {

struct StKassPosDetInput;
struct StKassPosDetResult;

// "Liste Kassenpositionen": the positions of the fund fKASSID.
class frmStKassPosList final : public MasterList {
    Q_OBJECT

public:
    explicit frmStKassPosList(AppContext& ctx, QWidget* parent = nullptr);

    int fKASSID = 0;

    void fncReq(int kassLeistId);

    void sfEdit_Click();
    void sfAdd_Click();
    void sfDel_Click();

    // The position dialog (fncDlgStKassPosDet by default); tests answer it instead.
    std::function<StKassPosDetResult(StKassPosDetInput)> showDetail;

private:
    void editCurrent() override { sfEdit_Click(); }
    void removeCurrent() override { sfDel_Click(); }
    void openDetail(int kassLeistId);

    QPushButton* m_sfEdit;
    QPushButton* m_sfAdd;
    QPushButton* m_sfDel;
    QPushButton* m_sfExit;
};

struct StKassPosListInput {
    int kassId = 0;  // the fund whose positions are listed
};
struct StKassPosListResult {};

StKassPosListResult fncDlgStKassPosList(AppContext& ctx, StKassPosListInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
