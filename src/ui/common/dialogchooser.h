#pragma once

#include "core/common/chooser.h"

namespace opx::ui {

// The platform's file, folder and print dialogs, shown modally over the window
// active at that moment.
class DialogChooser final : public Chooser {
public:
    std::optional<QString> openFile(const QString& title, const QString& preset, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& preset, const QString& filter) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& preset) override;
    std::optional<QString> choosePrinter(const QString& preset) override;
};

}  // namespace opx::ui
