// The legal basis window: title, size, its own non-modal window, the read-only wrapped text with
// the heading style and inner margins, one heading and body per article in order, the law-site
// button (the guideline's page whatever the law) and "닫기"; from the main window the selected
// duty's basis, and the notice when no duty is selected.
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QTreeWidget>
#include <QUrl>

#include "core/calendar/holidays.h"
#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/catalog/sources.h"
#include "ui/main/app.h"
#include "ui/common/ask_script.h"
#include "ui/duties/basis_window.h"
#include "ui/common/clock.h"

using namespace Qt::StringLiterals;
using ui::BasisWindow;

namespace {

const QString SHIPPED_TEXTS = QStringLiteral(HANGYEOL_DATA_DIR "/원문");
const QString TWO_ARTICLES = u"지침 §94 / 공사계약일반조건 §47의3"_s;

const char* SITE_FILE = R"({"version": 1, "current": "aaaa0001", "sites": [{"id": "aaaa0001", "name": "시험 현장",
 "svc_start": "2026-01-05", "svc_end": "2026-12-31", "works": [], "start": "2026-03-02", "end": "2026-12-31",
 "created": "2026-02-01", "done": {}, "events": []}]})";

struct Block
{
    QString text;
    bool heading;
};

// The blocks of the text, each marked as heading (bold 11 with 8 above and 6 below) or not.
std::vector<Block> blocks(const QTextEdit* edit)
{
    std::vector<Block> out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        // The font of the block's first character (a cursor reads the format left of it).
        QTextCursor c(b);
        c.movePosition(QTextCursor::NextCharacter);
        const QFont f = b.text().isEmpty() ? b.charFormat().font() : c.charFormat().font();
        const bool heading = f.bold() && f.pointSize() == 11 && b.blockFormat().topMargin() == 8
            && b.blockFormat().bottomMargin() == 6;
        out.push_back({b.text(), heading});
    }
    return out;
}

} // namespace

class TestUiBasisWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        core::paths::init(QStringLiteral(HANGYEOL_BUILD_DIR "/src")); // the programs' folder, data/ beside them
        core::holidays::install(core::holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        ui::clock::set_today(QDate(2026, 3, 10));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("LOCALAPPDATA", dir_->path().toUtf8());
    }

    void window_for_two_articles()
    {
        const std::vector<core::sources::Article> articles = core::sources::lookup(TWO_ARTICLES, SHIPPED_TEXTS);
        QCOMPARE(articles.size(), size_t(2));
        QWidget parent;
        QPointer<BasisWindow> w = new BasisWindow(&parent, TWO_ARTICLES, articles, u"https://law.test/지침"_s);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        QVERIFY(w->isWindow());
        QVERIFY(!w->isModal());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->windowTitle(), u"근거 원문 — 지침 §94 / 공사계약일반조건 §47의3"_s);

        QTextEdit* text = w->text();
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const QTextFrameFormat frame = text->document()->rootFrame()->frameFormat();
        QCOMPARE(frame.leftMargin() + text->document()->documentMargin(), 14.0);
        QCOMPARE(frame.rightMargin() + text->document()->documentMargin(), 14.0);
        QCOMPARE(frame.topMargin() + text->document()->documentMargin(), 10.0);
        QCOMPARE(frame.bottomMargin() + text->document()->documentMargin(), 10.0);

        // Heading, the article's lines, an empty line; for each article in order.
        std::vector<Block> expected;
        for (const core::sources::Article& a : articles) {
            expected.push_back({a.title, true});
            for (const QString& line : a.body.split(u'\n')) {
                expected.push_back({line, false});
            }
            expected.push_back({QString(), false});
        }
        const std::vector<Block> got = blocks(text);
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].text, expected[i].text);
            QCOMPARE(got[i].heading, expected[i].heading);
        }
        QVERIFY(got[0].text.endsWith(u"제94조"));
        QVERIFY(got[1].text.startsWith(u"제94조(공정관리)"));

        // The law-site button opens the address it was given; "닫기" closes and frees the window.
        auto* law = w->findChild<QPushButton*>(u"law_button"_s);
        auto* close = w->findChild<QPushButton*>(u"close_button"_s);
        QCOMPARE(law->text(), u"국가법령정보센터에서 최신 원문 보기"_s);
        QCOMPARE(close->text(), u"닫기"_s);
        QVERIFY(law->geometry().left() < close->geometry().left());
        QList<QUrl> opened;
        const BasisWindow::UrlOpener previous
            = BasisWindow::set_url_opener([&opened](const QUrl& url) { opened << url; });
        QTest::mouseClick(law, Qt::LeftButton);
        BasisWindow::set_url_opener(previous);
        QCOMPARE(opened, (QList<QUrl>{QUrl(u"https://law.test/지침"_s)}));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(w.isNull());
    }

    void basis_without_articles_is_empty()
    {
        QWidget parent;
        auto* w = new BasisWindow(&parent, u"현장 여건"_s, {}, QString());
        QCOMPARE(w->text()->toPlainText(), QString());
        QCOMPARE(w->windowTitle(), u"근거 원문 — 현장 여건"_s);
    }

    void from_the_main_window()
    {
        const QString data = core::paths::user_file(u"현장데이터.json"_s);
        QVERIFY(QDir().mkpath(core::paths::user_dir()));
        QFile f(data);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(SITE_FILE);
        f.close();
        ui::App app(nullptr, QString(), QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        auto* button = app.findChild<QPushButton*>(u"basis_button"_s);
        QVERIFY(button->isEnabled());

        // Nothing selected: the notice, and no window.
        app.tree()->clearSelection();
        {
            ui::ask::Script script([](const QString& m) { QFAIL(qPrintable(m)); });
            script.answer(ui::ask::Kind::Info, ui::ask::Answer::Ok, u"안내"_s);
            QVERIFY(!ui::_show_basis(app));
            QCOMPARE(script.seen().size(), size_t(1));
            QCOMPARE(script.seen()[0].text, u"업무를 먼저 선택해주세요."_s);
        }

        // A selected duty citing two articles: its basis, looked up in SOURCE_DIR.
        QTreeWidgetItem* row = nullptr;
        for (auto it = app.items_by_row().cbegin(); it != app.items_by_row().cend(); ++it) {
            if (core::sources::references(it.value().task->basis).size() == 2) {
                row = it.key();
                break;
            }
        }
        QVERIFY(row);
        app.tree()->setCurrentItem(row);
        const core::TaskDef* task = app._selected()->task;
        QList<BasisWindow*> before = app.findChildren<BasisWindow*>();
        QTest::mouseClick(button, Qt::LeftButton);
        QList<BasisWindow*> after = app.findChildren<BasisWindow*>();
        QCOMPARE(after.size(), before.size() + 1);
        BasisWindow* w = after.back();
        QCOMPARE(w->windowTitle(), u"근거 원문 — "_s + task->basis);
        const std::vector<core::sources::Article> articles = core::sources::lookup(task->basis, SHIPPED_TEXTS);
        QVERIFY(w->text()->toPlainText().startsWith(articles[0].title + u'\n' + articles[0].body));
        QVERIFY(!w->text()->toPlainText().contains(QString::fromUtf16(core::sources::NOT_FOUND_BODY)));

        // The law-site button of a window from the main window opens the guideline's page.
        QList<QUrl> opened;
        const BasisWindow::UrlOpener previous
            = BasisWindow::set_url_opener([&opened](const QUrl& url) { opened << url; });
        QTest::mouseClick(w->findChild<QPushButton*>(u"law_button"_s), Qt::LeftButton);
        BasisWindow::set_url_opener(previous);
        QCOMPARE(opened, (QList<QUrl>{QUrl(app._settings().law_url())}));

        // Each request opens a window of its own.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(app.findChildren<BasisWindow*>().size(), after.size() + 1);
    }
};

QTEST_MAIN(TestUiBasisWindow)
#include "test_ui_basis_window.moc"
