// The settings window driven through its widgets: what it loads (stored values, defaults as
// placeholders, whole addresses in tips, the key masked until "보기"), a refused address that
// names its field and saves nothing, a save that keeps unknown keys and empties back to the
// defaults, a failed write that says so and keeps the window and the file, and the help menu and
// the "not configured" questions opening it.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/json_io.h"
#include "core/base/paths.h"
#include "core/base/settings.h"
#include "ui/common/ask_script.h"
#include "ui/main/controller.h"
#include "ui/main/settings_window.h"
#include "support/modal_driver.h"

using namespace ui;
using namespace Qt::StringLiterals;
using ask::Answer;
using ask::Kind;
using core::Settings;

namespace {

const QString LONG_LAW = u"https://law.example/아주/긴/경로/처럼/보이는/주소/끝까지/다/보여야/하는/법령정보/주소"_s;

QByteArray bytes_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUiSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    QString path() const
    {
        return core::paths::user_file(u"설정.json"_s);
    }
    void write(const QByteArray& bytes) const
    {
        QVERIFY(QDir().mkpath(core::paths::user_dir()));
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        core::paths::init(QCoreApplication::applicationDirPath());
    }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", dir_->path().toUtf8());
    }

    void loads_checks_and_saves()
    {
        write(QString(u"{\"law_host\":\""_s + LONG_LAW
                      + u"\",\"ecos_key\":\"OLDKEY1\",\"hide_guide\":true,\"미래\":[1,{\"a\":2}]}"_s)
                  .toUtf8());
        SettingsWindow w(nullptr);
        QLineEdit* law = w.entry(Settings::LAW_HOST);
        QLineEdit* ecos = w.entry(Settings::ECOS_HOST);
        QLineEdit* key = w.entry(Settings::ECOS_KEY);
        QLineEdit* wage = w.entry(Settings::WAGE_HOST);
        QLineEdit* vendor = w.entry(Settings::VENDOR_URL);
        QVERIFY(law && ecos && key && wage && vendor);
        QCOMPARE(w.windowTitle(), u"설정"_s);
        QVERIFY(w.isModal());

        QCOMPARE(law->text(), LONG_LAW);
        QCOMPARE(law->toolTip(), LONG_LAW);
        QCOMPARE(law->cursorPosition(), 0);
        QVERIFY(ecos->text().isEmpty());
        QCOMPARE(ecos->placeholderText(), u"비워 두면 https://ecos.bok.or.kr"_s);
        // The key: masked, in no tip, shown only while "보기" is down.
        QCOMPARE(key->text(), u"OLDKEY1"_s);
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QVERIFY(key->toolTip().isEmpty());
        w.show_key_button()->click();
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
        w.show_key_button()->click();
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        wage->setText(u"www.kocoba.or.kr/노임"_s);
        QCOMPARE(wage->toolTip(), u"www.kocoba.or.kr/노임"_s);

        // The first refused field is named, and nothing at all is written.
        const QByteArray before = bytes_of(path());
        ecos->setText(u"ftp://ecos.example"_s);
        vendor->setText(u"https://me:secret@vendor.example"_s);
        {
            ask::TestScript script;
            script.answer(Kind::Warning, Answer::Ok, u"입력 오류"_s);
            QVERIFY(!w.save());
            QVERIFY(
                script.seen()[0].text.startsWith(u"한국은행 통계 API 주소가 올바르지 않습니다: ftp://ecos.example"_s));
        }
        ecos->setText(u" ecos.bok.or.kr "_s);
        {
            ask::TestScript script;
            script.answer(Kind::Warning, Answer::Ok, u"입력 오류"_s);
            QVERIFY(!w.save());
            QVERIFY(script.seen()[0].text.startsWith(u"홈페이지 주소에는"_s));
            QVERIFY(!script.seen()[0].text.contains(u"secret"_s));
        }
        QCOMPARE(bytes_of(path()), before);
        QCOMPARE(w.result(), int(QDialog::Rejected));

        // Saved: unknown keys kept, the emptied law field back to its default.
        vendor->setText(u"hangyeol.example"_s);
        law->clear();
        key->setText(u"NEWKEY2"_s);
        QVERIFY(w.save());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(
            QString::fromUtf8(bytes_of(path())),
            u"{\"ecos_key\":\"NEWKEY2\",\"hide_guide\":true,\"미래\":[1,{\"a\":2}],\"ecos_host\":\"ecos.bok.or.kr\","
            "\"wage_host\":\"www.kocoba.or.kr/노임\",\"vendor_url\":\"hangyeol.example\"}"_s);
        const Settings s;
        QCOMPARE(s.law_host(), u"https://www.law.go.kr"_s);
        QCOMPARE(s.manual_url(), u"https://hangyeol.example/guide.html#hangyeol"_s);
    }

    void failed_save_says_so_and_keeps_everything()
    {
        const QByteArray before = "{\"vendor_url\":\"old.example\"}";
        write(before);
        QVERIFY(QDir().mkpath(path() + u".tmp/막음"_s));
        SettingsWindow w(nullptr);
        w.entry(Settings::VENDOR_URL)->setText(u"new.example"_s);
        w.entry(Settings::ECOS_KEY)->setText(u"KEY77"_s);
        ask::TestScript script;
        script.answer(Kind::Error, Answer::Ok, SETTINGS_SAVE_FAILED);
        QVERIFY(!w.save());
        const QString text = script.seen()[0].text;
        QVERIFY2(text.contains(u"설정.json"_s) && text.contains(u"설정 파일은 저장 전 그대로"_s), qPrintable(text));
        QVERIFY(!text.contains(u"KEY77"_s));
        QCOMPARE(bytes_of(path()), before);
        QCOMPARE(w.entry(Settings::VENDOR_URL)->text(), u"new.example"_s);
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void menu_and_questions_open_it()
    {
        ui::Controller ctl(dir_->filePath(u"현장데이터.json"_s), QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        ModalDriver modal;
        modal.then(u"settings_window"_s, [](QDialog* d) {
            auto* w = qobject_cast<SettingsWindow*>(d);
            w->entry(Settings::VENDOR_URL)->setText(u"https://hangyeol.example"_s);
            w->save_button()->click();
        });
        ctl.settings_action()->trigger();
        QCOMPARE(Settings().vendor_url(), u"https://hangyeol.example"_s);

        // "사용설명서" without an address offers the window; "아니요" leaves it closed.
        Settings().save_texts({{QString::fromLatin1(Settings::VENDOR_URL), QString()}});
        ask::TestScript script;
        script.answer(Kind::YesNo, Answer::Yes, u"사용설명서"_s).answer(Kind::YesNo, Answer::No, u"사용설명서"_s);
        modal.then(u"settings_window"_s, [](QDialog* d) { d->reject(); });
        ctl.manual_action()->trigger();
        ctl.manual_action()->trigger();
        QCOMPARE(modal.shown(), 2);
        QCOMPARE(script.seen().size(), size_t(2));
    }
};

QTEST_MAIN(TestUiSettings)
#include "test_ui_settings.moc"
