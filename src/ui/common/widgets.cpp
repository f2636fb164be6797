#include "ui/common/widgets.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include "ui/common/style.h"

namespace ui {

namespace {

// Rows of one height, and the whole text of a cut-off cell under the pointer.
class ListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(LIST_ROW_HEIGHT);
        return s;
    }

    bool helpEvent(QHelpEvent* event,
                   QAbstractItemView* view,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid() || index.data(Qt::ToolTipRole).isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (!is_cut(opt, view)) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), opt.text, view->viewport(), option.rect);
        return true;
    }

private:
    // Whether the cell's text is wider than the room the style gives it inside the cell.
    static bool is_cut(const QStyleOptionViewItem& opt, const QWidget* view)
    {
        if (opt.text.isEmpty()) {
            return false;
        }
        const QStyle* st = view ? view->style() : nullptr;
        QRect room = opt.rect;
        int margin = 0;
        if (st) {
            room = st->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            // The style draws the text this far inside its rectangle on either side.
            margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        }
        const QStringList lines = opt.text.split(QLatin1Char('\n'));
        const int height_needed = opt.fontMetrics.lineSpacing() * static_cast<int>(lines.size());
        if (height_needed > room.height() + 1 && lines.size() > 1) {
            return true;
        }
        for (const QString& line : lines) {
            if (opt.fontMetrics.horizontalAdvance(line) > room.width() - 2 * margin) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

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
    // A text wider than the entry shows its beginning, as a name is read, and whole in a tool tip.
    e->setCursorPosition(0);
    const int room = char_width(e->font(), chars);
    const auto tip = [e, room](const QString& t) {
        e->setToolTip(QFontMetrics(e->font()).horizontalAdvance(t) > room ? t : QString());
    };
    tip(text);
    QObject::connect(e, &QLineEdit::textChanged, e, tip);
    return e;
}

void style_list(QTreeView* list)
{
    list->setFont(style::font());
    list->header()->setFont(style::font_b());
    list->setUniformRowHeights(true);
    list->setItemDelegate(new ListDelegate(list));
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
