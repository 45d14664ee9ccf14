#pragma once

#include "core/data/lookup.h"

#include <QString>
#include <QVariantList>

#include <vector>

class QComboBox;

namespace opx {
class AppContext;
}

namespace opx::ui {

// Drop-down lists: the code sits in each item's data, the text is shown.
void fillDropDown(QComboBox* list, const std::vector<DropDownRow>& rows);
// The code of the chosen row; empty when nothing is chosen.
QString dropDownCode(const QComboBox* list);
// Chooses the row with that code; no row is chosen when none has it.
void setDropDownCode(QComboBox* list, const QString& code);

// Fills the list from a statement (code, text); preselects when preselect is given.
void fncDDFillbySQL(AppContext& ctx, QComboBox* list, const QString& statement, const QVariantList& values,
                    const QString& preselect, const QString& extraRow = QString(), bool showCode = false);
// Fills the list from a code table; preselects the given code, else the first row.
void fncDDFillbyCTab(QComboBox* list, const QString& codeTable, const QString& preselect = QString(), int columns = 2);

}  // namespace opx::ui
