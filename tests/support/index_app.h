// A main window for the document tests, over its own data file in `dir`, with the shipped
// catalogue and its index tick held back, so that only the test starts folder reads.
#pragma once

#include <QTemporaryDir>

#include <memory>

#include "ui/main/app.h"

namespace support {

inline std::unique_ptr<ui::App> index_app(const QTemporaryDir& dir, const QString& name)
{
    auto app = std::make_unique<ui::App>(nullptr, dir.filePath(name + QStringLiteral(".json")),
                                         QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
    app->index_tick_timer()->stop();
    return app;
}

} // namespace support
