#include "ui/style.h"

#include <QStringList>

namespace ui::style {

QFont font(int point_size, bool bold)
{
    QFont f;
    // A single family would silently resolve to a font without Hangul; the list picks the
    // first installed Korean face.
    f.setFamilies({QStringLiteral("맑은 고딕"), QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR"),
                   QStringLiteral("NanumGothic")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

} // namespace ui::style
