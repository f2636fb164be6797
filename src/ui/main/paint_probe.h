// The window's first picture: what waits for it, and the start-up timing of bench/startup. With
// HANGYEOL_FIRST_PAINT=1 in the environment the program writes the line "painted" on standard
// output once its window has been drawn for the first time, and quits.
#pragma once

#include <functional>

class QWidget;

namespace ui::paint_probe {

// Calls `then` once, as soon as `window` has been drawn for the first time (from the event
// loop); never when the window is gone before. Work the first picture does not need waits here.
void after_first_paint(QWidget* window, std::function<void()> then);

// Reads the environment; when the report is asked for, watches `window` and returns true.
bool arm(QWidget* window);
// Watches `window` whatever the environment says (the benchmark's empty window uses it).
void watch(QWidget* window);

} // namespace ui::paint_probe
