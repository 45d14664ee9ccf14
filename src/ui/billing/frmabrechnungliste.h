#pragma once

#include "ui/masterdata/masterlist.h"

#include <functional>

namespace opx::ui {

// "Liste Abrechnungen": the stored billings, newest first. Shows their
// protocol and cover sheet again, copies their billing file to the diskette or
// the ELDA send folder, and removes a billing so that its claims can be billed
// again. The Delete key in the grid removes, Escape closes.
class frmAbrechnungListe final : public MasterList {
    Q_OBJECT

public:
    explicit frmAbrechnungListe(AppContext& ctx, QWidget* parent = nullptr);

    // Refills the list and moves to the billing kassAbrId when it is listed.
    void fncReq(int kassAbrId);
    void fncDel();
    void sfProtokoll_Click();
    void sfDeckblatt_Click();
    void sfDisk_Click();
    void sfELDA_Click();

    bool removedAny() const { return m_removed; }

    // Shows a stored printout of the print folder (fncVSViewer by default).
    std::function<bool(const QString& fileName)> showStored;

private:
    enum Column { AbrNr, Datum, Bezeichnung, Datei, DateiDHH };

    void editCurrent() override {}
    void removeCurrent() override { fncDel(); }
    // The buttons for the current billing: on with one, else off with the reason.
    void enableRowButtons();
    // The cell of the current row; empty without one.
    QString currentCell(int column) const;

    QPushButton* m_sfDel;
    QPushButton* m_sfProtokoll;
    QPushButton* m_sfDeckblatt;
    QPushButton* m_sfDisk;
    QPushButton* m_sfELDA;
    QPushButton* m_sfExit;
    bool m_removed = false;
};

struct AbrechnungListeInput {};
struct AbrechnungListeResult {
    bool removed = false;  // a billing was removed: its claims are open again
};

AbrechnungListeResult fncDlgAbrechnungListe(AppContext& ctx, AbrechnungListeInput input, QWidget* parent = nullptr);

}  // namespace opx::ui
