#include "synthetic_tree.h"

#include <cstdio>

#include <QDir>
#include <QFile>

namespace bench {

namespace {

const char16_t* const TRADE_NAMES[TRADES]
    = {u"토공", u"배수공", u"구조물공", u"포장공", u"부대공", u"전기", u"통신", u"조경", u"안전관리", u"품질관리"};
const char16_t* const DOC_NAMES[FILES]
    = {u"시공계획서",         u"자재 공급원 승인요청", u"검측 요청서",     u"품질시험 성과", u"작업일보",
       u"안전점검 결과 보고", u"설계변경 검토",        u"기성부분 검사원", u"회의록",        u"공문 회신"};
const char* const EXTS[FILES] = {".hwp", ".pdf", ".pdf", ".xlsx", ".hwp", ".pdf", ".docx", ".pdf", ".hwp", ".pdf"};

} // namespace

QString default_tree()
{
    return QDir::tempPath() + QStringLiteral("/hangyeol-bench-index-tree");
}

QString area_path(const QString& root, int a)
{
    return root + QStringLiteral("/%1구역").arg(a + 1, 2, 10, QLatin1Char('0'));
}

// Makes the tree unless a finished one is there (a marker file is written last).
bool make_tree(const QString& root)
{
    if (root.isEmpty()) {
        return false; // the tree would be made at the top of the file system
    }
    const QString marker = root + QStringLiteral(".done");
    if (QFile::exists(marker)) {
        return true;
    }
    std::fprintf(stderr, "making the synthetic tree in %s ...\n", qPrintable(root));
    for (int a = 0; a < AREAS; ++a) {
        for (int t = 0; t < TRADES; ++t) {
            const QString trade
                = area_path(root, a) + QStringLiteral("/%1. %2").arg(t + 1).arg(QString::fromUtf16(TRADE_NAMES[t]));
            for (int l = 0; l < LEAVES; ++l) {
                const QString leaf
                    = trade + QStringLiteral("/2024.%1 제%2차").arg(l % 12 + 1, 2, 10, QLatin1Char('0')).arg(l + 1);
                if (!QDir().mkpath(leaf)) {
                    return false;
                }
                for (int f = 0; f < FILES; ++f) {
                    QFile file(leaf
                               + QStringLiteral("/(2024.%1.%2) %3 %4%5")
                                     .arg(l % 12 + 1)
                                     .arg(f + 1)
                                     .arg(QString::fromUtf16(DOC_NAMES[f]))
                                     .arg(a * 100000 + t * 10000 + l * 10 + f)
                                     .arg(QLatin1String(EXTS[f])));
                    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
                        return false;
                    }
                }
            }
        }
    }
    QFile m(marker);
    return m.open(QIODevice::WriteOnly);
}

} // namespace bench
