// hangyeol-cli es-k and es-check as real processes: K as JSON and as lines from the hosts of the
// settings (the statistics API over HTTPS trusted through the test-only CA setting), the failure
// text and exit code when the wage page is not configured (and with the statistics key hidden
// when a reply quotes the request), the verdict texts, and the usage
// answer for a command line that cannot be used.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "core/base/json_io.h"
#include "core/base/settings.h"
#include "support/es_sources.h"

namespace {

// Drives the built command line program as a child process and judges it by exit code, standard
// output and standard error alone. A test that needs statistics or wage data fills a
// support::Sources with worked_example(), calls configure() to write the settings file, and only
// then calls run(). The program and the test meet through tmp_: configure() writes below it and
// run() hands it over as LOCALAPPDATA. As tmp_ is shared by the slots, settings saved by one test
// stay on disk for the next. The es-check tests and the refused command lines need no source.
struct Run
{
    // Stays -1 when the program could not be started and is set to -1 after a crash, so neither is
    // mistaken for the exit codes 0, 1 and 2 that the tests expect.
    int code = -1;
    QString out;
    QString err;
};

// The coefficients add up to 0.86, which leaves 0.14 for Z, a group the caller does not type. The
// list mixes "--name value" with "--name=value", so both spellings are exercised. Tests append to
// a copy, never to this list.
const QStringList WORKED = {
    QStringLiteral("es-k"),       QStringLiteral("--base"),
    QStringLiteral("2024-08-14"), QStringLiteral("--compare=2024-11-20"),
    QStringLiteral("--coef"),     QStringLiteral("A=0.40,INS=0.05,B=0.05,C=0.01,D=0.20,E=0.02,F=0.01,G=0.10,I=0.02"),
};

} // namespace

class TestCliEscalation : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

    // Blocks until the child ends and returns what it printed. Each call is a new process, so it
    // reads the settings that are on disk at that moment; configure() must have run before.
    Run run(const QStringList& args)
    {
        QProcess p;
        // The rest of the environment is kept; only the data folder is redirected, so that the
        // user's own settings are neither read nor changed. It has to be set before start().
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCALAPPDATA"), tmp_.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(HANGYEOL_BUILD_DIR "/src/hangyeol-cli"), args);
        if (!p.waitForStarted()) {
            return {};
        }
        p.waitForFinished(60000);
        Run r;
        // exitCode() means something only after a normal exit, hence the check of exitStatus()
        // first.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Settings of the runs: both hosts on `s`, and the test CA trusted.
    void configure(const support::Sources& s, bool with_wage = true)
    {
        // The path must be the one the program derives from LOCALAPPDATA, with the same folder and
        // file name below tmp_; otherwise the child would see none of these settings.
        const core::Settings settings(tmp_.filePath(QStringLiteral("한결현장/설정.json")));
        settings.save_setting(QString::fromUtf8(core::Settings::ECOS_HOST), core::json_io::utf8(s.srv.host()));
        // The key becomes part of the request path (/api/StatisticSearch/KEY9/...), which lets the
        // tests count requests by it and look for it in error output.
        settings.save_setting(QString::fromUtf8(core::Settings::ECOS_KEY), "KEY9");
        // The wage host is written even when it is not wanted, because a host saved by an earlier
        // test would otherwise still be in the shared file.
        settings.save_setting(QString::fromUtf8(core::Settings::WAGE_HOST),
                              with_wage ? core::json_io::utf8(s.srv.host()) : std::string());
        settings.save_setting(QString::fromUtf8(core::Settings::TEST_CA_FILE),
                              core::json_io::utf8(support::HttpServer::ca_file()));
    }

private slots:
    void k_as_json_over_https()
    {
        support::Sources s(support::HttpServer::Scheme::Https);
        // Checked first, so that a server that failed to start is not reported as a failure of the
        // program.
        QVERIFY(s.srv.listening());
        support::worked_example(s);
        configure(s);
        const Run r = run(QStringList(WORKED) << QStringLiteral("--json"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.endsWith(QLatin1Char('\n')));
        // Together with the check above: the whole JSON is one line, closed by the only line feed.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 1);
        // ordered_json keeps the members in the order of the text. The plain json type would sort
        // them, and the order checks below would say nothing about the output.
        const nlohmann::ordered_json j = core::json_io::parse(r.out.toUtf8());
        QStringList members;
        for (auto it = j.begin(); it != j.end(); ++it) {
            members << QString::fromStdString(it.key());
        }
        QCOMPARE(members, QStringLiteral("k sum weights ratios used warns").split(QLatin1Char(' ')));
        // K is a percentage while the ratios are factors. For D the indices 118.0 and 121.5 give
        // 1.02966, which is cut to 1.0296, not rounded to 1.0297.
        QCOMPARE(j["k"].get<double>(), 3.23);
        QCOMPARE(j["ratios"]["D"].get<double>(), 1.0296);
        QStringList weight_keys;
        for (auto it = j["weights"].begin(); it != j["weights"].end(); ++it) {
            weight_keys << QString::fromStdString(it.key());
        }
        // Z appears although no coefficient was given for it; it takes the remainder.
        QCOMPARE(weight_keys, QStringLiteral("A INS B C D E F G I Z").split(QLatin1Char(' ')));
        // Each element is a pair of label and text, so [0][1] is the text of the first and [4][0]
        // the label of the last.
        QCOMPARE(j["used"].size(), size_t(5));
        QCOMPARE(QString::fromStdString(j["used"][0][1].get<std::string>()),
                 QStringLiteral("280,000원 (2024-01-01 공표)"));
        QCOMPARE(QString::fromStdString(j["used"][4][0].get<std::string>()), QStringLiteral("농림수산품 (F)"));
        QCOMPARE(j["warns"].size(), size_t(3));
        QCOMPARE(s.srv.count(QStringLiteral("/api/StatisticSearch/KEY9/")), 8);
    }

    void k_as_lines_with_manual_g()
    {
        support::Sources s;
        support::worked_example(s);
        configure(s);
        // The typed G raises K from the 3.23 of the JSON test to 3.45.
        const Run r = run(QStringList(WORKED) << QStringLiteral("--manual") << QStringLiteral("G=1.05"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // value() gives an empty string when the line is missing, so short output fails the
        // comparison instead of stopping the test program on a bad index.
        QCOMPARE(lines.value(0), QStringLiteral("지수조정률(K) = +3.45%"));
        QVERIFY(lines.contains(QStringLiteral("지수 공산품 (D): 118.0 (2024.07) → 121.5 (2024.10)")));
        QVERIFY(lines.contains(QStringLiteral("G\t표준시장단가 (G1~G5)\t계수 0.1000\t변동률 1.0500")));
        // 0.1400 is 1 minus the 0.86 of the typed coefficients.
        QVERIFY(lines.contains(QStringLiteral("Z\t기타 (Z)\t계수 0.1400\t변동률 1.0338")));
        QCOMPARE(r.out.count(QStringLiteral("⚠ ")), 2);
    }

    void failures_exit_1_with_the_text()
    {
        support::Sources s;
        support::worked_example(s);
        // The three runs below share this server and these settings, and their order matters: the
        // request count must be taken before the second run, and the replies are replaced only
        // after it.
        configure(s, false);
        const Run r = run(WORKED);
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err,
                 core::Settings::not_configured_text(QStringLiteral("시중노임 페이지")) + QLatin1Char('\n')
                     + core::es_index::TYPE_LABOUR + QLatin1Char('\n'));
        // The missing setting is noticed before the first request, so not even the statistics are
        // fetched.
        QCOMPARE(s.srv.requests().size(), 0);

        // The same without the wage page, the labour ratio typed.
        const Run typed = run(QStringList(WORKED) << QStringLiteral("--manual=A=1.0357") << QStringLiteral("--json"));
        QVERIFY2(typed.code == 0, qPrintable(typed.err));
        const nlohmann::ordered_json j = core::json_io::parse(typed.out.toUtf8());
        // The same K as with the fetched wages; the typed ratio takes the place of the fetched one
        // in the same calculation.
        QCOMPARE(j["k"].get<double>(), 3.23);
        QCOMPARE(QString::fromStdString(j["used"][0][1].get<std::string>()), QStringLiteral("직접 입력 1.0357"));
        QCOMPARE(s.srv.count(core::es_index::LABOR_PATH), 0);

        // A reply quoting the request (and so the key) fails with the key hidden.
        s.srv.route(QStringLiteral("/api/StatisticSearch/KEY9/*"), [](const support::HttpRequest& req) {
            return support::HttpReply::text("<html>" + req.path.toUtf8() + "</html>", "text/html");
        });
        // A is still typed here; without it the run would stop at the missing wage page and never
        // reach the statistics reply.
        const Run echoed = run(QStringList(WORKED) << QStringLiteral("--manual=A=1.0357"));
        QCOMPARE(echoed.code, 1);
        QVERIFY2(echoed.err.contains(QStringLiteral("/api/StatisticSearch/***/json/")), qPrintable(echoed.err));
        QVERIFY(!echoed.err.contains(QStringLiteral("KEY9")));
    }

    void check_prints_the_verdict()
    {
        // The value -3.5 is an argument of its own and starts with a dash, so it must be taken as
        // the value of --k and not as an option.
        const Run r = run({QStringLiteral("es-check"), QStringLiteral("--kind"), QStringLiteral("국가"),
                           QStringLiteral("--contract"), QStringLiteral("2024-01-01"), QStringLiteral("--target"),
                           QStringLiteral("2024-05-01"), QStringLiteral("--k"), QStringLiteral("-3.5")});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("판정: 가능"));
        QCOMPARE(lines.value(1), QStringLiteral("감액 조정 요건 충족"));
        // Ninety full days must pass: 2024-01-01 plus 90 days is 2024-03-31, so the first possible
        // day is 2024-04-01.
        QCOMPARE(lines.value(2),
                 QStringLiteral(" ✔  기간 요건: 계약체결일 2024-01-01(월)부터 90일 경과 → 2024-04-01(월)부터 "
                                "조정기준일로 잡을 수 있음"));
        // The size of the change counts, not its sign: 3.50 reaches 3, and the sign only decides
        // that it is a reduction.
        QCOMPARE(lines.value(3), QStringLiteral(" ✔  등락 요건: 지수조정률 -3.50% → 기준 ±3% 이상(충족)"));
        QVERIFY(lines.value(4).startsWith(QStringLiteral("• 하락(감액)은")));
        QCOMPARE(lines.last(),
                 QStringLiteral("근거: 국가계약법 시행령 제64조·시행규칙 제74조, 공사계약일반조건 제22조"));

        // With --prev the waiting time runs from that day instead of the contract: 2024-06-30
        // gives 2024-09-29, which is 59 days after the target 2024-08-01.
        const Run prev = run({QStringLiteral("es-check"), QStringLiteral("--kind=지방"), QStringLiteral("--contract"),
                              QStringLiteral("2024-01-01"), QStringLiteral("--prev"), QStringLiteral("2024-06-30"),
                              QStringLiteral("--target"), QStringLiteral("2024-08-01")});
        // A negative verdict is still an answer, so the exit code is 0.
        QCOMPARE(prev.code, 0);
        QVERIFY(prev.out.startsWith(QStringLiteral("판정: 불가\n아직 조정할 수 없습니다 — 2024-09-29(일)부터 가능\n")));
        QVERIFY(prev.out.contains(QStringLiteral("직전 조정기준일 2024-06-30(일)부터")));
        QVERIFY(prev.out.contains(QStringLiteral("(아직 59일 남음)")));
    }

    void unusable_command_lines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");
        // Both dates are valid, so in the rows that use them only the part under test is wrong.
        const QString c = QStringLiteral("--contract=2024-01-01");
        const QString t = QStringLiteral("--target=2024-05-01");
        // clang-format off
        QTest::newRow("unknown kind")   << QStringList{QStringLiteral("es-check"), QStringLiteral("--kind=시"), c, t}
                                        << QStringLiteral("--kind는 국가 또는 지방입니다: 시");
        QTest::newRow("no contract")    << QStringList{QStringLiteral("es-check"), t}
                                        << QStringLiteral("--contract 날짜를 넣어주세요.");
        QTest::newRow("prev first")     << QStringList{QStringLiteral("es-check"), c, t, QStringLiteral("--prev=2023-12-31")}
                                        << QStringLiteral("직전 조정기준일이 계약체결일보다 앞설 수 없습니다.");
        QTest::newRow("k not a number") << QStringList{QStringLiteral("es-check"), c, t, QStringLiteral("--k=높음")}
                                        << QStringLiteral("--k '높음'은(는) 숫자가 아닙니다.");
        QTest::newRow("unknown group")  << QStringList{QStringLiteral("es-k"), QStringLiteral("--base=2024-01-01"),
                                                       QStringLiteral("--compare=2024-06-01"), QStringLiteral("--coef=Q=1")}
                                        << QStringLiteral("--coef의 비목군을 알 수 없습니다: Q=1 (A,INS,B,C,D,E,F,G,I)");
        // C may have a coefficient but no typed ratio: the list for --manual is shorter than the
        // one for --coef.
        QTest::newRow("manual for C")   << QStringList{QStringLiteral("es-k"), QStringLiteral("--base=2024-01-01"),
                                                       QStringLiteral("--compare=2024-06-01"), QStringLiteral("--coef=A=1"),
                                                       QStringLiteral("--manual=C=1.1")}
                                        << QStringLiteral("--manual의 비목군을 알 수 없습니다: C=1.1 (A,B,G,I)");
        QTest::newRow("no coef")        << QStringList{QStringLiteral("es-k"), QStringLiteral("--base=2024-01-01"),
                                                       QStringLiteral("--compare=2024-06-01")}
                                        << QStringLiteral("--coef 비목군 계수를 넣어주세요.");
        // Month 13 has the right shape for a date but is not in the calendar, and the message says
        // which part is wrong.
        QTest::newRow("bad date")       << QStringList{QStringLiteral("es-k"), QStringLiteral("--base=2024-13-01"),
                                                       QStringLiteral("--compare=2024-06-01"), QStringLiteral("--coef=A=1")}
                                        << QStringLiteral("없는 날짜입니다: 2024-13-01 (월은 1월부터 12월까지)");
        // clang-format on
    }
    void unusable_command_lines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, problem);
        const Run r = run(args);
        // Code 2 is kept apart from code 1, which reports a run that failed after its command line
        // was accepted.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        // Only the first line is compared, as the usage text may follow it.
        QCOMPARE(r.err.section(QLatin1Char('\n'), 0, 0), problem);
    }
};

QTEST_GUILESS_MAIN(TestCliEscalation)
#include "test_cli_escalation.moc"
