/*
 * Fills QComboBox lists from DropDownRow vectors, storing each row's code as item data and showing
 * its text. The selection is read and set by code. The two fnc helpers get their rows from
 * fncDDRowsBySQL or fncDDRowsByCTab, fill the list and then preselect a row.
 */
#include "ui/common/dropdown.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace opx::ui {

void fillDropDown(QComboBox* list, const std::vector<DropDownRow>& rows)
{
    list->clear();
    for (const DropDownRow& row : rows)
        list->addItem(row.text, row.code);
    // The popup is made at least as wide as the closed list.
    list->view()->setMinimumWidth(list->width());
}

QString dropDownCode(const QComboBox* list)
{
    // With index -1 an empty string is returned directly, rather than converting invalid data.
    return list->currentIndex() < 0 ? QString() : list->currentData().toString();
}

void setDropDownCode(QComboBox* list, const QString& code)
{
    // findData returns -1 for an unknown code, and setting that index clears the selection.
    list->setCurrentIndex(list->findData(code));
}

void fncDDFillbySQL(AppContext& ctx, QComboBox* list, const QString& statement, const QVariantList& values,
                    const QString& preselect, const QString& extraRow, bool showCode)
{
    fillDropDown(list, fncDDRowsBySQL(ctx, statement, values, extraRow, showCode));
    if (!preselect.isEmpty())
        setDropDownCode(list, preselect);
}

void fncDDFillbyCTab(QComboBox* list, const QString& codeTable, const QString& preselect, int columns)
{
    const std::vector<DropDownRow> rows = fncDDRowsByCTab(codeTable, columns);
    fillDropDown(list, rows);
    if (!preselect.isEmpty())
        setDropDownCode(list, preselect);
    else if (!rows.empty())
        setDropDownCode(list, rows.front().code);
}

}  // namespace opx::ui
