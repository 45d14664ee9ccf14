#pragma once

#include "ui/masterdata/masterlist.h"

#include <functional>

namespace opx::ui {

struct StKassDetInput;
struct StKassDetResult;

// "Liste Kassen": every fund, with add, edit, delete and its positions.
class frmStKassList final : public MasterList {
    Q_OBJECT

public:
    explicit frmStKassList(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the funds again and makes the fund kassId the current row when it
    // is above 0 and listed.
    void fncReq(int kassId);

    void sfEdit_Click();
    void sfAdd_Click();
    void sfDel_Click();
    void sfPositionen_Click();

    // The fund dialog and the position list (fncDlgStKassDet and
    // fncDlgStKassPosList by default); tests answer them instead.
    std::function<StKassDetResult(StKassDetInput)> showDetail;
    std::function<void(int kassId)> showPositions;

private:
    void editCurrent() override { sfEdit_Click(); }
    void removeCurrent() override { sfDel_Click(); }
    void openDetail(int kassId);
    std::vector<Row> readRows() const;

    QPushButton* m_sfEdit;
    QPushButton* m_sfAdd;
    QPushButton* m_sfDel;
    QPushButton* m_sfPositionen;
    QPushButton* m_sfExit;
};

struct StKassListInput {};
struct StKassListResult {};

// Shows the fund list modally until it is closed.
StKassListResult fncDlgStKassList(AppContext& ctx, StKassListInput input, QWidget* parent = nullptr);

// The fund selection "Liste Kassen": "&Wählen", a double click or Enter take
// the current fund; "&Beenden" leaves none chosen.
class frmStKassWahl final : public MasterList {
    Q_OBJECT

public:
    explicit frmStKassWahl(AppContext& ctx, QWidget* parent = nullptr);

    void fncReq();
    void sfWahl_Click();

    // The chosen fund; 0 while none is chosen.
    int fKASSID = 0;

private:
    void editCurrent() override { sfWahl_Click(); }

    QPushButton* m_sfWahl;
    QPushButton* m_sfExit;
};

struct StKassWahlInput {};
struct StKassWahlResult {
    int kassId = 0;  // the chosen fund, 0 when the dialog was closed without a choice
};

StKassWahlResult fncDlgStKassWahl(AppContext& ctx, StKassWahlInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
