#include "ui/common/widgets.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace ui {

int char_width(const QFont& font, int chars)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * chars;
}

void resize_within_screen(QWidget* window, int width, int height)
{
    QSize size(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    window->resize(size);
}

QLineEdit* sized_entry(QWidget* parent, const QString& text, int chars, const char* name)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    // The frame and the inner margins come on top of the characters.
    e->setFixedWidth(char_width(e->font(), chars) + 10);
    return e;
}

QLabel* coloured_label(const QString& text, const char* color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    set_text_color(l, color);
    return l;
}

void set_text_color(QLabel* label, const char* color)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
}

} // namespace ui
