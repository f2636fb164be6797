// The site data file is read by splitting its sites out and parsing them side by side; whenever
// that way takes a text it must give exactly what one parse of the whole gives: the same sites,
// entries of `sites` that are no site, current site and unknown members, or the same error.
// - named hostile shapes: members of another type, foreign entries of sites, a repeated "sites"
//   key, keys with escapes, a byte order mark at the start and before a value, nesting at and
//   just past the limit, white space of every kind, broken texts of many sorts;
// - thousands of generated files of those shapes, each also with one byte broken, so that both
//   readable and unreadable texts are compared; the split way must take most of the readable ones
//   (a test that only ever compared the whole parse with itself would prove nothing).
#include <QRandomGenerator>
#include <QTest>

#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/site/store.h"
#include "support/files.h"

using namespace core;

namespace {

// Both ways of reading get this same path, so an error text that mentions it cannot differ for
// that reason.
const QString SHOWN = QStringLiteral("/자료/현장데이터.json");

// What a way of reading made of a text: a document, or an error's kind and text.
struct Outcome
{
    // After outcome() exactly one of the two members is set, and difference() relies on that when
    // it reads the documents.
    std::optional<StoredDocument> doc;
    std::optional<std::pair<Error::Kind, QString>> error;
};

// An Error becomes a value that can be compared like a document. Another kind of exception is not
// caught here and passes on, as it would be no valid answer from either way.
template <typename Read> Outcome outcome(Read&& read)
{
    Outcome o;
    try {
        o.doc = read();
    } catch (const Error& e) {
        o.error = std::pair(e.kind(), e.text());
    }
    return o;
}

// Empty when both agree; else what differs.
QString difference(const Outcome& split, const Outcome& whole)
{
    // Errors are handled first, since a failed reading has no document and the dereferences
    // further down would be invalid.
    if (split.error || whole.error) {
        // This compares presence, kind and text together. The message shows just the texts, so two
        // errors that differ in kind alone are reported with the same words on both sides.
        if (split.error != whole.error) {
            return QStringLiteral("error: %1 | %2")
                .arg(split.error ? split.error->second : QStringLiteral("none"),
                     whole.error ? whole.error->second : QStringLiteral("none"));
        }
        return {};
    }
    const StoredDocument& a = *split.doc;
    const StoredDocument& b = *whole.doc;
    if (a.sites != b.sites) {
        // The two numbers are the counts of sites; equal counts mean that the content of a site
        // differs.
        return QStringLiteral("sites (%1 | %2)").arg(a.sites.size()).arg(b.sites.size());
    }
    if (a.current != b.current) {
        return QStringLiteral("current");
    }
    if (a.foreign_sites != b.foreign_sites) {
        return QStringLiteral("foreign sites");
    }
    if (a.extra != b.extra) {
        return QStringLiteral("extra members");
    }
    return {};
}

// Compares the two ways on `text`; true when the split way took it.
bool compare(const QByteArray& text, QString* fault)
{
    // Starts as true because a parse_document_split that throws never reaches the assignment
    // below: an error raised by the split way counts as having taken the text.
    bool taken = true;
    const Outcome split = outcome([&] {
        std::optional<StoredDocument> d = parse_document_split(text, SHOWN);
        taken = d.has_value();
        // When the split way declines, the whole parse stands in for it. The comparison then holds
        // by itself, which is why the result `taken` is needed to tell a real comparison from an
        // empty one.
        return d ? std::move(*d) : parse_document_whole(text, SHOWN);
    });
    const Outcome whole = outcome([&] { return parse_document_whole(text, SHOWN); });
    *fault = difference(split, whole);
    return taken;
}

// Generated data files: the shapes the store meets, in white space of every form.
class Generator
{
public:
    // A fixed seed gives the same draws again, so a failing text can be produced once more. One
    // draw added or removed shifts everything generated after it.
    explicit Generator(quint32 seed)
        : rng_(seed)
    {
    }

    QByteArray document()
    {
        QByteArray out;
        if (chance(10)) {
            out += "\xEF\xBB\xBF";
        }
        out += space();
        QList<QByteArray> members;
        members << member("version", chance(10) ? QByteArray("\"1\"") : QByteArray("1"));
        // Of five equal cases one is null, one a number where text is expected, and three are
        // strings.
        const int current = pick(5);
        members << member("current",
                          current == 0       ? QByteArray("null")
                              : current == 1 ? QByteArray("7")
                                             : string_value());
        members << member("sites", sites());
        // A second "sites" key in about one of 15 files, with null in a quarter of those, checks
        // how a repeated key is treated.
        if (chance(15)) {
            members << member("sites", chance(4) ? QByteArray("null") : sites());
        }
        if (chance(10)) {
            members << member("sites", chance(2) ? QByteArray("{}") : QByteArray("\"x\""));
        }
        if (chance(8)) {
            members << member(chance(2) ? "sit\\u0065s" : "cur\\u0072ent", sites());
        }
        if (chance(4)) {
            // A key "sites" inside another member must not be taken for the one at the top level.
            members << member("x_other", "{" + member("sites", sites()) + "}");
        }
        if (chance(4)) {
            members << member("x_list", any_value(3));
        }
        // Mixes the order so that repeated keys and the list of sites stand before and after the
        // other members.
        shuffle(members);
        // The separator passed to join is drawn once, so one form of white space is used between
        // all members of this object.
        out += "{" + space() + members.join("," + space()) + space() + "}" + space();
        return out;
    }

    // One byte deleted, put in or replaced.
    QByteArray broken(QByteArray text)
    {
        // The given length of 13 is one more than the twelve characters written, so the nul that
        // ends the literal is among the bytes as well.
        static const QByteArray bytes("{}[],:\"\\x \xEF\x01", 13);
        // The text has at least its two braces, so pick() gives a valid position for all three
        // changes. The result can still be readable, for instance when a byte is replaced by
        // itself or a blank goes between two members.
        const auto at = static_cast<qsizetype>(pick(static_cast<int>(text.size())));
        const char b = bytes[pick(static_cast<int>(bytes.size()))];
        switch (pick(3)) {
        case 0:
            text.remove(at, 1);
            break;
        case 1:
            text.insert(at, b);
            break;
        default:
            text[at] = b;
            break;
        }
        return text;
    }

private:
    QByteArray sites()
    {
        QList<QByteArray> out;
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            // About one entry in twelve is an arbitrary value and one in twelve null; the rest are
            // site objects.
            const int kind = pick(12);
            out << (kind == 0 ? any_value(2) : kind == 1 ? QByteArray("null") : site(i));
        }
        if (n == 0 && chance(2)) {
            return "[" + space() + "]";
        }
        return "[" + space() + out.join("," + space()) + space() + "]";
    }

    QByteArray site(int i)
    {
        QList<QByteArray> m;
        // i runs from 0 to 4 at most, so the ids have eight characters, such as "00000003". A
        // repeated "sites" member starts at 0 again and so brings the same ids a second time.
        m << member("id", chance(10) ? QByteArray("12") : "\"0000000" + QByteArray::number(i) + "\"");
        m << member("name", chance(8) ? any_value(1) : string_value());
        if (chance(2)) {
            // Month 13 has the form of a date but is none.
            m << member("start", chance(5) ? QByteArray("\"2026-13-01\"") : QByteArray("\"2026-03-02\""));
        }
        if (chance(2)) {
            m << member("pps", chance(4) ? QByteArray("\"yes\"") : QByteArray("true"));
        }
        if (chance(2)) {
            QList<QByteArray> works;
            for (int w = pick(3); w > 0; --w) {
                works << (chance(5) ? any_value(1)
                                    : "{" + member("id", "\"w" + QByteArray::number(w) + "\"") + ","
                                  + member("name", string_value()) + "}");
            }
            m << member("works", chance(6) ? QByteArray("\"x\"") : "[" + works.join(",") + "]");
        }
        if (chance(2)) {
            QList<QByteArray> done;
            // Up to three entries; d = 3 gives the key S13 with the date 2026-03-03.
            for (int d = pick(4); d > 0; --d) {
                const QByteArray key = "S" + QByteArray::number(10 + d);
                done << member(key,
                               chance(5) ? any_value(1)
                                         : "{" + member("date", "\"2026-03-0" + QByteArray::number(d) + "\"") + ","
                                       + member("memo", string_value()) + "}");
            }
            m << member("done", chance(8) ? QByteArray("[]") : "{" + done.join(",") + "}");
        }
        if (chance(3)) {
            m << member("events",
                        "[{" + member("id", "\"e1\"") + "," + member("task_id", "\"E07\"") + ","
                            + member("base", "\"2026-02-30\"") + "}," + any_value(1) + "]");
        }
        if (chance(3)) {
            m << member("progress", any_value(3));
        }
        if (chance(3)) {
            m << member(chance(3) ? "x_\\u00e9" : "x_extra", any_value(3));
        }
        if (chance(6)) {
            m << member("name", string_value()); // the same key twice
        }
        if (chance(12)) {
            // Nesting at, or one past, the deepest level a file may have.
            const int depth = 97 + pick(3);
            m << member("x_deep", QByteArray(depth, '[') + QByteArray(depth, ']'));
        }
        shuffle(m);
        return "{" + space() + m.join("," + space()) + space() + "}";
    }

    QByteArray any_value(int depth)
    {
        // At depth 0 the draw stops at 5, which leaves the plain values. Arrays and objects pass
        // on depth - 1, so the nesting comes to an end.
        const int kind = pick(depth > 0 ? 9 : 6);
        switch (kind) {
        case 0:
            return "null";
        case 1:
            return chance(2) ? "true" : "false";
        case 2: {
            // Edge cases of number reading: negative zero, 1e400 beyond the range of a double, and
            // 2 to the power of 64, one more than a 64-bit unsigned integer holds. The 7 below has
            // to match the length of this list.
            static const char* const numbers[] = {"0", "-0", "12", "1.5e3", "-2E-2", "1e400", "18446744073709551616"};
            return numbers[pick(7)];
        }
        case 3:
        case 4:
        case 5:
            return string_value();
        case 6:
        case 7: {
            QList<QByteArray> items;
            for (int n = pick(4); n > 0; --n) {
                items << any_value(depth - 1);
            }
            return "[" + space() + items.join("," + space()) + space() + "]";
        }
        default: {
            QList<QByteArray> items;
            for (int n = pick(4); n > 0; --n) {
                // Puts the key "sites" at deeper levels too, where it must have no special
                // meaning.
                items << member(chance(4) ? QByteArray("sites") : QByteArray("k") + QByteArray::number(n),
                                any_value(depth - 1));
            }
            return "{" + space() + items.join("," + space()) + space() + "}";
        }
        }
    }

    QByteArray string_value()
    {
        static const char* const strings[] = {
            "\"가현장\"",
            "\"\"",
            "\"a\\\"b\"",
            "\"[x], {y}\"",
            "\"\\\\\"",
            "\"\\u00e9\"",
            "\"\\ud83d\\udcc5\"",
            "\"\\ud800\"",
            "\"tab\\tand\\nline\"",
            "\"\\/\"",
            "\"\xED\x95\x9C\"",
            "\"\xC3\x28\"",
            "\"sites\"",
        };
        return strings[pick(13)];
    }

    QByteArray member(const QByteArray& key, const QByteArray& value)
    {
        return "\"" + key + "\"" + space() + ":" + space() + value;
    }

    QByteArray space()
    {
        // Three of the nine forms are empty, so about a third of the gaps have no white space.
        static const char* const forms[] = {"", "", "", " ", "\n", "\r\n", "\t", "\n  ", " \r\n\t "};
        return forms[pick(9)];
    }

    void shuffle(QList<QByteArray>& items)
    {
        // Going down from the end, each place swaps with one at or below it, which makes each
        // order equally likely if the draws are even.
        for (qsizetype i = items.size() - 1; i > 0; --i) {
            items.swapItemsAt(i, pick(static_cast<int>(i) + 1));
        }
    }

    int pick(int n)
    {
        // Gives 0 to n - 1, and 0 for an empty range, for which the generator has no number to
        // give.
        return n <= 0 ? 0 : static_cast<int>(rng_.bounded(static_cast<quint32>(n)));
    }
    bool chance(int one_in)
    {
        // True in one of `one_in` cases on average: chance(4) when pick(4) gives 0 out of 0 to 3.
        return pick(one_in) == 0;
    }

    QRandomGenerator rng_;
};

} // namespace

class TestDocumentRead : public QObject
{
    Q_OBJECT

private slots:
    // `taken` tells whether the split way must answer itself, with a document or an error. Without
    // that column a split way that declined each text would pass.
    void same_either_way_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        const QByteArray deep100 = QByteArray(98, '[') + QByteArray(98, ']');
        const QByteArray deep101 = QByteArray(99, '[') + QByteArray(99, ']');
        // clang-format off
        QTest::newRow("shipped test data")    << support::read_file(QStringLiteral(HANGYEOL_FIXTURES "/ui/현장데이터.json")) << true;
        // Holds a "sites" key inside another member, three entries that are no sites (7, "s" and
        // null) and members of the wrong type within a site; none of these is a reason to decline.
        QTest::newRow("odd members")          << QByteArray(R"({"version":1,"x":{"sites":[1]},"current":"00000002","sites":[{"id":"00000001","name":5,"works":"x","done":{"S11":{"date":"2026-03-01","memo":"é"}}}, 7, "s", null, {"id":"00000002","name":"B","events":[{"id":"e1","task_id":"E07","base":"2026-13-01"}]}],"tail":[true,false]})") << true;
        QTest::newRow("repeated sites key")   << QByteArray(R"({"sites":[{"id":"00000001"},3],"current":null,"sites":[{"id":"00000002"},[]]})") << true;
        QTest::newRow("sites then not array") << QByteArray(R"({"sites":[{"id":"00000001"}],"sites":{"id":"00000002"}})") << false;
        QTest::newRow("sites a string")       << QByteArray(R"({"sites":"x"})") << false;
        QTest::newRow("null and empty")       << QByteArray(R"({"sites":null,"version":1,"sites":[]})") << true;
        QTest::newRow("no sites at all")      << QByteArray(R"({"version":1,"current":"a"})") << false;
        // An escaped key may turn out to be "sites" after decoding, so such a text is left to the
        // whole parse, as is the next row with another escaped key.
        QTest::newRow("escaped sites key")    << QByteArray(R"({"sit\u0065s":[{"id":"00000001"}],"sites":[{"id":"00000002"}]})") << false;
        QTest::newRow("escaped other key")    << QByteArray(R"({"cur\u0072ent":"00000001","sites":[{"id":"00000001"}]})") << false;
        // Escapes in keys inside a site do no harm, since they play no part in finding where the
        // sites begin.
        QTest::newRow("escaped key in site")  << QByteArray(R"({"sites":[{"id":"00000001","x\u00e9":1,"n\u0061me":"A"}]})") << true;
        QTest::newRow("mark at the start")    << QByteArray("\xEF\xBB\xBF{\"sites\":[{\"id\":\"00000001\"}]}") << false;
        QTest::newRow("mark before a site")   << QByteArray("{\"sites\":[\xEF\xBB\xBF{\"id\":\"00000001\"}]}") << false;
        // The literal is in two pieces because a hex escape takes all hex digits that follow:
        // written together, \xBF1 would be read as one escape.
        QTest::newRow("mark before a number") << QByteArray("{\"sites\":[\xEF\xBB\xBF" "1]}") << false;
        QTest::newRow("deepest allowed")      << QByteArray("{\"sites\":[{\"x\":" + deep100 + "}]}") << true;
        QTest::newRow("one level too deep")   << QByteArray("{\"sites\":[{\"x\":" + deep101 + "}]}") << true;
        QTest::newRow("white space forms")    << QByteArray("\r\n\t {\t\"sites\"\r\n:\n[ {\"id\" : \"00000001\" }\t,\n\r 5 ] ,\"version\":1 } \n") << true;
        QTest::newRow("no white space")       << QByteArray("{\"sites\":[{\"id\":\"00000001\"},{\"id\":\"00000002\"}]}") << true;
        QTest::newRow("form feed")            << QByteArray("{\"sites\":[\f{\"id\":\"00000001\"}]}") << false;
        // 0001 is no valid JSON number. The split way still takes the text and must raise the same
        // error as the whole parse.
        QTest::newRow("a site not JSON")      << QByteArray(R"({"version":1,"sites":[{"id":"00000001"},{"id":0001}]})") << true;
        QTest::newRow("rest not JSON")        << QByteArray(R"({"version":01,"sites":[{"id":"00000001"}]})") << true;
        QTest::newRow("bad key bytes")        << QByteArray("{\"v\xC3\x28\":1,\"sites\":[]}") << true;
        QTest::newRow("bad bytes in a site")  << QByteArray("{\"sites\":[{\"id\":\"\xC3\x28\"}]}") << true;
        QTest::newRow("control in a string")  << QByteArray("{\"sites\":[{\"id\":\"a\x01\"}]}") << true;
        QTest::newRow("lone surrogate")       << QByteArray(R"({"sites":[{"id":"\ud800"}]})") << true;
        QTest::newRow("literal run on")       << QByteArray(R"({"sites":[nullx]})") << true;
        QTest::newRow("number forms")         << QByteArray(R"({"sites":[-0,1e400,18446744073709551616,-1.5E-3],"version":1.0})") << true;
        // The length is given because the text contains a nul; without it the byte array would end
        // there and the row would test a shorter text.
        QTest::newRow("a nul byte")           << QByteArray("{\"sites\":[1\0]}", 14) << false;
        // A broken structure around the entries, unlike a broken entry, makes the split way
        // decline, and the error then comes from the whole parse.
        QTest::newRow("trailing comma")       << QByteArray(R"({"sites":[{"id":"00000001"},]})") << false;
        QTest::newRow("text after the end")   << QByteArray(R"({"sites":[]} {})") << false;
        QTest::newRow("top level an array")   << QByteArray(R"([{"sites":[]}])") << false;
        QTest::newRow("empty text")           << QByteArray() << false;
        QTest::newRow("unclosed")             << QByteArray(R"({"sites":[{"id":"00000001"})") << false;
        // clang-format on
    }

    void same_either_way()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        QString fault;
        const bool split = compare(text, &fault);
        // Agreement is checked first, so a difference is reported by name before a mere change in
        // which way took the text.
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(split, taken);
    }

    void same_either_way_on_generated_files()
    {
        Generator gen(20261221);
        int readable = 0;
        int readable_taken = 0;
        int broken_taken = 0;
        for (int i = 0; i < 1500; ++i) {
            const QByteArray text = gen.document();
            // Each text is compared as generated and with one byte changed, which makes 3000
            // comparisons over the 1500 rounds.
            for (const QByteArray& t : {text, gen.broken(text)}) {
                QString fault;
                const bool taken = compare(t, &fault);
                if (!fault.isEmpty()) {
                    QFAIL(qPrintable(QStringLiteral("%1 differs for:\n%2")
                                         .arg(fault, QString::fromLatin1(t.toPercentEncoding(" {}[],:\"")))));
                }
                // Whether a text is readable is decided by the whole parse and not by its origin,
                // since a changed byte can leave a text valid.
                bool ok = true;
                try {
                    parse_document_whole(t, SHOWN);
                } catch (const Error&) {
                    ok = false;
                }
                readable += ok ? 1 : 0;
                readable_taken += ok && taken ? 1 : 0;
                broken_taken += !ok && taken ? 1 : 0;
            }
        }
        // Most readable files go the split way, and it meets broken texts too.
        QVERIFY2(readable > 400, qPrintable(QString::number(readable)));
        // In whole numbers this asks for more than two thirds: of 900 readable texts at least 601
        // must go the split way.
        QVERIFY2(readable_taken * 3 > readable * 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(readable_taken).arg(readable)));
        // Texts that are declined compare the whole parse with itself, so enough unreadable ones
        // must really be refused by the split way for the comparison of errors to count.
        QVERIFY2(broken_taken > 500, qPrintable(QString::number(broken_taken)));
    }
};

// Starts the tests without a graphical application, as nothing here draws; the .moc include after
// it supplies the generated code for the class above.
QTEST_GUILESS_MAIN(TestDocumentRead)
#include "test_document_read.moc"
