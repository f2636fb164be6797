// The settings file: defaults when missing or broken, one-line writes that keep other keys; the
// form check of each address and of the statistics key, the hiding of the key in texts, and the
// window's save (unknown keys kept, emptied fields back to their defaults, owner-only rights
// while the key is stored, a failed write that leaves the file as it was).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/base/settings.h"

using namespace core;
using namespace Qt::StringLiterals;

namespace {

const SettingField& field(const char* key)
{
    for (const SettingField& f : setting_fields()) {
        if (qstrcmp(f.key, key) == 0) {
            return f;
        }
    }
    qFatal("no settings field %s", key);
}

QByteArray bytes_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

constexpr QFileDevice::Permissions OTHERS
    = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults_when_missing()
    {
        QTemporaryDir tmp;
        Settings s(tmp.filePath(QStringLiteral("설정.json")));
        QVERIFY(!s.hide_guide());
        QVERIFY(!s.progress_popup_off());
        QCOMPARE(s.law_host(), QStringLiteral("https://www.law.go.kr"));
        QCOMPARE(s.law_url(),
                 QStringLiteral("https://www.law.go.kr/행정규칙/건설공사사업관리방식검토기준및업무수행지침"));
        QCOMPARE(s.ecos_key(), QStringLiteral("sample"));
        QVERIFY(s.vendor_url().isEmpty());
        QVERIFY(s.manual_url().isEmpty());
    }

    void invalid_json_is_replaced_by_the_new_key_only()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("설정.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{not json");
        }
        Settings s(path);
        QVERIFY(!s.hide_guide());
        s.save_setting(QStringLiteral("hide_guide"), true);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{\"hide_guide\":true}"));
        QVERIFY(s.hide_guide());
    }

    void save_keeps_other_keys_and_hangul()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("sub/설정.json"));
        Settings s(path);
        s.save_setting(QStringLiteral("vendor_url"), "https://example.invalid/");
        s.save_setting(QString::fromUtf8(Settings::PROGRESS_POPUP_OFF), true);
        QCOMPARE(s.vendor_url(), QStringLiteral("https://example.invalid"));
        QCOMPARE(s.manual_url(), QStringLiteral("https://example.invalid/guide.html#hangyeol"));
        QVERIFY(s.progress_popup_off());
        // A bare host, as the update check takes it, opens over HTTPS; a scheme given is kept.
        s.save_setting(QStringLiteral("vendor_url"), "www.example.invalid");
        QCOMPARE(s.manual_url(), QStringLiteral("https://www.example.invalid/guide.html#hangyeol"));
        s.save_setting(QStringLiteral("vendor_url"), "http://127.0.0.1:8080");
        QCOMPARE(s.manual_url(), QStringLiteral("http://127.0.0.1:8080/guide.html#hangyeol"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(QStringLiteral("\"공정률_팝업끔\":true").toUtf8()));
    }

    // Each address is checked for what its user can reach: the law page writes its path after
    // the host as it stands, so it needs a scheme; the others put one in front of a bare host.
    void address_and_key_forms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        // clang-format off
        QTest::newRow("law https")             << "law_host"   << "https://www.law.go.kr"        << true;
        QTest::newRow("law http, port")        << "law_host"   << "http://127.0.0.1:8080/"       << true;
        QTest::newRow("law bare host")         << "law_host"   << "www.law.go.kr"                << false;
        QTest::newRow("empty = default")       << "law_host"   << "  "                           << true;
        QTest::newRow("ecos bare host")        << "ecos_host"  << "ecos.bok.or.kr"               << true;
        QTest::newRow("ecos upper-case scheme") << "ecos_host" << "HTTPS://ECOS.BOK.OR.KR"       << true;
        QTest::newRow("scheme without host")   << "ecos_host"  << "https://"                     << false;
        QTest::newRow("space in host")         << "ecos_host"  << "https://ecos bok.or.kr"       << false;
        QTest::newRow("ftp")                   << "ecos_host"  << "ftp://ecos.bok.or.kr"         << false;
        QTest::newRow("file")                  << "vendor_url" << "file:///etc/passwd"           << false;
        QTest::newRow("javascript")            << "vendor_url" << "javascript:alert(1)"          << false;
        QTest::newRow("name and password")     << "vendor_url" << "https://me:pw@hangyeol.example" << false;
        QTest::newRow("query")                 << "vendor_url" << "https://hangyeol.example/?a=1" << false;
        QTest::newRow("fragment")              << "vendor_url" << "https://hangyeol.example/#x"  << false;
        QTest::newRow("vendor with a path")    << "vendor_url" << "https://hangyeol.example/dl/" << true;
        QTest::newRow("vendor bare host")      << "vendor_url" << "www.hangyeol.example"         << true;
        QTest::newRow("wage bare host")        << "wage_host"  << "www.kocoba.or.kr"             << true;
        QTest::newRow("wage bad port")         << "wage_host"  << "www.kocoba.or.kr:80x"         << false;
        QTest::newRow("key letters, digits")   << "ecos_key"   << "AB12CD34EF56GH78IJ90"         << true;
        QTest::newRow("key with a slash")      << "ecos_key"   << "AB12/../x"                    << false;
        QTest::newRow("key with a space")      << "ecos_key"   << "AB12 CD34"                    << false;
        QTest::newRow("key in Hangul")         << "ecos_key"   << "가나다라"                     << false;
        // clang-format on
    }
    void address_and_key_forms()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        const SettingField& f = field(key.toLatin1().constData());
        const QString why = check_setting(f, value);
        QCOMPARE(why.isEmpty(), ok);
        if (!ok) {
            // The message names the field, and never repeats a password or the key.
            QVERIFY2(why.startsWith(QString::fromUtf16(f.label)), qPrintable(why));
            QVERIFY2(!why.contains(u"pw@"), qPrintable(why));
            QVERIFY2(!f.secret || !why.contains(value.trimmed()), qPrintable(why));
        }
    }

    void secret_is_hidden_in_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("in a path")      << "https://h/api/StatisticSearch/K3Y9/json 404" << "K3Y9" << "https://h/api/StatisticSearch/***/json 404";
        QTest::newRow("twice")          << "K3Y9 and K3Y9"                               << "K3Y9" << "*** and ***";
        QTest::newRow("percent-encoded") << "/api/StatisticSearch/a%2Fb/json"             << "a/b"  << "/api/StatisticSearch/***/json";
        QTest::newRow("no secret")      << "연결하지 못했습니다"                          << ""     << "연결하지 못했습니다";
        // clang-format on
    }
    void secret_is_hidden_in_texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QFETCH(QString, shown);
        QCOMPARE(hide_secret(text, secret), shown);
    }

    void saving_the_window_keeps_what_it_does_not_know()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("설정.json"));
        write(path,
              "{\"hide_guide\":true,\"다음버전\":{\"목록\":[1,{\"깊이\":2}]},\"law_host\":\"https://"
              "old.example\",\"ecos_key\":\"OLD1\"}");
        Settings s(path);
        s.save_texts(
            {{u"law_host"_s, u""_s}, {u"vendor_url"_s, u" www.hangyeol.example "_s}, {u"ecos_key"_s, u"NEWKEY42"_s}});
        const json_io::Json doc = json_io::read_file(path);
        QCOMPARE(QString::fromStdString(doc.dump()),
                 QStringLiteral("{\"hide_guide\":true,\"다음버전\":{\"목록\":[1,{\"깊이\":2}]},\"ecos_key\":"
                                "\"NEWKEY42\",\"vendor_url\":\"www.hangyeol.example\"}"));
        // An emptied field gives the default back, also when a file written by hand holds "".
        QCOMPARE(s.law_host(), QStringLiteral("https://www.law.go.kr"));
        write(path, "{\"law_host\":\"\",\"ecos_key\":\" \"}");
        QCOMPARE(s.law_host(), QStringLiteral("https://www.law.go.kr"));
        QCOMPARE(s.ecos_key(), QStringLiteral("sample"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    void the_key_is_readable_by_its_owner_only()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the rights of the per-user folder");
#endif
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("설정.json"));
        Settings s(path);
        s.save_setting(QStringLiteral("hide_guide"), true);
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOther); // nothing secret yet
        s.save_texts({{u"ecos_key"_s, u"MYKEY1"_s}});
        QCOMPARE(QFile::permissions(path) & OTHERS, QFileDevice::Permissions());
        // A later one-key save (the guide's check box) must not open the file again.
        s.save_setting(QStringLiteral("hide_guide"), false);
        QCOMPARE(QFile::permissions(path) & OTHERS, QFileDevice::Permissions());
        QCOMPARE(s.ecos_key(), QStringLiteral("MYKEY1"));
        // A leftover temporary file readable by all is not reused for the key.
        write(path + QStringLiteral(".tmp"), "old");
        QFile::setPermissions(path + QStringLiteral(".tmp"), QFile::permissions(path) | OTHERS);
        s.save_texts({{u"ecos_key"_s, u"MYKEY2"_s}});
        QCOMPARE(QFile::permissions(path) & OTHERS, QFileDevice::Permissions());
    }

    void failed_save_leaves_the_file_as_it_was()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("설정.json"));
        const QByteArray before = "{\"law_host\":\"https://old.example\",\"x\":1}";
        write(path, before);
        // The temporary file's name is taken by a folder: the write cannot even begin.
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("설정.json.tmp/안")));
        Settings s(path);
        try {
            s.save_texts({{u"law_host"_s, u"https://new.example"_s}, {u"ecos_key"_s, u"K1"_s}});
            QFAIL("the save must fail");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Io);
            QVERIFY2(e.text().contains(QStringLiteral("설정.json")), qPrintable(e.text()));
            QVERIFY(!e.text().contains(QStringLiteral("K1")));
        }
        QCOMPARE(bytes_of(path), before);
        // The one-key save of the other windows still fails quietly.
        s.save_setting(QStringLiteral("hide_guide"), true);
        QCOMPARE(bytes_of(path), before);
    }

    void unwritable_file_is_ignored()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Settings s(tmp.filePath(QStringLiteral("file/설정.json"))); // parent is a regular file
        s.save_setting(QStringLiteral("hide_guide"), true); // must not throw
        QVERIFY(!s.hide_guide());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
