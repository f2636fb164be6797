// "📦 현장 내보내기" and "📥 현장 가져오기": the questions and messages around writing the current
// site to a package and reading one back, the work itself on the long-task runner's thread with
// the main window's timers held still meanwhile.
#pragma once

class QWidget;

namespace ui {

class App;

// Exports the current site: whether to include the earlier locations (asked only when they add
// more than 1 MB), where to save, the export under a progress window, and the outcome.
void _export_site(App& app);
// Imports a package: the file, its manifest, whether to replace a stored site of the same
// identity, the unpacking under a progress window, storing the site, and the outcome.
void _import_site(App& app);

} // namespace ui
