#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace opx {

class AppContext;

// fncDBLookUp: the value of column (or expression) in the first row of table
// matching condition, whose "?" take values in order; a null QVariant when no
// row matches or after a reported error.
QVariant fncDBLookUp(AppContext& ctx, const QString& table, const QString& column, const QString& condition,
                     const QVariantList& values = {});

// One row of a drop-down list: the code the program reads and sets, and the text shown.
struct DropDownRow {
    QString code;
    QString text;
    bool operator==(const DropDownRow&) const = default;
};

// The rows fncDDFillbySQL puts into a list: the extra row ("code,text") first
// when given, then the statement's first two columns; with showCode the shown
// text is "code - text".
std::vector<DropDownRow> fncDDRowsBySQL(AppContext& ctx, const QString& statement, const QVariantList& values,
                                        const QString& extraRow, bool showCode);

// The rows of a code table "code,text;code,text"; with columns other than 2 the
// row shows its code alone.
std::vector<DropDownRow> fncDDRowsByCTab(const QString& codeTable, int columns = 2);

// Code tables of the program's lists.
namespace codetables {
inline const QString kKREG = QStringLiteral(" ,keine Zuordnung möglich;1,rechts;2,links;3,beidseitig");
inline const QString kEFORM =
    QStringLiteral("EKVK,Karte oder Ersatzformular;111,Formular E-111;111B,Formular E-111B;PASS,UK-Reisepass");
inline const QString kGRP = QStringLiteral("0,CL-Position (Standard);1,CL-Kontrolle (nur Tirol)");
inline const QString kSBTYP = QStringLiteral("P,Prozentsatz;F,Fixwert");
inline const QString kSBTYPSchein = kSBTYP + QStringLiteral(";K,Kulanz SB");
inline const QString kABRBEZUG = QStringLiteral("1,Verordnung;2,Bewilligung;3,Übergabe");
inline const QString kGESCH = QStringLiteral(" ,;1,männlich;2,weiblich");
}  // namespace codetables

}  // namespace opx
