// A duty's paperwork over a data folder and a user folder made by the test: the legal form files of
// a form reference (ranges, lists, the safety guideline, the user's own folder, and [별지 35] not
// taken for form 3), the site's workbook copy (its name, made once, never refreshed), the example
// finder (last ten by name, cached per folder) and the choices in the window's order.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/catalog/examples.h"
#include "core/catalog/forms.h"
#include "support/files.h"

using namespace Qt::StringLiterals;
using namespace core;

class TestForms : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;
    QString data_; // DATA_DIR
    QString user_; // USER_DIR

    void touch(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(support::write_file(path, bytes));
    }

    QString plain(const QString& name) const
    {
        return data_ + u"/서식/법정서식/사업관리방식 업무수행지침/"_s + name;
    }
    QString safety(const QString& name) const
    {
        return data_ + u"/서식/법정서식/건설공사 안전관리 업무수행지침/"_s + name;
    }
    QString user_plain(const QString& name) const
    {
        return user_ + u"/서식/법정서식/사업관리방식 업무수행지침/"_s + name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        data_ = root_.filePath(u"app/data"_s);
        QVERIFY(QDir().mkpath(data_));
        qputenv("LOCALAPPDATA", root_.filePath(u"local"_s).toUtf8());
        paths::init(root_.filePath(u"app"_s));
        QCOMPARE(paths::data_dir(), data_);
        user_ = paths::user_dir();

        for (const char* name : {"[별지 3] 근무상황판.hwp", "[별지 5] 준공검사원.hwp", "[별지 35] 신고서.hwp",
                                 "[별지 32] 공사추진현황.hwp", "[별지 33] 업무일지.hwp", "[별지 34] 품질시험.hwp",
                                 "[별지 34] 가 먼저.hwp", "[별지 33] 업무일지.pdf", "별지 33 업무일지.hwp"}) {
            touch(plain(QString::fromUtf8(name)));
        }
        touch(safety(u"[별지 3] 안전점검표.hwp"_s));
        // The user's folder adds what the shipped one lacks; a same-named file is listed once.
        touch(user_plain(u"[별지 5] 받은 서식.HWP"_s));
        touch(user_plain(u"[별지 3] 근무상황판.hwp"_s));
    }

    void legal_forms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("expected");
        const QStringList p32_34 = {plain(u"[별지 32] 공사추진현황.hwp"_s), plain(u"[별지 33] 업무일지.hwp"_s),
                                    plain(u"[별지 34] 가 먼저.hwp"_s), plain(u"[별지 34] 품질시험.hwp"_s)};
        QTest::newRow("range, then the safety guideline")
            << u"별지 제32~34호 / 안전지침 별지 제3호"_s
            << (p32_34 + QStringList{safety(u"[별지 3] 안전점검표.hwp"_s)});
        // The user's file sorts by its name among the shipped ones, as if both folders were one.
        QTest::newRow("list; 35 is not 3; the user's folder")
            << u"별지 제3·5호"_s
            << QStringList{plain(u"[별지 3] 근무상황판.hwp"_s), user_plain(u"[별지 5] 받은 서식.HWP"_s),
                           plain(u"[별지 5] 준공검사원.hwp"_s)};
        QTest::newRow("numbers ascending, each once")
            << u"별지 제5, 3·3호"_s
            << QStringList{plain(u"[별지 3] 근무상황판.hwp"_s), user_plain(u"[별지 5] 받은 서식.HWP"_s),
                           plain(u"[별지 5] 준공검사원.hwp"_s)};
        QTest::newRow("range and number")
            << u"별지 제33~34·35호"_s
            << QStringList{plain(u"[별지 33] 업무일지.hwp"_s), plain(u"[별지 34] 가 먼저.hwp"_s),
                           plain(u"[별지 34] 품질시험.hwp"_s), plain(u"[별지 35] 신고서.hwp"_s)};
        QTest::newRow("reversed range") << u"별지 제34~32호"_s << QStringList{};
        QTest::newRow("no file for the number") << u"별지 제99호"_s << QStringList{};
        QTest::newRow("no reference") << u"지침 §86"_s << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void legal_forms()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, expected);
        QCOMPARE(forms::legal_forms(form), expected);
    }

    void site_book_name_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("file");
        QTest::newRow("forbidden characters") << u"a/b:c"_s << u"a_b_c_공무양식.xlsx"_s;
        QTest::newRow("all of them") << u"\\/:*?\"<>|"_s << u"__________공무양식.xlsx"_s; // nine, then the joining one
        QTest::newRow("no site") << u"공통"_s << u"공통_공무양식.xlsx"_s;
        QTest::newRow("empty name") << QString() << u"현장_공무양식.xlsx"_s;
    }

    void site_book_name()
    {
        QFETCH(QString, site);
        QFETCH(QString, file);
        touch(forms::shipped_book(), "shipped");
        QCOMPARE(forms::site_book(site), user_ + u"/서식/"_s + file);
        QCOMPARE(support::read_file(user_ + u"/서식/"_s + file), QByteArray("shipped"));
    }

    void site_book_is_made_once()
    {
        const QString shipped = forms::shipped_book();
        touch(shipped, "version 1");
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-30);
        {
            QFile f(shipped);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        const QString copy = forms::site_book(u"○○ 도로"_s);
        QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
        QVERIFY(support::write_file(copy, "the user's entries"));
        // A newer shipped workbook (a program update) leaves the site's entries alone.
        touch(shipped, "version 2");
        QCOMPARE(forms::site_book(u"○○ 도로"_s), copy);
        QCOMPARE(support::read_file(copy), QByteArray("the user's entries"));
        QVERIFY(!QFile::exists(copy + u".tmp"_s));
    }

    void site_book_without_shipped_workbook()
    {
        QVERIFY(QFile::remove(forms::shipped_book()));
        QVERIFY_THROWS_EXCEPTION(Error, forms::site_book(u"없는 현장"_s));
        QVERIFY(!QFile::exists(user_ + u"/서식/없는 현장_공무양식.xlsx"_s));
        touch(forms::shipped_book(), "shipped");
    }

    void find_examples()
    {
        const QString folder = data_ + u"/감리작성예시"_s;
        // Twelve matches (some in a subfolder), one in another kind of file, one without the keyword.
        for (int i = 1; i <= 12; ++i) {
            touch(folder + (i % 3 ? u"/"_s : u"/하위/더 깊이/"_s) + u"검측요청 %1.pdf"_s.arg(i, 2, 10, QChar(u'0')));
        }
        touch(folder + u"/검측요청 99.txt"_s);
        touch(folder + u"/시공계획서 1.docx"_s);
        touch(folder + u"/SHOP 도면.XLSX"_s);

        QStringList names;
        for (const QString& p : examples::find(folder, {u"검측요청"_s})) {
            names << QFileInfo(p).fileName();
        }
        QStringList expected;
        for (int i = 12; i >= 3; --i) {
            expected << u"검측요청 %1.pdf"_s.arg(i, 2, 10, QChar(u'0'));
        }
        QCOMPARE(names, expected);

        QCOMPARE(examples::find(folder, {u"시공계획서"_s, u"검측요청"_s}, 2).size(), 2);
        QCOMPARE(examples::find(folder, {u"shop"_s}), QStringList{}); // letter case matters
        QCOMPARE(examples::find(folder, {u"SHOP"_s}).size(), 1); // the suffix's does not
        QCOMPARE(examples::find(folder, {}), QStringList{});
        QCOMPARE(examples::find(folder, {QString()}), QStringList{});
        QCOMPARE(examples::find(data_ + u"/없는 폴더"_s, {u"검측요청"_s}), QStringList{});

        // The folder was read once: a document added now appears after a restart.
        touch(folder + u"/시공계획서 2.pdf"_s);
        QCOMPARE(examples::find(folder, {u"시공계획서"_s}).size(), 1);
    }

    void choices_in_order()
    {
        touch(plain(u"[별지 36] 검측요청.hwp"_s));
        touch(data_ + u"/공문예시/검측 요청 결과 통보.pdf"_s);
        touch(data_ + u"/접수예시/가/검측 요청서.docx"_s);
        TaskDef t;
        t.id = u"E31"_s;
        t.sheets = {u"검측요청서"_s, u"검측대장"_s};
        t.form = u"별지 제36호"_s;
        t.keywords = {u"검측 요청"_s};
        int made = 0;
        const auto book = [&made] {
            ++made;
            return u"/book.xlsx"_s;
        };
        forms::Choice mine{u"⭐ 내 자료 › 검측 양식  (○○ 현장)"_s, u"/mine.hwp"_s, {}, {}, {}};
        const std::vector<forms::Choice> choices = forms::form_choices(t, book, {mine});
        QStringList labels;
        for (const forms::Choice& c : choices) {
            labels << c.label + u" | "_s + c.path + u" | "_s + c.sheet;
        }
        QCOMPARE(labels,
                 (QStringList{
                     u"서식 › 검측요청서 | /book.xlsx | 검측요청서"_s,
                     u"서식 › 검측대장 | /book.xlsx | 검측대장"_s,
                     u"법정서식 › [별지 36] 검측요청.hwp | "_s + plain(u"[별지 36] 검측요청.hwp"_s) + u" | "_s,
                     u"⭐ 내 자료 › 검측 양식  (○○ 현장) | /mine.hwp | "_s,
                     u"공문 예시 › 검측 요청 결과 통보.pdf | "_s + data_ + u"/공문예시/검측 요청 결과 통보.pdf | "_s,
                     u"접수 예시 › 검측 요청서.docx | "_s + data_ + u"/접수예시/가/검측 요청서.docx | "_s,
                 }));
        QCOMPARE(made, 1);
        QCOMPARE(examples::example_count(t.keywords), 2);

        // Without sheets the site's copy is not made.
        t.sheets.clear();
        QCOMPARE(forms::form_choices(t, book).size(), size_t(3));
        QCOMPARE(made, 1);
    }

    void forms_summary_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("has_forms");
        const QStringList two_examples{u"검측 요청"_s};
        QTest::newRow("one sheet and examples") << QStringList{u"검측요청서"_s} << u"별지 제36호"_s << two_examples
                                                << u"📄 검측요청서 + 📎 예시 2건"_s << true;
        QTest::newRow("three sheets") << QStringList{u"착공계"_s, u"가"_s, u"나"_s} << QString() << QStringList{}
                                      << u"📄 착공계 외 2"_s << true;
        QTest::newRow("legal form file") << QStringList{} << u"별지 제36호"_s << QStringList{} << u"📄 별지 제36호"_s
                                         << true;
        QTest::newRow("form text, no file")
            << QStringList{} << u"별지 제99호"_s << QStringList{} << u"별지 제99호"_s << false;
        QTest::newRow("form text, no file, examples")
            << QStringList{} << u"별지 제99호"_s << two_examples << u"별지 제99호 + 📎 예시 2건"_s << true;
        QTest::newRow("examples, at most ten a set")
            << QStringList{} << QString() << QStringList{u"검측요청"_s} << u"📎 예시 10건"_s << true;
        QTest::newRow("nothing") << QStringList{} << QString() << QStringList{u"없는 말"_s} << QString() << false;
    }

    void forms_summary()
    {
        QFETCH(QStringList, sheets);
        QFETCH(QString, form);
        QFETCH(QStringList, keywords);
        QFETCH(QString, text);
        QFETCH(bool, has_forms);
        TaskDef t;
        t.sheets = sheets;
        t.form = form;
        t.keywords = keywords;
        const forms::FormsSummary s = forms::forms_summary(t);
        QCOMPARE(s.text, text);
        QCOMPARE(s.has_forms, has_forms);
    }

    void no_form_message()
    {
        TaskDef t;
        forms::NoFormMessage m = forms::no_form_message(t);
        QCOMPARE(m.text, u"이 업무에는 프로그램에 들어 있는 서식이 없습니다."_s);
        QVERIFY(!m.ask_law_site);
        t.form = u"별지 제42호"_s;
        m = forms::no_form_message(t);
        // Line by line, so a difference names its line.
        QCOMPARE(
            m.text.split(u'\n'),
            (QStringList{
                u"이 업무에는 프로그램에 들어 있는 서식이 없습니다."_s, QString(),
                u"법정 서식: 업무수행지침 별지 제42호"_s,
                u"(국가법령정보센터 지침 화면의 '별표/서식'에서 받을 수 있습니다)"_s,
                u"받은 한글 파일을 이름 그대로(\"[별지 번호]\"로 시작) 아래 폴더에 넣으면 이 업무에서 바로 열 수 있습니다:"_s,
                user_ + u"/서식/법정서식/사업관리방식 업무수행지침"_s, QString(),
                u"지금 국가법령정보센터를 열까요?"_s}));
        t.form = u"안전지침 별지 제3호"_s;
        QVERIFY(forms::no_form_message(t).text.contains(user_ + u"/서식/법정서식/건설공사 안전관리 업무수행지침\n"_s));
        QVERIFY(m.ask_law_site);
    }
};

QTEST_GUILESS_MAIN(TestForms)
#include "test_forms.moc"
