#pragma once

#include "core/common/chooser.h"

#include <QTextStream>

#include <cstdio>

namespace opx {

// Without a window nothing can be chosen: every dialog is declined and noted on
// standard error as "TITLE: preset -> Abbrechen". The command-line tool takes
// its files as arguments instead.
class CliChooser final : public Chooser {
public:
    explicit CliChooser(FILE* out = stderr);

    std::optional<QString> openFile(const QString& title, const QString& preset, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& preset, const QString& filter) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& preset) override;
    std::optional<QString> choosePrinter(const QString& preset) override;

private:
    std::nullopt_t decline(const QString& title, const QString& preset);

    QTextStream m_out;
};

}  // namespace opx
