// The update check's rules without a network: version comparison, the change text (more entries
// than fit, the notice in their place, entries that cannot be read), reading the version list
// (and the failures that count as a failed check), the log line, and the completeness test of an
// unpacked program.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/update.h"
#include "support/files.h"

namespace up = core::update;
using core::json_io::Json;
using namespace Qt::StringLiterals;

// Checks the update rules as pure functions, with results spelled out in tables. For each slot
// that has a partner named with "_data", Qt Test runs the partner first to build the rows, then
// calls the slot once per row, where QFETCH picks the values up by column name. The column name
// and type must therefore agree in both halves, and each row streams its values in column order.
// The log test has no table and runs once. Only the log and completeness tests touch the disk,
// each in a temporary folder of its own.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void version_comparison_data();
    void version_comparison();
    void change_lines_data();
    void change_lines();
    void version_list_data();
    void version_list();
    void log_line();
    void completeness_data();
    void completeness();
};

void TestUpdate::version_comparison_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("newer");
    // clang-format off
    QTest::newRow("1.0.10 after 1.0.9")           << u"1.0.10"_s   << u"1.0.9"_s  << true;
    QTest::newRow("same version")                 << u"1.0.11"_s   << u"1.0.11"_s << false;
    QTest::newRow("older")                        << u"1.0.9"_s    << u"1.0.11"_s << false;
    QTest::newRow("longer with same prefix")      << u"1.0.11.1"_s << u"1.0.11"_s << true;
    // False fits both "older" and "equal", so this row settles only that 1.0 is not offered to a
    // program running 1.0.0.
    QTest::newRow("shorter equal prefix is older")<< u"1.0"_s      << u"1.0.0"_s  << false;
    QTest::newRow("white space trimmed")          << u" 1.0.12 "_s << u"1.0.11"_s << true;
    // One bad part makes the whole version 0, not just that part: read as 1.0.0 it would beat
    // 0.0.1 and the result would be true. The rows for the empty part, the sign and the oversized
    // number rest on the same rule.
    QTest::newRow("1.0.x counts as 0")            << u"1.0.x"_s    << u"0.0.1"_s  << false;
    QTest::newRow("empty counts as 0")            << u""_s         << u"0"_s      << false;
    // The rule holds for the running side too: "abc" counts as 0, so even 0.1 is newer.
    QTest::newRow("running 0 vs number")          << u"0.1"_s      << u"abc"_s    << true;
    QTest::newRow("empty part counts as 0")       << u"1..2"_s     << u"0.5"_s    << false;
    QTest::newRow("sign is no number")            << u"+2.0"_s     << u"1.0"_s    << false;
    QTest::newRow("number too large counts as 0") << u"99999999999999999999.0"_s << u"1.0"_s << false;
    // clang-format on
}

void TestUpdate::version_comparison()
{
    QFETCH(QString, published);
    QFETCH(QString, running);
    QFETCH(bool, newer);
    QCOMPARE(up::is_newer(published, running), newer);
}

void TestUpdate::change_lines_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("expected");

    // The notice is present here although newer entries exist, so the row also proves that the
    // change list displaces it.
    QByteArray eight = R"({"version":"1.0.19","notice":"공지","changes":[)";
    // Versions 1.0.12 to 1.0.19 make eight entries newer than 1.0.11; six are printed and the last
    // line counts the other 8 - 6 = 2. Each entry ends with a comma, so the text added after the
    // loop must begin with another entry to stay valid JSON.
    for (int i = 12; i <= 19; ++i) {
        eight += R"({"v":"1.0.)" + QByteArray::number(i) + R"(","t":"변경 )" + QByteArray::number(i) + R"("},)";
    }
    // The running version itself and an older one: neither may be listed or raise the count of 2.
    eight += R"({"v":"1.0.11","t":"현재 버전"},{"v":"1.0.3","t":"옛 버전"}]})";

    // clang-format off
    QTest::newRow("eight newer: six and the rest counted") << eight
        << QStringLiteral("[바뀐 내용]\n• v1.0.12: 변경 12\n• v1.0.13: 변경 13\n• v1.0.14: 변경 14\n"
                          "• v1.0.15: 변경 15\n• v1.0.16: 변경 16\n• v1.0.17: 변경 17\n  …외 2건");
    // The published version is newer than 1.0.11, yet no entry of the list is, so the entries
    // alone decide whether the notice is shown.
    QTest::newRow("none newer: the notice") << QByteArray(R"({"version":"1.0.12","notice":"서버 점검 안내",
        "changes":[{"v":"1.0.11","t":"현재"}]})") << QStringLiteral("서버 점검 안내");
    QTest::newRow("none newer, no notice") << QByteArray(R"({"version":"1.0.12"})") << QString();
    // The number 1.2 would be newer than 1.0.11 if it were turned into text, so that entry is
    // dropped for its type. An entry without "t" keeps its line, which then ends in a space after
    // the colon.
    QTest::newRow("unreadable entries skipped, missing t empty") << QByteArray(R"({"changes":[
        "글자", 5, {"t":"버전 없음"}, {"v":1.2,"t":"숫자 버전"}, {"v":"1.0.12"}, {"v":"2.0","t":"큰 변경"}]})")
        << QStringLiteral("[바뀐 내용]\n• v1.0.12: \n• v2.0: 큰 변경");
    QTest::newRow("changes not a list") << QByteArray(R"({"changes":{"v":"2.0"},"notice":"공지"})")
        << QStringLiteral("공지");
    // clang-format on
}

void TestUpdate::change_lines()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, expected);
    QCOMPARE(up::_change_lines(core::json_io::parse(member), QStringLiteral("1.0.11")), expected);
}

void TestUpdate::version_list_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("offers");
    // clang-format off
    QTest::newRow("newer, others beside us")  << QByteArray(R"({"other":{"version":"9.9"},"hangyeol":{"version":"1.0.12"}})")
                                              << QString() << QStringLiteral("1.0.12") << true;
    QTest::newRow("same version")             << QByteArray(R"({"hangyeol":{"version":"1.0.11"}})")
                                              << QString() << QStringLiteral("1.0.11") << false;
    // A list without our member is a successful check: no failure kind, an empty latest version
    // and nothing to offer.
    QTest::newRow("our member missing")       << QByteArray(R"({"other":{"version":"9.9"}})")
                                              << QString() << QString() << false;
    QTest::newRow("not JSON")                 << QByteArray("<html>404</html>")
                                              << QStringLiteral("JSON 오류") << QString() << false;
    // Valid JSON of the wrong shape gets a different failure kind from text that does not parse;
    // the next two rows apply this to the member and to its version.
    QTest::newRow("JSON but not an object")   << QByteArray(R"(["hangyeol"])")
                                              << QStringLiteral("형식 오류") << QString() << false;
    QTest::newRow("member not an object")     << QByteArray(R"({"hangyeol":"1.0.12"})")
                                              << QStringLiteral("형식 오류") << QString() << false;
    QTest::newRow("version not a text")       << QByteArray(R"({"hangyeol":{"version":1.1}})")
                                              << QStringLiteral("형식 오류") << QString() << false;
    // Deep enough to overflow the stack when the member is copied, were it read.
    QTest::newRow("nested too deep")          << QByteArray(R"({"hangyeol":{"version":"2.0","changes":[{"v":"3.0","t":)"
                                                 + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}}")
                                              << QStringLiteral("JSON 오류") << QString() << false;
    // clang-format on
}

void TestUpdate::version_list()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, latest);
    QFETCH(bool, offers);
    const up::CheckResult r = up::read_versions(body, QStringLiteral("1.0.11"));
    QCOMPARE(r.failure_kind, kind);
    QCOMPARE(r.ok(), kind.isEmpty());
    // The tables give only the kind of failure; this line demands that every failure also carries
    // some explanatory text.
    QVERIFY(r.ok() || !r.failure_text.isEmpty());
    QCOMPARE(r.latest, latest);
    // A failed check leaves the latest version empty, and that must not lead to an offer either.
    QCOMPARE(r.offers_update(QStringLiteral("1.0.11")), offers);
}

void TestUpdate::log_line()
{
    // Month, day, hour, minute and second are all single digits, so the expected line shows that
    // each is padded to two.
    const QDateTime when(QDate(2026, 3, 9), QTime(7, 5, 3));
    up::CheckResult ok;
    ok.latest = QStringLiteral("1.0.12");
    QCOMPARE(up::log_line(when, QStringLiteral("1.0.11"), up::check_event(ok)),
             QStringLiteral("2026-03-09 07:05:03  v1.0.11  홈페이지 버전 1.0.12\n"));
    up::CheckResult failed;
    failed.failure_kind = QStringLiteral("시간 초과");
    failed.failure_text = QStringLiteral("응답이 없습니다");
    QCOMPARE(up::check_event(failed), QStringLiteral("확인 실패: 시간 초과: 응답이 없습니다"));

    // Appended, UTF-8, into a folder that does not exist yet; an unwritable log is ignored.
    QTemporaryDir tmp;
    const QString log = tmp.filePath(QStringLiteral("한결현장/업데이트확인.log"));
    up::append_log(log, QStringLiteral("가\n"));
    up::append_log(log, QStringLiteral("나\n"));
    QCOMPARE(support::read_file(log), QByteArray("가\n나\n"));
    // The parent of this path is the log file written above, so no folder can be made there.
    // Nothing is compared: the test passes if the call simply returns.
    up::append_log(tmp.filePath(QStringLiteral("한결현장/업데이트확인.log/x")), QStringLiteral("다\n"));
}

void TestUpdate::completeness_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("complete");
    const QString lib = QStringLiteral("_internal/lib/libQt6Core.so.6");
    const QString cat = QStringLiteral("_internal/data/업무목록.csv");
    const QString exe = QStringLiteral("hangyeol");
    // clang-format off
    QTest::newRow("linux, complete")        << QStringList{exe, lib, cat}                          << false << true;
    // The executable has no .exe ending here because the test passes the name to look for; the
    // flag changes which runtime library is expected.
    QTest::newRow("windows, complete")      << QStringList{exe, QStringLiteral("_internal/Qt6Core.dll"), cat} << true << true;
    QTest::newRow("windows wants its dll")  << QStringList{exe, lib, cat}                          << true  << false;
    QTest::newRow("no executable")          << QStringList{lib, cat}                               << false << false;
    QTest::newRow("other executable name")  << QStringList{QStringLiteral("hangyeol2"), lib, cat}  << false << false;
    QTest::newRow("no runtime library")     << QStringList{exe, cat}                               << false << false;
    QTest::newRow("no catalogue")           << QStringList{exe, lib}                               << false << false;
    // All three files exist, but the library and the catalogue lie beside _internal instead of
    // inside it.
    QTest::newRow("markers outside _internal") << QStringList{exe, QStringLiteral("lib/libQt6Core.so.6"),
                                                              QStringLiteral("data/업무목록.csv")} << false << false;
    // clang-format on
}

void TestUpdate::completeness()
{
    QFETCH(QStringList, files);
    QFETCH(bool, windows);
    QFETCH(bool, complete);
    QTemporaryDir tmp;
    // Made for every row, so a row expected to be incomplete fails for its missing files and not
    // for a missing folder.
    QDir().mkpath(tmp.filePath(QStringLiteral("_internal")));
    for (const QString& f : files) {
        QDir().mkpath(QFileInfo(tmp.filePath(f)).absolutePath());
        // One byte is enough for the rows expected to be complete, so the check cannot depend on
        // real file contents.
        QVERIFY(support::write_file(tmp.filePath(f), "x"));
    }
    // The platform is an argument, which lets both layouts be tested on one machine.
    QCOMPARE(up::is_complete(tmp.path(), QStringLiteral("hangyeol"), windows), complete);
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "test_update.moc"
