// Finding the members of a top-level object and the elements of an array without parsing:
// - spans of every kind of value, keys as written (escapes kept), white space anywhere;
// - strings holding brackets, commas and escaped quotes;
// - texts the scan must refuse (not one object, a missing colon or comma, a trailing comma, an
//   unclosed string or bracket, text after the end, a byte order mark or another byte that no
//   number or literal holds where a value should be), and a nesting far deeper than any stack.
#include <QTest>

#include "core/base/json_scan.h"

using namespace core::json_scan;

namespace {

QByteArray piece(const QByteArray& text, Span s)
{
    return text.mid(s.from, s.to - s.from);
}

} // namespace

class TestJsonScan : public QObject
{
    Q_OBJECT

private slots:
    void members_and_elements()
    {
        const QByteArray text = " {\"version\": 1, \"current\" :\"a\\\"b\", \"sites\" : [ {\"name\": \"[x], {y}\"} ,\n"
                                "[1,2], \"s\\\\\", null, -1.5e3, true ], \"e\\u0301\": {\"k\": [ ]}, \"z\": {} }\n";
        const std::optional<std::vector<Member>> m = object_members(text);
        QVERIFY(m);
        QCOMPARE(m->size(), size_t(5));
        QCOMPARE((*m)[0].raw_key, std::string("version"));
        QCOMPARE(piece(text, (*m)[0].value), QByteArray("1"));
        QCOMPARE(piece(text, (*m)[1].value), QByteArray("\"a\\\"b\""));
        QCOMPARE((*m)[3].raw_key, std::string("e\\u0301"));
        QCOMPARE(piece(text, (*m)[3].value), QByteArray("{\"k\": [ ]}"));
        QCOMPARE(piece(text, (*m)[4].value), QByteArray("{}"));

        const std::optional<std::vector<Span>> e = array_elements(text, (*m)[2].value);
        QVERIFY(e);
        QStringList got;
        for (const Span& s : *e) {
            got << QString::fromUtf8(piece(text, s));
        }
        QCOMPARE(got,
                 (QStringList{QStringLiteral("{\"name\": \"[x], {y}\"}"), QStringLiteral("[1,2]"),
                              QStringLiteral("\"s\\\\\""), QStringLiteral("null"), QStringLiteral("-1.5e3"),
                              QStringLiteral("true")}));
        QCOMPARE(array_elements("[]", Span{0, 2})->size(), size_t(0));
        QCOMPARE(object_members("{}")->size(), size_t(0));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        // clang-format off
        QTest::newRow("an array")          << QByteArray("[1]");
        QTest::newRow("nothing")           << QByteArray("   ");
        QTest::newRow("no colon")          << QByteArray("{\"a\" 1}");
        QTest::newRow("no comma")          << QByteArray("{\"a\": 1 \"b\": 2}");
        QTest::newRow("trailing comma")    << QByteArray("{\"a\": 1,}");
        QTest::newRow("unclosed string")   << QByteArray("{\"a\": \"x}");
        QTest::newRow("unclosed bracket")  << QByteArray("{\"a\": [1, {\"b\": 2}}");
        QTest::newRow("text after it")     << QByteArray("{\"a\": 1} x");
        QTest::newRow("key not a string")  << QByteArray("{a: 1}");
        QTest::newRow("empty value")       << QByteArray("{\"a\": }");
        QTest::newRow("mark at the start") << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("mark before value") << QByteArray("{\"a\": \xEF\xBB\xBF" "1}");
        QTest::newRow("control in value")  << QByteArray("{\"a\": 1\x01}");
        // clang-format on
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!object_members(text));
    }

    void array_refusals()
    {
        const QByteArray text = "{\"s\": [1,,2], \"t\": [1 2], \"u\": {\"a\": 1}, \"v\": [1,]}";
        const std::optional<std::vector<Member>> m = object_members(text);
        QVERIFY(m);
        for (const Member& member : *m) {
            QVERIFY2(!array_elements(text, member.value), member.raw_key.c_str());
        }
        QVERIFY(!array_elements(text, Span{5, 999}));
    }

    void deep_nesting_without_recursion()
    {
        const int depth = 1'000'000;
        const QByteArray text = "{\"sites\": [" + QByteArray(depth, '[') + QByteArray(depth, ']') + "]}";
        const std::optional<std::vector<Member>> m = object_members(text);
        QVERIFY(m);
        const std::optional<std::vector<Span>> e = array_elements(text, m->front().value);
        QVERIFY(e);
        QCOMPARE(e->size(), size_t(1));
        QCOMPARE(e->front().to - e->front().from, qsizetype(2) * depth);
    }
};

QTEST_GUILESS_MAIN(TestJsonScan)
#include "test_json_scan.moc"
