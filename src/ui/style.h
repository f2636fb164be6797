// Fonts, colours and the shared button styles of every window.
#pragma once

#include <QFont>

namespace ui::style {

// "맑은 고딕" 10 with the Korean fallbacks this machine may have instead.
QFont font(int point_size = 10, bool bold = false);

} // namespace ui::style
