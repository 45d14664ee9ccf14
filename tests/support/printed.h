#pragma once

// What a print document shows, for the tests of the printouts.
#include "core/print/document.h"

#include <QStringList>

namespace opx::test {

// The texts of the document's pages in order, empty ones left out.
inline QStringList printedLines(const print::Document& doc)
{
    QStringList out;
    for (const print::Page& page : doc.pages())
        for (const print::Item& item : page.items)
            if (const auto* text = std::get_if<print::TextItem>(&item); text && !text->text.isEmpty())
                out << text->text;
    return out;
}

}  // namespace opx::test
