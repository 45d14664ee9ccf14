#pragma once

#include <QString>

namespace opx {

// Where a value of the per-user settings store lives.
enum class SettingScope {
    Workstation,  // the group "Local"
    Practice,     // the practice's group: parameter 100, or "Praxis" while it is empty
    Group,        // a fixed group of older versions, read by the schema upgrade
};

struct SettingKey {
    SettingScope scope;
    const char* name;
    const char* defaultValue;
    const char* group = nullptr;  // the group of SettingScope::Group
};

// Every value the program keeps in the settings store, declared once; code
// reads and writes them through AppContext::setting and setSetting.
namespace setting {
inline constexpr SettingKey AppPath{SettingScope::Workstation, "AppPath", ""};            // the program folder
inline constexpr SettingKey Database{SettingScope::Workstation, "Database", ""};          // PostgreSQL address
inline constexpr SettingKey DiskettePath{SettingScope::Workstation, "DiskettePath", ""};  // drive a:
inline constexpr SettingKey PrinterDevice{SettingScope::Practice, "PrinterDevice", ""};   // printer of the previews
inline constexpr SettingKey BillingYear{SettingScope::Practice, "SVABRJAHR", ""};         // last billing year
inline constexpr SettingKey BillingPeriod{SettingScope::Practice, "SVABRZR", ""};         // last billing period
// Milliseconds the tariff download may take before it is cancelled.
inline constexpr SettingKey TariffTimeout{SettingScope::Workstation, "TarifTimeout", "30000"};
// The password of the hidden administration; the delivered one unless set.
inline constexpr SettingKey AdminPassword{SettingScope::Workstation, "AdminPasswort", "mzt"};
// Older places, carried over into the practice's group by the upgrade.
inline constexpr SettingKey OldBillingYear{SettingScope::Workstation, "SVABRJAHR", ""};
inline constexpr SettingKey OldBillingPeriod{SettingScope::Workstation, "SVABRZR", ""};
inline constexpr SettingKey OldPrinterDevice{SettingScope::Group, "PrinterDevice", "", "OPX"};

// The windows' sizes, positions, splitters and column widths, per window's
// objectName: "Fenster/<window>/Geometrie", "Fenster/<window>/Teiler/<splitter>",
// "Fenster/<window>/Spalten/<list>/Zustand" and ".../Anzahl" (the list's column
// count the state was saved for). Kept by ui/common/windowmemory.
namespace window {
inline constexpr char Group[] = "Fenster";
inline constexpr char Geometry[] = "Geometrie";
inline constexpr char Splitters[] = "Teiler";
inline constexpr char Columns[] = "Spalten";
inline constexpr char ColumnState[] = "Zustand";
inline constexpr char ColumnCount[] = "Anzahl";
}  // namespace window
}  // namespace setting

// The key's path in the store, "Local/AppPath" or "123456/PrinterDevice";
// practiceSection is the practice's group.
QString settingPath(const SettingKey& key, const QString& practiceSection);

}  // namespace opx
