// The update check and the self-update against a local HTTPS server (its own certificate
// authority, trusted through the test-only setting) that serves what scripts/publish-release
// wrote: the prompt with eight newer change entries and with the notice, an older published
// version, an unreachable server in both modes, a system install, a development run; downloads
// that succeed (also compressed), that are short, truncated, tampered with, unsigned, signed by
// another key or signed for an older version. The replacement script is written but not run here
// (test_update_script runs it); the program's end is observed, not carried out.
#include <QDir>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "core/base/paths.h"
#include "core/base/version.h"
#include "core/base/settings.h"
#include "core/platform/update.h"
#include "support/files.h"
#include "support/http_server.h"
#include "ui/common/ask_script.h"
#include "ui/main/updater.h"

namespace up = core::update;
using namespace Qt::StringLiterals;
using support::HttpReply;
using support::HttpServer;
using ui::ask::Answer;
using ui::ask::Kind;

namespace {

// Serves both as the path on the server and as the path below a folder made by publish(), so the
// leading slash is needed: serve() simply joins release + ARCHIVE.
const QString ARCHIVE = u"/downloads/누리솔한결현장.zip"_s;
// Built from ARCHIVE, so it must stay below it: constants in one source file are initialised from
// top to bottom.
const QString SIG = ARCHIVE + u".minisig"_s;

// The texts below are written as if the program were 1.0.11; every "1.0.N" in them is read as
// N - 11 patch releases from the version this build really has, so raising the version in
// CMake needs no edit here.
QString rel(QString text)
{
    // With a build of 1.2.5, "1.0.19" becomes 1.2.13 (5 + 19 - 11) and "1.0.10" becomes 1.2.4.
    // Apply rel() once per text: where the real version is itself written 1.0.N, a second pass
    // would shift it again.
    const QStringList parts = QString::fromLatin1(core::APP_VERSION).split(u'.');
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const int patch = parts.value(2).toInt();
    static const QRegularExpression version(u"1\\.0\\.(\\d+)(?![\\d.])"_s);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = version.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const int shifted = patch + m.captured(1).toInt() - 11;
        // A low patch number can push an older version below zero. With a build of 1.2.0, "1.0.10"
        // would be patch -1, so 1.1.99 stands in for it, which still sorts below the build; with
        // minor 0 the major number is lowered instead.
        if (shifted >= 0) {
            out += u"%1.%2.%3"_s.arg(major).arg(minor).arg(shifted);
        } else {
            out += minor > 0 ? u"%1.%2.99"_s.arg(major).arg(minor - 1) : u"%1.99.99"_s.arg(major - 1);
        }
        from = m.capturedEnd();
    }
    // The text after the last match, or the whole text if nothing matched.
    return out + text.mid(from);
}

bool make_program(const QString& dir, const QByteArray& who, bool bundle)
{
    if (bundle && (!QDir().mkpath(dir + u"/_internal/lib"_s) || !QDir().mkpath(dir + u"/_internal/data"_s))) {
        return false;
    }
    if (!QDir().mkpath(dir) || !support::write_file(dir + u"/hangyeol"_s, "#!/bin/sh\necho " + who + "\n")) {
        return false;
    }
    // Adds the owner's execute right to the rights the file already has. The download test later
    // expects the unpacked executable to be runnable.
    QFile::setPermissions(dir + u"/hangyeol"_s, QFile::permissions(dir + u"/hangyeol"_s) | QFileDevice::ExeOwner);
    // Reached only when the executable was written. The library path made here is the one that
    // download() expects to find named in the replacement script.
    return !bundle
        || (support::write_file(dir + u"/_internal/lib/libQt6Core.so.6"_s, "lib")
            && support::write_file(dir + u"/_internal/data/업무목록.csv"_s, "catalogue"));
}

} // namespace

// Two lifetimes meet here. Keys and published releases are made once in initTestCase and kept in
// tmp_, while row_ holds the user folder and the installed program, which init() makes anew for
// each data row. A row may therefore damage its program folder or fill its log without touching
// the next one.
class TestUiUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void check_data();
    void check();
    void download_data();
    void download();

private:
    bool run(const QString& program, const QStringList& args);
    QString publish(const QString& name, const QString& version, const QString& changes, const QString& notice);
    void serve(HttpServer& srv, const QString& release);
    QStringList log_lines() const;

    // Lives for the whole run: the key pairs, the change lists, the program to be released and the
    // folders written by publish().
    QTemporaryDir tmp_;
    QString pub_key_;
    // A signature of the "eight" archive made with the other key, so the file fits and only the
    // key is wrong.
    QByteArray foreign_sig_;
    // A pointer, so that init() and cleanup() can replace or delete the folder between rows.
    std::unique_ptr<QTemporaryDir> row_;
    QString app_dir_;
};

// True only if the program started, ended within 60 seconds without crashing and returned 0.
// Otherwise its error output is printed, since the caller sees nothing but false.
bool TestUiUpdate::run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    return true;
}

// Returns the folder written, or a null string on failure, so callers check isEmpty().
QString
TestUiUpdate::publish(const QString& name, const QString& given_version, const QString& changes, const QString& notice)
{
    // The version is shifted here, so callers pass it as written for 1.0.11. The changes file is
    // not touched and must have been through rel() already.
    const QString version = rel(given_version);
    const QString out = tmp_.filePath(name);
    QStringList args = {out,
                        u"--key"_s,
                        tmp_.filePath(u"ours.key"_s),
                        u"--bundle"_s,
                        tmp_.filePath(u"release"_s),
                        u"--version"_s,
                        version,
                        u"--changes"_s,
                        changes};
    // Tests for null, not for empty: {} leaves the option out, while an empty but non-null text
    // would still be passed on.
    if (!notice.isNull()) {
        args << u"--notice"_s << notice;
    }
    return run(QStringLiteral(HANGYEOL_SOURCE_DIR "/scripts/publish-release"), args) ? out : QString();
}

// Reads the three files at once and hands their content to the server. A later route() for the
// same path takes the place of one set here, which download() relies on for its damaged replies.
void TestUiUpdate::serve(HttpServer& srv, const QString& release)
{
    srv.route(u"/versions.json"_s, HttpReply::json(support::read_file(release + u"/versions.json"_s)));
    srv.route(ARCHIVE, HttpReply::text(support::read_file(release + ARCHIVE), "application/zip"));
    srv.route(SIG, HttpReply::text(support::read_file(release + SIG)));
}

QStringList TestUiUpdate::log_lines() const
{
    // The log ends its lines with a newline; dropping empty parts keeps that from counting as one
    // more line.
    return QString::fromUtf8(support::read_file(core::paths::user_file(u"업데이트확인.log"_s)))
        .split(u'\n', Qt::SkipEmptyParts);
}

// The steps depend on each other: keys first, then the program to release, then the change lists,
// then publishing, and last the foreign signature, which needs a published archive.
void TestUiUpdate::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(HttpServer::trust_test_ca());
    for (const QString& who : {u"ours"_s, u"theirs"_s}) {
        // -G makes a key pair and -W leaves out the password, so neither this call nor the signing
        // later waits for input.
        QVERIFY(
            run(u"minisign"_s,
                {u"-G"_s, u"-W"_s, u"-p"_s, tmp_.filePath(who + u".pub"_s), u"-s"_s, tmp_.filePath(who + u".key"_s)}));
    }
    pub_key_ = QString::fromUtf8(support::read_file(tmp_.filePath(u"ours.pub"_s)));

    // The released program: what the bundle holds, and enough that does not compress to pass
    // the 20 MiB floor.
    const QString release = tmp_.filePath(u"release"_s);
    QVERIFY(make_program(release, "new", true));
    // 21 MiB are 22,020,096 bytes, a multiple of 4, so the fill below covers the uninitialised
    // buffer to its last byte. A size that is no multiple of 4 would leave a rest unset.
    QByteArray pad(21 * 1024 * 1024, Qt::Uninitialized);
    // Random bytes hardly shrink in a zip, so the archive stays above 20 MiB (20,971,520 bytes).
    // The fixed seed gives the same content in each run.
    QRandomGenerator(18).fillRange(reinterpret_cast<quint32*>(pad.data()), pad.size() / 4);
    QVERIFY(support::write_file(release + u"/_internal/pad.bin"_s, pad));

    // The loop writes the entries 12 to 19, each with a comma behind it; the entry of the current
    // version closes the list without one, which keeps the JSON valid.
    QByteArray eight = R"({"changes":[)";
    for (int i = 12; i <= 19; ++i) {
        eight += R"({"v":"1.0.)" + QByteArray::number(i) + R"(","t":"변경 )" + QByteArray::number(i) + R"("},)";
    }
    eight += R"({"v":"1.0.11","t":"현재 버전"}]})";
    // Only the full "1.0.N" forms are shifted. The bare numbers in the texts, such as "변경 12",
    // stay, and the expected prompts are written to match.
    QVERIFY(support::write_file(tmp_.filePath(u"eight.json"_s), rel(QString::fromUtf8(eight)).toUtf8()));
    QVERIFY(support::write_file(tmp_.filePath(u"old.json"_s),
                                rel(uR"({"changes":[{"v":"1.0.11","t":"현재 버전"}]})"_s).toUtf8()));

    QVERIFY(!publish(u"eight"_s, u"1.0.19"_s, tmp_.filePath(u"eight.json"_s), {}).isEmpty());
    // Uses the list with no entry newer than the program, so the prompt has only the notice to
    // show. The archive version is 1.0.12, one above the current one.
    QVERIFY(!publish(u"notice"_s, u"1.0.12"_s, tmp_.filePath(u"old.json"_s), u"서버 점검 안내: 3월 9일"_s).isEmpty());
    QVERIFY(!publish(u"older"_s, u"1.0.10"_s, tmp_.filePath(u"old.json"_s), {}).isEmpty());
    // Signs the same archive with the same form of trusted comment, so the wrong key is the one
    // thing left for the check to object to.
    QVERIFY(run(u"minisign"_s,
                {u"-S"_s, u"-s"_s, tmp_.filePath(u"theirs.key"_s), u"-m"_s, tmp_.filePath(u"eight"_s) + ARCHIVE,
                 u"-x"_s, tmp_.filePath(u"theirs.minisig"_s), u"-t"_s, rel(u"hangyeol 1.0.19"_s)}));
    foreign_sig_ = support::read_file(tmp_.filePath(u"theirs.minisig"_s));

    // What publish-release wrote, as the program reads it.
    const QByteArray versions = support::read_file(tmp_.filePath(u"eight/versions.json"_s));
    QVERIFY(versions.contains(rel(uR"("version": "1.0.19")"_s).toUtf8()));
    QVERIFY(support::read_file(tmp_.filePath(u"eight"_s) + SIG)
                .contains(rel(u"trusted comment: hangyeol 1.0.19"_s).toUtf8()));
}

// Runs before each data row, and before initTestCase's releases are used by it: a fresh user
// folder, an installed "old" program and the key that is to be accepted.
void TestUiUpdate::init()
{
    row_ = std::make_unique<QTemporaryDir>();
    QVERIFY(row_->isValid());
    // Set before Settings is used. A user folder per row also gives a log per row, which is why
    // check() can demand exactly one line.
    qputenv("LOCALAPPDATA", row_->filePath(u"user"_s).toUtf8());
    // The folder name has a space and Korean letters, so the paths formed from it are tried with
    // both.
    app_dir_ = row_->filePath(u"한결 현장"_s);
    QVERIFY(make_program(app_dir_, "old", true));
    // Makes "ours" the accepted key, so the published signatures verify against it and those of
    // "theirs" do not.
    core::Settings().save_setting(QLatin1String(core::Settings::UPDATE_KEY), pub_key_.toStdString());
}

void TestUiUpdate::cleanup()
{
    row_.reset();
}

// An empty logged or text is not meant as a wildcard except where no prompt is expected. The texts
// "unreachable" and "package" are markers that check() replaces, as one needs the server's address
// and the other is built there.
void TestUiUpdate::check_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    // Eight entries are newer, but the prompt lists six, 12 to 17, and sums up 18 and 19 as "…외
    // 2건".
    const QString offer_eight
        = u"새 버전(1.0.19)이 있습니다. (현재 버전: 1.0.11)\n\n[바뀐 내용]\n• v1.0.12: 변경 12\n• v1.0.13: 변경 13\n"
          "• v1.0.14: 변경 14\n• v1.0.15: 변경 15\n• v1.0.16: 변경 16\n• v1.0.17: 변경 17\n  …외 2건\n\n"
          "지금 자동으로 업데이트하시겠습니까?\n(등록한 현장·완료 이력은 그대로 유지됩니다)"_s;
    const QString offer_notice = u"새 버전(1.0.12)이 있습니다. (현재 버전: 1.0.11)\n\n서버 점검 안내: 3월 9일\n\n"
                                 "지금 자동으로 업데이트하시겠습니까?\n(등록한 현장·완료 이력은 그대로 유지됩니다)"_s;
    // No prompt at all is expected; check() then queues no answer.
    const int none = -1;
    // clang-format off
    QTest::newRow("eight newer entries, at start") << u"eight"_s << true << false << u"bundle"_s
        << int(Kind::YesNo) << u"업데이트 안내"_s << offer_eight << u"홈페이지 버전 1.0.19"_s;
    QTest::newRow("notice in place of changes") << u"notice"_s << true << false << u"bundle"_s
        << int(Kind::YesNo) << u"업데이트 안내"_s << offer_notice << u"홈페이지 버전 1.0.12"_s;
    QTest::newRow("older published, from the menu") << u"older"_s << true << true << u"bundle"_s
        << int(Kind::Info) << u"업데이트 확인"_s << u"최신 버전(v1.0.11)을 쓰고 계십니다."_s << u"홈페이지 버전 1.0.10"_s;
    // The same answer from the server as in the row above, but an automatic check only writes to
    // the log.
    QTest::newRow("older published, at start: silent") << u"older"_s << true << false << u"bundle"_s
        << none << QString() << QString() << u"홈페이지 버전 1.0.10"_s;
    // The logged text ends with ": ", which tells check() to compare only the beginning, because
    // the reason behind it comes from the network layer.
    QTest::newRow("unreachable, from the menu") << u"eight"_s << false << true << u"bundle"_s
        << int(Kind::Warning) << u"업데이트 확인"_s << u"unreachable"_s << u"확인 실패: 연결 오류: "_s;
    QTest::newRow("unreachable, at start: only the log") << u"eight"_s << false << false << u"bundle"_s
        << none << QString() << QString() << u"확인 실패: 연결 오류: "_s;
    QTest::newRow("system install: the package manager") << u"eight"_s << true << false << u"installed"_s
        << int(Kind::Info) << u"업데이트 안내"_s << u"package"_s << u"홈페이지 버전 1.0.19"_s;
    // clang-format on
}

void TestUiUpdate::check()
{
    QFETCH(QString, release);
    QFETCH(bool, reachable);
    QFETCH(bool, manual);
    QFETCH(QString, layout);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    // Must come before the markers are replaced below: those texts bring their own versions and
    // the server's address, which are not to be shifted again.
    text = rel(text);
    logged = rel(logged);

    // Held by pointer so that the unreachable rows can destroy it early. That way the address is
    // one that was really in use and now refuses connections.
    auto srv = std::make_unique<HttpServer>(HttpServer::Scheme::Https);
    QVERIFY(srv->listening());
    serve(*srv, tmp_.filePath(release));
    // Copied before the server may go away, as the address is still needed for the setting and the
    // expected text.
    const QString vendor = srv->host();
    if (!reachable) {
        srv.reset(); // nothing listens at that port any more
    }
    core::Settings().save_setting(QLatin1String(core::Settings::VENDOR_URL), vendor.toStdString());

    QString exe = app_dir_ + u"/hangyeol"_s;
    if (layout == u"installed"_s) {
        const QString prefix = row_->filePath(u"usr"_s);
        // The system layout: the executable alone in bin and the data under share, with no
        // _internal folder beside the program.
        QVERIFY(make_program(prefix + u"/bin"_s, "old", false));
        QVERIFY(QDir().mkpath(prefix + u"/share/hangyeol/data"_s));
        exe = prefix + u"/bin/hangyeol"_s;
    }
    if (text == u"unreachable"_s) {
        text = up::unreachable_text(vendor, u"연결 오류"_s);
    } else if (text == u"package"_s) {
        text = rel(
            u"새 버전(1.0.19)이 있습니다. (현재 버전: 1.0.11)\n\n[바뀐 내용]\n• v1.0.12: 변경 12\n• v1.0.13: 변경 "
            u"13\n"
            "• v1.0.14: 변경 14\n• v1.0.15: 변경 15\n• v1.0.16: 변경 16\n• v1.0.17: 변경 17\n  …외 2건\n\n"
            "이 컴퓨터에는 패키지로 설치되어 있어 자동 업데이트 대신\n패키지 관리자(apt 등)로 새 버전을 "
            "설치해주세요.\n"
            "(등록한 현장·완료 이력은 그대로 유지됩니다)"_s);
    }

    QWidget window;
    ui::Updater updater(&window);
    updater.set_executable(exe);
    ui::ask::TestScript script;
    // A kind of -1 leaves the script without an answer, so such a row expects the check to end
    // without a dialog.
    if (kind >= 0) {
        // "아니요" to an offer: nothing is downloaded.
        script.answer(Kind(kind), kind == int(Kind::YesNo) ? Answer::No : Answer::Ok, title);
    }
    // wait() counts only a signal that arrives while it waits, so check_done has to come from the
    // event loop, after _check_for_update has returned.
    QSignalSpy done(&updater, &ui::Updater::check_done);
    updater._check_for_update(manual);
    QVERIFY(done.wait(15000));
    if (kind >= 0) {
        QCOMPARE(script.seen().size(), size_t(1));
        QCOMPARE(script.seen()[0].text, text);
    }
    // Answering no, or getting no offer, must leave no archive in the program folder.
    QVERIFY(!QFileInfo::exists(app_dir_ + u"/_update_new.zip"_s));

    const QStringList lines = log_lines();
    QCOMPARE(lines.size(), 1);
    // A line is the time, two spaces, "v" with the version, two spaces and the text. The version
    // is the real one of the build, so it does not go through rel(), and escape() makes its dots
    // match only dots.
    const QRegularExpression STAMP(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  v"_s
                                   + QRegularExpression::escape(QString::fromLatin1(core::APP_VERSION)) + u"  (.*)$"_s);
    const QRegularExpressionMatch m = STAMP.match(lines[0]);
    QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
    // Group 1 is the text behind the version. It must be equal to the expected one, or only start
    // with it when that ends in ": ".
    QVERIFY2(logged.endsWith(u": "_s) ? m.captured(1).startsWith(logged) : m.captured(1) == logged,
             qPrintable(lines[0]));
}

// The column versions names the release whose versions.json is served and archive the one whose
// zip and signature are served; they differ only in the row with the older archive.
void TestUiUpdate::download_data()
{
    QTest::addColumn<QString>("versions");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("body"); // as published, gzip, short, truncated, tampered
    QTest::addColumn<QString>("sig"); // as published, missing, foreign
    QTest::addColumn<QString>("error"); // empty: the update is handed to the script
    QTest::addColumn<QString>("logged"); // the verification line, if any

    // Four rows share this message: the user is told the same thing for each failed verification,
    // and only the log line names the reason.
    const QString incomplete = up::incomplete_text();
    // clang-format off
    QTest::newRow("signed and complete")  << u"eight"_s << u"eight"_s << u"published"_s << u"published"_s << QString() << QString();
    QTest::newRow("compressed body")      << u"eight"_s << u"eight"_s << u"gzip"_s      << u"published"_s << QString() << QString();
    // 20,971,519 is one byte below 20 MiB, so the row checks the limit at its edge.
    QTest::newRow("short body")           << u"eight"_s << u"eight"_s << u"short"_s     << u"published"_s
        << up::failed_text(up::too_small_text(20971519)) << QString();
    // "truncated" only marks the row as failing. download() puts the real message in, since that
    // needs the size of the archive.
    QTest::newRow("truncated body")       << u"eight"_s << u"eight"_s << u"truncated"_s << u"published"_s
        << u"truncated"_s << QString();
    QTest::newRow("tampered archive")     << u"eight"_s << u"eight"_s << u"tampered"_s  << u"published"_s
        << incomplete << up::verify_event(up::bad_signature_text());
    QTest::newRow("no signature")         << u"eight"_s << u"eight"_s << u"published"_s << u"missing"_s
        << incomplete << up::verify_event(up::no_signature_text());
    QTest::newRow("another key")          << u"eight"_s << u"eight"_s << u"published"_s << u"foreign"_s
        << incomplete << up::verify_event(up::foreign_key_text());
    // versions.json offers 1.0.12, but the archive behind it is 1.0.10 with a valid signature by
    // the accepted key. Only the version in the signature shows that it is not newer.
    QTest::newRow("older archive offered") << u"notice"_s << u"older"_s << u"published"_s << u"published"_s
        << incomplete << up::verify_event(up::not_newer_text(u"1.0.10"_s, u"1.0.11"_s));
    // Serves the same files as the successful row; download() makes the difference by removing
    // _internal from the installed program.
    QTest::newRow("development run")      << u"eight"_s << u"eight"_s << u"published"_s << u"published"_s
        << up::dev_text() << QString();
    // clang-format on
}

// Sets up the server's replies, the settings and the queued answers first, then starts a check,
// accepts the offer and follows the update to its end. All rows share this path and part only at
// the end, where failures return early.
void TestUiUpdate::download()
{
    QFETCH(QString, versions);
    QFETCH(QString, archive);
    QFETCH(QString, body);
    QFETCH(QString, sig);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    error = rel(error);
    logged = rel(logged);

    HttpServer srv(HttpServer::Scheme::Https);
    QVERIFY(srv.listening());
    const QString release = tmp_.filePath(archive);
    serve(srv, release);
    // Replaces the versions.json that serve() took from the archive's release; it matters only
    // where the two releases differ.
    srv.route(u"/versions.json"_s, HttpReply::json(support::read_file(tmp_.filePath(versions) + u"/versions.json"_s)));
    const QByteArray zip = support::read_file(release + ARCHIVE);
    HttpReply reply = HttpReply::text(zip, "application/zip");
    if (body == u"gzip"_s) {
        reply.gzip = true;
    } else if (body == u"short"_s) {
        // One byte under the floor, and exactly what its Content-Length says.
        reply.body = zip.left(20971519);
    } else if (body == u"truncated"_s) {
        // The connection ends after 1 << 20 = 1,048,576 bytes although the whole archive was
        // announced. The expected message names both sizes.
        reply.truncate_after = 1 << 20;
        error = up::failed_text(up::interrupted_text(1 << 20, zip.size()));
    } else if (body == u"tampered"_s) {
        // Flips one bit in the middle and keeps the length, so the size is right and only the
        // signature can reveal the change.
        reply.body[zip.size() / 2] = static_cast<char>(reply.body[zip.size() / 2] ^ 1);
    }
    // Set after serve(), so this reply is the one used for the archive.
    srv.route(ARCHIVE, reply);
    if (sig == u"missing"_s) {
        srv.route(SIG, HttpReply::with_status(404));
    } else if (sig == u"foreign"_s) {
        srv.route(SIG, HttpReply::text(foreign_sig_));
    }
    core::Settings().save_setting(QLatin1String(core::Settings::VENDOR_URL), srv.host().toStdString());
    // Without _internal the executable stands alone, which is how the program looks when run from
    // a build folder. This has to happen before the updater looks at it.
    if (error == up::dev_text()) {
        QVERIFY(QDir(app_dir_ + u"/_internal"_s).removeRecursively());
    }

    // Declared before the updater, whose callbacks write to started and ended by reference, so
    // both outlive it.
    QList<up::ScriptArgs> started;
    int ended = 0;
    QWidget window;
    // The first callback stands in for starting the script: it records the arguments and reports
    // success for the shell form only. The second stands in for ending the program, which would
    // otherwise end the test.
    ui::Updater updater(&window,
                        {[&](up::ScriptForm form, const up::ScriptArgs& args, QString*) {
                             started << args;
                             return form == up::ScriptForm::Shell;
                         },
                         [&] { ++ended; }});
    updater.set_executable(app_dir_ + u"/hangyeol"_s);

    ui::ask::TestScript script;
    // Two dialogs are expected in each row: the offer, answered with yes, and then one closing
    // message whose kind and title depend on the outcome.
    script.answer(Kind::YesNo, Answer::Yes, u"업데이트 안내"_s);
    if (error.isEmpty()) {
        script.answer(Kind::Info, Answer::Ok, u"업데이트 준비 완료"_s);
    } else if (error == up::dev_text()) {
        script.answer(Kind::Info, Answer::Ok, u"안내"_s);
    } else {
        script.answer(Kind::Error, Answer::Ok, u"업데이트 실패"_s);
    }
    // The spies are connected before the check starts, so no signal can be missed.
    QSignalSpy ok(&updater, &ui::Updater::script_started);
    QSignalSpy failed(&updater, &ui::Updater::update_failed);
    QSignalSpy checked(&updater, &ui::Updater::check_done);
    updater._check_for_update(false);
    QVERIFY(checked.wait(15000));
    if (error != up::dev_text()) {
        // The download runs behind its window.
        QDialog* progress = updater.progress_window();
        QVERIFY(progress && progress->isVisible() && progress->isModal());
        QCOMPARE(progress->windowTitle(), u"업데이트"_s);
        QCOMPARE(progress->size(), QSize(360, 120));
        // The offered version is put in before rel() runs; afterwards the text holds the build's
        // real numbers and "1.0.19" might not be found any more.
        QCOMPARE(progress->findChild<QLabel*>(u"update_progress_label"_s)->text(),
                 rel(u"새 버전(1.0.19)을 내려받는 중입니다...\n잠시만 기다려주세요."_s.replace(
                     u"1.0.19"_s, versions == u"notice"_s ? u"1.0.12"_s : u"1.0.19"_s)));
        progress->reject(); // the close button does not stop it
        QVERIFY(progress->isVisible());
    }
    // One of the two signals ends each row, the development run included, which counts as a failed
    // update.
    QTRY_VERIFY_WITH_TIMEOUT(ok.size() + failed.size() == 1, 30000);
    QCOMPARE(script.seen().size(), size_t(2));
    QVERIFY(!updater.progress_window() || !updater.progress_window()->isVisible());

    const QString extracted = app_dir_ + u"/_update_extracted"_s;
    // Holds for both outcomes: the archive is gone after a failure as well as after unpacking.
    QVERIFY(!QFileInfo::exists(app_dir_ + u"/_update_new.zip"_s));
    if (!error.isEmpty()) {
        QCOMPARE(script.seen()[1].text, error);
        QVERIFY(!QFileInfo::exists(extracted));
        QVERIFY(started.isEmpty());
        // The installed program still echoes "old", so a refused update has not touched it.
        QCOMPARE(support::read_file(app_dir_ + u"/hangyeol"_s), QByteArray("#!/bin/sh\necho old\n"));
        const QStringList lines = log_lines();
        if (!logged.isEmpty()) {
            QVERIFY2(lines.last().endsWith(u"  "_s + logged), qPrintable(lines.last()));
        } else {
            // A failure before the verification, such as a short or broken download, must not be
            // logged as a failed verification.
            QVERIFY(!lines.last().contains(u"검증 실패"_s));
        }
        return;
    }

    // Unpacked beside the program, runnable, the archive gone; the script written and started.
    QCOMPARE(script.seen()[1].text, up::ready_text(rel(u"1.0.19"_s)));
    QVERIFY(up::is_complete(extracted, u"hangyeol"_s, false));
    QVERIFY(QFileInfo(extracted + u"/hangyeol"_s).isExecutable());
    // "new" shows that the unpacked executable is the released one and not a copy of the installed
    // program.
    QCOMPARE(support::read_file(extracted + u"/hangyeol"_s), QByteArray("#!/bin/sh\necho new\n"));
    QCOMPARE(started.size(), 1);
    // The old paths point into the program folder and the new ones into the unpacked folder beside
    // it; swapped, the script would put the old program over the new one.
    const up::ScriptArgs& a = started[0];
    QCOMPARE(a.script, app_dir_ + u"/_update_apply.sh"_s);
    QCOMPARE(a.old_exe, app_dir_ + u"/hangyeol"_s);
    QCOMPARE(a.new_exe, extracted + u"/hangyeol"_s);
    QCOMPARE(a.old_internal, app_dir_ + u"/_internal"_s);
    QCOMPARE(a.new_internal, extracted + u"/_internal"_s);
    QCOMPARE(a.extract, extracted);
    // The updater runs inside this test, so the process to wait for is the test's own.
    QCOMPARE(a.wait_pid, QCoreApplication::applicationPid());
    // The script on disk must be exactly the text generated for the shell form with the library
    // path that make_program put into the release.
    QCOMPARE(support::read_file(a.script), up::replacement_script({up::ScriptForm::Shell, u"lib/libQt6Core.so.6"_s}));
    // The program ends a moment after the script started, not before.
    QCOMPARE(ended, 0);
    // Waits in the event loop, where the delayed end is carried out; within 2 seconds the callback
    // must have been called once.
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 2000);
}

// Provides the application object that the widgets here need and runs the slots, repeating check
// and download for each row of their _data functions.
QTEST_MAIN(TestUiUpdate)
#include "test_ui_update.moc"
