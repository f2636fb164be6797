// What the escalation window keeps and decides: the stored inputs per work (empty entries left
// out, unknown members kept), the works listed and the initial-contract date, the date checks
// before judging, the coefficient entries with their sum limit, and the styled output.
#include <QTest>

#include "core/base/error.h"
#include "core/calendar/dates.h"
#include "core/escalation/es_inputs.h"
#include "support/records.h"

using namespace core;
using es::Style;

using support::day;

namespace {

// With `original` given, the contract numbered 1 is placed before the one numbered 0, so a lookup
// of the initial contract that merely took the first entry would return 2025-01-10 and fail the
// tests. Without it, `contracts` stays at its default and the work has no initial date.
Work work(const char* id, const char* name, const char* start, const char* original = nullptr)
{
    Work w;
    w.id = QString::fromLatin1(id);
    w.name = QString::fromUtf8(name);
    w.start = day(start);
    w.end = day("2026-12-31");
    if (original) {
        w.contracts = json_io::Json::array(
            {{{"no", 1}, {"date", "2025-01-10"}}, {{"no", 0}, {"date", original}, {"amount", "1,000"}}});
    }
    return w;
}

// QMap sorts by key, so the order of the pairs is irrelevant when two maps are compared; a
// repeated key keeps the last value.
QMap<QString, QString> texts(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QMap<QString, QString> m;
    for (const auto& [k, v] : pairs) {
        m.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    }
    return m;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix `_data` feeds rows to the
// slot of the same name, so the two must be renamed together.
class TestEsInputs : public QObject
{
    Q_OBJECT

private slots:
    void inputs_round_trip()
    {
        // The input mixes the cases that reading has to settle: a padded date, an empty `bid`, a
        // coefficient stored as a number (D) among ones stored as text, an empty coefficient (E)
        // and the member `from_report`.
        const json_io::Json stored = json_io::parse(R"({"kind":"지방","contract":" 2024-03-15 ","bid":"",
            "coef":{"D":0.25,"INS":"0.05","A":"0.4","E":""},"manual":{"G":"1.05"},"from_report":{"doc":"x.pdf"}})");
        const es::EsInputs in = es::inputs_from_json(stored);
        QCOMPARE(in.kind, QStringLiteral("지방"));
        QCOMPARE(in.contract, QStringLiteral("2024-03-15"));
        QCOMPARE(in.coef, texts({{"A", "0.4"}, {"INS", "0.05"}, {"D", "0.25"}}));
        // Comparing the dumped bytes also fixes the order of the members. The coefficients must
        // come out as A, INS, D, which is neither the stored order (D, INS, A) nor the sorted
        // order of the map (A, D, INS).
        QCOMPARE(QByteArray(json_io::dump(es::inputs_to_json(in), -1)),
                 QStringLiteral(R"({"kind":"지방","contract":"2024-03-15","coef":{"A":"0.4","INS":"0.05","D":"0.25"},)"
                                R"("manual":{"G":"1.05"},"from_report":{"doc":"x.pdf"}})")
                     .toUtf8());
        QCOMPARE(es::inputs_to_json(es::EsInputs{}).dump(), std::string("{}"));
    }

    void works_and_their_opening_inputs()
    {
        Site site;
        site.name = QStringLiteral("한결 현장");
        site.start = day("2024-02-01");
        site.end = day("2025-12-31");
        // The first work has an empty name and an initial contract, the second a name and no
        // contracts, so each fallback is seen beside its opposite.
        site.works = {work("a1", "", "2024-03-20", "2024-03-15"), work("b2", "2공구", "2024-04-01")};

        std::vector<es::EsWork> works = es::es_works(site);
        QCOMPARE(works.size(), size_t(2));
        QCOMPARE(works[0].display, QStringLiteral("한결 현장")); // no name: the site's
        QCOMPARE(works[1].display, QStringLiteral("2공구"));
        QCOMPARE(works[0].original, std::optional<QDate>(day("2024-03-15")));
        QVERIFY(!works[1].original);

        // Nothing is stored for a1 yet, so the kind falls back to its default and the contract
        // date comes from the work's initial contract, written in ISO form.
        es::EsInputs in = es::opening_inputs(site, works[0]);
        QCOMPARE(in.kind, QStringLiteral("국가"));
        QCOMPARE(in.contract, QStringLiteral("2024-03-15"));
        es::EsInputs typed;
        // The dotted form is deliberate: it must come back exactly as typed, which shows that
        // storing doesn't normalise dates.
        typed.contract = QStringLiteral("2024.3.1");
        es::put_inputs(site, QStringLiteral("a1"), typed);
        QCOMPARE(es::opening_inputs(site, works[0]).contract, QStringLiteral("2024.3.1")); // stored first

        // One work with a start: the site as one work, stored under the empty id, with that work's
        // initial contract and the site's completion date.
        site.works.pop_back();
        // The list has to be built again after the change to `site.works`; the earlier one still
        // describes two works.
        works = es::es_works(site);
        QCOMPARE(works.size(), size_t(1));
        QCOMPARE(works[0].id, QString());
        // The helper gives each work the end 2026-12-31, while the site ends on 2025-12-31, so
        // this tells the two sources apart.
        QCOMPARE(works[0].end, site.end);
        QCOMPARE(works[0].original, std::optional<QDate>(day("2024-03-15")));
        es::put_inputs(site, QString(), typed);
        QVERIFY(site.es->contains(""));
    }

    void judge_dates_data()
    {
        // An empty `error` means the row must be judged without an exception; otherwise it holds
        // the exact text of the expected one.
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("prev");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("fine")             << "2024-01-01" << ""           << "2024.5.1"   << "";
        QTest::newRow("target empty")     << "2024-01-01" << ""           << ""           << "";
        // Blanks alone count as a missing date, not as a malformed one.
        QTest::newRow("contract missing") << "  "         << ""           << ""           << es::NEED_CONTRACT;
        QTest::newRow("bad contract")     << "2024-02-30" << ""           << ""
                                          << QStringLiteral("없는 날짜입니다: 2024-02-30 (2024년 2월은 29일까지)");
        QTest::newRow("prev first")       << "2024-01-01" << "2023-12-31" << ""           << es::PREV_BEFORE;
        // The boundary case: a previous adjustment is refused only when it lies before the
        // contract, so the same day passes.
        QTest::newRow("prev same day")    << "2024-01-01" << "2024-01-01" << ""           << "";
        // clang-format on
    }
    void judge_dates()
    {
        QFETCH(QString, contract);
        QFETCH(QString, prev);
        QFETCH(QString, target);
        QFETCH(QString, error);
        try {
            // The last argument stands in for today, which keeps the result independent of the
            // clock; it becomes the target when the row leaves that empty.
            const es::JudgeDates j = es::judge_dates(contract, QString(), prev, target, day("2024-06-15"));
            QVERIFY2(error.isEmpty(), "no error");
            // The expected dates here and in the next check are fixed to the present rows:
            // 2024.5.1 is the only target given, and 2024-01-01 the only previous date that gets
            // this far. A new row with other dates needs these expressions changed.
            QCOMPARE(j.target, target.isEmpty() ? day("2024-06-15") : day("2024-05-01"));
            QCOMPARE(j.index_base(), prev.isEmpty() ? std::optional<QDate>() : std::optional<QDate>(day("2024-01-01")));
        } catch (const Error& e) {
            // A row that expected success also fails here, because its empty `error` doesn't match
            // the message.
            QCOMPARE(e.kind(), Error::Kind::Input);
            QCOMPARE(e.text(), error);
        }
    }

    void coefficient_sums_data()
    {
        // `live` and `red` describe the running total shown while typing, `error` the outcome of
        // taking the values over. The two are checked separately because they can differ for the
        // same input.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("g_ratio");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("live");
        QTest::addColumn<bool>("red");
        // clang-format off
        QTest::newRow("typical")        << " 0.4523 " << "0.2"     << "1.0358" << ""
                                        << "합계 0.6523  →  기타(Z) 0.3477" << false;
        // The sum is over 1 by 0.00005, which turns the total red yet is still accepted. The
        // remainder rounds to zero but keeps its minus sign.
        QTest::newRow("1.00005 passes") << "0.5"      << "0.50005" << ""       << ""
                                        << "합계 1.0000  →  기타(Z) -0.0000" << true; // four decimals of 1.0000499..
        QTest::newRow("1.0002 refused") << "0.5"      << "0.5002"  << ""       << es::SUM_OVER_ONE
                                        << "합계 1.0002  →  기타(Z) -0.0002" << true;
        QTest::newRow("exactly 1")      << "0.5"      << "0.5"     << ""       << ""
                                        << "합계 1.0000  →  기타(Z) 0.0000" << false;
        // One unreadable entry replaces the whole running total with a general hint, while taking
        // over names the offending text.
        QTest::newRow("not a number")   << "0.4a"     << ""        << ""       << "계수 '0.4a'은(는) 숫자가 아닙니다."
                                        << es::NUMBERS_ONLY << true;
        // The ratio is no part of the sum, so the running total stays normal and only taking over
        // fails.
        QTest::newRow("bad ratio")      << "0.4"      << ""        << "약 1.03" << "지수변동율 '약 1.03'은(는) 숫자가 아닙니다."
                                        << "합계 0.4000  →  기타(Z) 0.6000" << false;
        // Removing the comma turns "0,5" into "05", that is 5, which leaves 1 - 5 = -4. The error
        // column is empty although the row is refused; the test body handles it by its tag.
        QTest::newRow("commas removed") << "0,5"      << ""        << ""       << ""
                                        << "합계 5.0000  →  기타(Z) -4.0000" << true;
        // clang-format on
    }
    void coefficient_sums()
    {
        QFETCH(QString, a);
        QFETCH(QString, d);
        QFETCH(QString, g_ratio);
        QFETCH(QString, error);
        QFETCH(QString, live);
        QFETCH(bool, red);
        const es::LiveTotal t = es::live_total({a, d});
        QCOMPARE(t.text, live);
        QCOMPARE(t.red, red);
        QMap<QString, QString> coef = {{QStringLiteral("A"), a}, {QStringLiteral("D"), d}};
        QMap<QString, QString> manual = {{QStringLiteral("G"), g_ratio}};
        try {
            const es::CoefValues v = es::take_coefficients(coef, manual);
            // Comparing with a QByteArray compares the characters; two plain `const char*` would
            // compare addresses.
            if (QTest::currentDataTag() == QByteArray("commas removed")) {
                QFAIL("a sum of 5 is refused");
            }
            QVERIFY2(error.isEmpty(), "no error");
            // The value is kept as normalised number text, so " 0.4523 " is expected without its
            // blanks.
            QCOMPARE(v.coef.value(QStringLiteral("A")), es_index::number_text(a.trimmed().toDouble()));
            // An empty ratio must leave no G entry at all, rather than one with empty text.
            QCOMPARE(v.manual.contains(QStringLiteral("G")), !g_ratio.isEmpty());
        } catch (const Error& e) {
            if (QTest::currentDataTag() == QByteArray("commas removed")) {
                QCOMPARE(e.text(), es::SUM_OVER_ONE);
                return;
            }
            QCOMPARE(e.text(), error);
        }
    }

    void summary_label()
    {
        QCOMPARE(es::coef_summary({}),
                 QStringLiteral("아직 없음 — 시공사 조정보고서 '지수조정율 산출표'의 계수를 옮겨 넣으세요"));
        QCOMPARE(es::coef_summary(texts({{"A", "0.4"}, {"D", "0.2"}})),
                 QStringLiteral("입력됨 — 합계 0.6000 (나머지 0.4000는 기타 Z)"));
        // A coefficient of zero doesn't count as entered; the next line shows that a single
        // nonzero one is enough.
        QVERIFY(!es::has_coefficients(texts({{"A", "0.0"}})));
        QVERIFY(es::has_coefficients(texts({{"A", "0.0"}, {"B", "0.1"}})));
    }

    void output_with_k()
    {
        // The result is filled in by hand, so the output is tested without fetching or calculating
        // an index.
        es_index::KResult k;
        k.k = 3.23;
        k.used = {{QStringLiteral("광산품 (C)"), QStringLiteral("120.0 (2024.07)"), QStringLiteral("125.0 (2024.10)")}};
        k.warns = {es_index::WARN_B};
        const es::EsVerdict v = es::check(QStringLiteral("국가"), day("2024-01-01"), day("2024-11-20"), {}, k.k);
        // The base date in the head is passed separately and differs from the contract date given
        // to `check`, so mixing them up would show in the third segment.
        const es::Output out = es::verdict_output(v, es::k_head(k, day("2024-08-14"), day("2024-11-20")));

        // The head is inserted after the verdict line and before the requirements. With one used
        // index and one warning it takes segments 1 to 5; another entry in either list would shift
        // every later position.
        QCOMPARE(out[0], (es::Segment{QStringLiteral("● 증액 조정 요건 충족\n\n"), Style::Allowed}));
        QCOMPARE(out[1], (es::Segment{QStringLiteral("지수조정률(K) = +3.23%   "), Style::K}));
        QCOMPARE(out[2], (es::Segment{QStringLiteral("(기준 2024-08-14(수) → 비교 2024-11-20(수))\n"), Style::Note}));
        QCOMPARE(out[3],
                 (es::Segment{QStringLiteral("   · 광산품 (C): 120.0 (2024.07) → 125.0 (2024.10)\n"), Style::Note}));
        QCOMPARE(out[4], (es::Segment{QStringLiteral("   ⚠ ") + es_index::WARN_B + QLatin1Char('\n'), Style::Warn}));
        QCOMPARE(out[5], (es::Segment{QStringLiteral("\n"), Style::Plain}));
        QVERIFY(out[6].text.startsWith(QStringLiteral(" ✔  기간 요건: ")));
        QCOMPARE(out[7].text, QStringLiteral(" ✔  등락 요건: 지수조정률 +3.23% → 기준 ±3% 이상(충족)\n"));
        QCOMPARE(out[8], (es::Segment{QStringLiteral("\n"), Style::Plain}));
        QCOMPARE(out[9].style, Style::Note);
        QVERIFY(out[9].text.startsWith(QStringLiteral("• 증액은")));
        // Counted from the back, so the number of notes before it doesn't matter.
        QCOMPARE(out[out.size() - 2].text,
                 QStringLiteral("• 지수조정률은 공개 지수로 미리 계산한 참고값입니다. 정식 조정률은 시공사 "
                                "조정내역서로 확정됩니다.\n"));
        QCOMPARE(out.back(),
                 (es::Segment{QStringLiteral("\n근거: 국가계약법 시행령 제64조·시행규칙 제74조, "
                                             "공사계약일반조건 제22조 — [📜 근거 원문]에서 확인"),
                              Style::Note}));
    }

    void output_heads_without_k()
    {
        // One month after the contract and with no K passed, the verdict is a refusal, yet the
        // given head still follows it.
        const es::EsVerdict v = es::check(QStringLiteral("지방"), day("2024-01-01"), day("2024-02-01"));
        es::Output out = es::verdict_output(v, es::no_coef_head());
        QCOMPARE(out[0].style, Style::NotAllowed);
        QVERIFY(out[0].text.startsWith(QStringLiteral("✖ 아직 조정할 수 없습니다")));
        QCOMPARE(out[1],
                 (es::Segment{QStringLiteral("※ 비목군 계수를 넣으면 지수조정률까지 계산합니다.\n\n"), Style::Warn}));

        // Five months satisfy the period, but without K the verdict stays open: a question mark
        // and the style `Check` instead of allowed or refused.
        out = es::verdict_output(es::check(QStringLiteral("국가"), day("2024-01-01"), day("2024-06-01")),
                                 es::failure_head(QStringLiteral("네트워크 오류: 연결 안 됨")));
        QCOMPARE(out[0].text, QStringLiteral("? 기간 요건은 충족 — 지수조정률을 확인하세요\n\n"));
        QCOMPARE(out[0].style, Style::Check);
        QCOMPARE(
            out[1].text,
            QStringLiteral("※ 지수를 받지 못했습니다 — 인터넷 연결을 확인해주세요.\n(네트워크 오류: 연결 안 됨)\n\n"));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEsInputs)
#include "test_es_inputs.moc"
