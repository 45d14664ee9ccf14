#pragma once

#include "core/print/document.h"

#include <QString>
#include <QStringList>

namespace opx::ui {

// The printers of the workstation as the preview uses them.
class Printers {
public:
    virtual ~Printers() = default;
    // The names of the printers that can be printed on now.
    virtual QStringList available() const = 0;
    // The platform's default printer; empty when there is none.
    virtual QString defaultName() const { return {}; }
    // Prints the document as a job of the given name on the named printer, on
    // the platform's default printer when the name is empty. Throws OpxError.
    virtual void print(const print::Document& doc, const QString& printer, const QString& jobName) = 0;
};

// The platform's printers.
class SystemPrinters final : public Printers {
public:
    QStringList available() const override;
    QString defaultName() const override;
    void print(const print::Document& doc, const QString& printer, const QString& jobName) override;
};

}  // namespace opx::ui
