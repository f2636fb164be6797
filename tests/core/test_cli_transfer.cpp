// hangyeol-cli export and import as programs over user folders made by the test: a site named by
// id or by its exact name, with and without the earlier locations; the import's id line and the
// placed files relative to USER_DIR; a repeated import with --replace that places nothing; and
// the failures (an unknown or ambiguous site, a file that is no package) with exit code 1.
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "core/base/zip.h"
#include "support/files.h"
#include "support/zip_names.h"
#include "support/process.h"

using namespace Qt::StringLiterals;

namespace {

const char* SITES = R"({"version": 1, "current": "aaaa0001", "sites": [
 {"id": "aaaa0001", "name": "가현장", "doc_root": "ROOT", "done": {}, "events": [], "works": []},
 {"id": "bbbb0001", "name": "쌍둥이", "done": {}, "events": [], "works": []},
 {"id": "bbbb0002", "name": "쌍둥이", "done": {}, "events": [], "works": []}]})";

} // namespace

class TestCliTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    const QString exe_ = QStringLiteral(HANGYEOL_BUILD_DIR "/src/hangyeol-cli");

    support::Run cli(const char* computer, const QStringList& args)
    {
        QProcessEnvironment env;
        env.insert(u"LOCALAPPDATA"_s, tmp_.filePath(QString::fromLatin1(computer)));
        return support::run_program(exe_, args, env);
    }
    QString user(const char* computer, const QString& rel)
    {
        return tmp_.filePath(QString::fromLatin1(computer)) + u"/한결현장/"_s + rel;
    }
    void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(support::write_file(path, bytes));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        const QString root = tmp_.filePath(u"공유/현장문서"_s);
        put(root + u"/도면.dwg"_s, "drawing");
        put(user("a", u"현장데이터.json"_s), QByteArray(SITES).replace("ROOT", root.toUtf8()));
        put(user("a", u"접수문서/가현장/공문.pdf"_s), "letter");
    }

    void export_then_import()
    {
        const QString lean = tmp_.filePath(u"가.zip"_s);
        const QString full = tmp_.filePath(u"가-전부.zip"_s);
        const support::Run by_name = cli("a", {u"export"_s, u"가현장"_s, lean});
        QCOMPARE(by_name.code, 0);
        QCOMPARE(by_name.out, QString());
        QCOMPARE(support::zip_names(lean), (QStringList{u"한결현장_현장.json"_s, u"접수문서/공문.pdf"_s}));
        QCOMPARE(cli("a", {u"export"_s, u"aaaa0001"_s, full, u"--with-shared"_s}).code, 0);
        QCOMPARE(support::zip_names(full).last(), u"원본/현장폴더/현장문서/도면.dwg"_s);

        const support::Run first = cli("b", {u"import"_s, full});
        QCOMPARE(first.code, 0);
        QCOMPARE(first.out, u"aaaa0001\n접수문서/가현장/공문.pdf\n현장자료/가현장/원본/현장폴더/현장문서/도면.dwg\n"_s);
        QCOMPARE(support::read_file(user("b", u"현장자료/가현장/원본/현장폴더/현장문서/도면.dwg"_s)),
                 QByteArray("drawing"));
        // The same package again, replacing: the same id, nothing to place.
        const support::Run again = cli("b", {u"import"_s, full, u"--replace"_s});
        QCOMPARE(again.code, 0);
        QCOMPARE(again.out, u"aaaa0001\n"_s);
        // Added beside it: a new id and a name of its own.
        const support::Run beside = cli("b", {u"import"_s, lean});
        QCOMPARE(beside.code, 0);
        const QStringList lines = support::lines(beside.out);
        QCOMPARE(lines.size(), 2);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{8}$"_s).match(lines[0]).hasMatch() && lines[0] != u"aaaa0001"_s);
        QVERIFY(lines[1].startsWith(u"접수문서/가현장 (가져옴 "_s));
    }

    // A folder that refuses its listing would leave its letters out of a package that reports
    // success. The suite runs as root, who lists every folder, so the program runs as "nobody".
    void an_unreadable_folder_fails_the_export()
    {
        const bool root = ::geteuid() == 0;
        if (root && !QFileInfo::exists(u"/usr/bin/setpriv"_s)) {
            QSKIP("setpriv is needed to run the program as another user");
        }
        const QString locked = user("c", u"접수문서/가현장/잠김"_s);
        put(user("c", u"현장데이터.json"_s), QByteArray(SITES).replace("ROOT", ""));
        put(locked + u"/공문.pdf"_s, "letter");
        const QString out = tmp_.filePath(u"나감"_s);
        QVERIFY(QDir().mkpath(out));
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        QVERIFY(QFile::setPermissions(tmp_.path(), open));
        QVERIFY(QFile::setPermissions(out, open | QFileDevice::WriteOther | QFileDevice::WriteGroup));
        QVERIFY(QFile::setPermissions(
            locked, root ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::Permissions()));
        // The build tree may lie below a folder only its owner enters (a fresh clone in a private
        // temporary folder): "nobody" runs a copy of the program with its data beside it.
        QString program = exe_;
        if (root) {
            const QString prog = tmp_.filePath(u"prog"_s);
            QVERIFY(QDir().mkpath(prog));
            QVERIFY(QFile::setPermissions(prog, open));
            const QString built = QFileInfo(exe_).absolutePath();
            QCOMPARE(support::run_program(u"/bin/cp"_s, {u"-a"_s, exe_, built + u"/data"_s, prog}, {}).code, 0);
            program = prog + u"/hangyeol-cli"_s;
        }
        QProcessEnvironment env;
        env.insert(u"LOCALAPPDATA"_s, tmp_.filePath(u"c"_s));
        const QStringList args = {u"export"_s, u"가현장"_s, out + u"/x.zip"_s};
        const support::Run r = root
            ? support::run_program(
                u"/usr/bin/setpriv"_s,
                QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, program} + args, env)
            : support::run_program(exe_, args, env);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, u"폴더를 읽을 수 없습니다: "_s + QDir::toNativeSeparators(locked) + u'\n');
        QVERIFY(!QFileInfo::exists(out + u"/x.zip"_s));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        const QString junk = tmp_.filePath(u"junk.zip"_s);
        // clang-format off
        QTest::newRow("unknown site")   << QStringList{u"export"_s, u"없는 현장"_s, tmp_.filePath(u"x.zip"_s)} << u"현장을 찾을 수 없습니다: 없는 현장\n"_s << 1;
        QTest::newRow("ambiguous name") << QStringList{u"export"_s, u"쌍둥이"_s, tmp_.filePath(u"x.zip"_s)}   << u"같은 이름의 현장이 여럿입니다: 쌍둥이 (id로 지정해주세요)\n"_s << 1;
        QTest::newRow("no package")     << QStringList{u"import"_s, junk}                               << u"한결현장 현장 자료 파일이 아닙니다.\nzip 파일을 읽을 수 없습니다"_s << 1;
        QTest::newRow("missing out")    << QStringList{u"export"_s, u"가현장"_s}                        << u""_s << 2;
        QTest::newRow("unknown option") << QStringList{u"import"_s, junk, u"--force"_s}                 << u"알 수 없는 옵션: --force\n"_s << 2;
        // clang-format on
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFETCH(int, code);
        put(tmp_.filePath(u"junk.zip"_s), "no zip");
        const support::Run r = cli("a", args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QVERIFY(!QFileInfo::exists(tmp_.filePath(u"x.zip"_s)));
    }
};

QTEST_GUILESS_MAIN(TestCliTransfer)
#include "test_cli_transfer.moc"
