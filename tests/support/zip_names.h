// For tests: the decoded names of a zip archive's entries, in the order of its directory.
#pragma once

#include <QString>
#include <QStringList>

#include "core/base/zip.h"

namespace support {

inline QStringList zip_names(const QString& archive)
{
    core::zip::Reader r(archive);
    QStringList out;
    for (const core::zip::Entry& e : r.entries()) {
        out << e.name;
    }
    return out;
}

} // namespace support
