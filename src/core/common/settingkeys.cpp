/*
 * Builds a setting's path in the store: the scope picks the group ("Local", the given practice
 * section or the key's own fixed group), and the key's name follows a slash.
 */
#include "core/common/settingkeys.h"

namespace opx {

QString settingPath(const SettingKey& key, const QString& practiceSection)
{
    QString group;
    switch (key.scope) {
        case SettingScope::Workstation:
            group = QStringLiteral("Local");
            break;
        case SettingScope::Practice:
            group = practiceSection;
            break;
        case SettingScope::Group:
            group = QString::fromLatin1(key.group);
            break;
    }
    return group + QLatin1Char('/') + QString::fromLatin1(key.name);
}

}  // namespace opx
