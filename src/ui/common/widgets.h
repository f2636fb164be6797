// Small helpers every window uses to size and colour its widgets.
#pragma once

#include <QString>

class QFont;
class QLabel;
class QLineEdit;
class QTreeView;
class QWidget;

namespace ui {

// The width of `chars` digit zeros in `font`: how wide an entry of `chars` characters is drawn.
int char_width(const QFont& font, int chars);

// Gives a window the size it asks for, shrunk to the screen's available area when larger.
void resize_within_screen(QWidget* window, int width, int height);

// A new entry holding `text`, as wide as `chars` characters, named `name`.
QLineEdit* sized_entry(QWidget* parent, const QString& text, int chars, const char* name);

// Rows of every list: this many pixels high.
inline constexpr int LIST_ROW_HEIGHT = 26;

// The list style every list of the program shares: rows LIST_ROW_HEIGHT pixels high in FONT,
// headings in FONT_B; a cell too narrow for its text shows the whole text as its tool tip when
// the cell has none of its own.
void style_list(QTreeView* list);

// A new label of `text` whose text has the colour `color` (as "#888").
QLabel* coloured_label(const QString& text, const char* color, QWidget* parent);
// Gives an existing label's text the colour `color`.
void set_text_color(QLabel* label, const char* color);

} // namespace ui
