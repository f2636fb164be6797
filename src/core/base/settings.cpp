#include "core/base/settings.h"

#include <QUrl>

#include "core/base/error.h"
#include "core/base/paths.h"

namespace core {

namespace {

struct Default
{
    const char* key;
    const char* value;
};

// clang-format off
constexpr Default TEXT_DEFAULTS[] = {
    {Settings::LAW_HOST,   "https://www.law.go.kr"},
    {Settings::ECOS_HOST,  "https://ecos.bok.or.kr"},
    {Settings::ECOS_KEY,   "sample"},
    {Settings::VENDOR_URL, ""},
    {Settings::WAGE_HOST,  ""},
    {Settings::TEST_CA_FILE, ""},
    // packaging/release.pub; its secret half never enters the repository.
    {Settings::UPDATE_KEY, "RWSyN6dNHQuKBSdzHeZ5hCf03X+rAa4em78stljy6+tDPUz1+n0kQnXO"},
};
// clang-format on

QString trim_slash(QString s)
{
    while (s.endsWith(QLatin1Char('/'))) {
        s.chop(1);
    }
    return s;
}

// Absolute addresses the program can request or open: the web's two schemes, with a host.
bool is_web_scheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

const std::vector<SettingField>& setting_fields()
{
    // The law page's address is the host with the page's path written after it, so that host
    // needs its scheme; the other users put a scheme in front of a bare host themselves.
    // clang-format off
    static const std::vector<SettingField> fields = {
        {Settings::LAW_HOST,   u"법령정보 사이트",   u"비워 두면 https://www.law.go.kr", false, ""},
        {Settings::ECOS_HOST,  u"한국은행 통계 API", u"비워 두면 https://ecos.bok.or.kr", false, "https"},
        {Settings::ECOS_KEY,   u"한국은행 인증키",   u"비워 두면 공개 시험용 키(sample)", true, ""},
        {Settings::WAGE_HOST,  u"시중노임 페이지",   u"비워 두면 쓰지 않음 (노무비는 직접 입력)", false, "http"},
        {Settings::VENDOR_URL, u"홈페이지",          u"비워 두면 쓰지 않음 (업데이트·사용설명서·공유 자료)", false, "https"},
    };
    // clang-format on
    return fields;
}

QString check_setting(const SettingField& field, const QString& value)
{
    const QString v = value.trimmed();
    const QString name = QString::fromUtf16(field.label);
    if (v.isEmpty()) {
        return {};
    }
    if (field.secret) {
        // The key is a piece of the request's path: anything but letters and digits would change
        // which address is asked.
        for (const QChar c : v) {
            if (c.unicode() > 127 || !c.isLetterOrNumber()) {
                return QStringLiteral("%1에는 영문자와 숫자만 쓸 수 있습니다.").arg(name);
            }
        }
        return {};
    }
    const QString bare_scheme = QString::fromLatin1(field.bare_scheme);
    const QString example = bare_scheme.isEmpty()
        ? QStringLiteral("http:// 또는 https://로 시작하는 주소를 넣어주세요 (예: https://www.example.com).")
        : QStringLiteral(
            "http:// 또는 https://로 시작하는 주소나 호스트 이름을 넣어주세요 (예: https://www.example.com, "
            "www.example.com).");
    const QString bad = QStringLiteral("%1 주소가 올바르지 않습니다: %2\n").arg(name, v) + example;
    bool has_space = false;
    for (const QChar c : v) {
        has_space = has_space || c.isSpace() || c.category() == QChar::Other_Control;
    }
    if (has_space) {
        return bad;
    }
    QString full = v;
    const qsizetype sep = v.indexOf(QStringLiteral("://"));
    if (sep >= 0) {
        if (!is_web_scheme(v.left(sep).toLower())) {
            return bad;
        }
    } else if (bare_scheme.isEmpty()) {
        return bad;
    } else {
        full = bare_scheme + QStringLiteral("://") + v;
    }
    const QUrl url(full, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !is_web_scheme(url.scheme().toLower())) {
        return bad;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        // A path is put after the address, so a query or fragment would swallow it; a name and
        // password in an address would be shown wherever the address is.
        return QStringLiteral("%1 주소에는 사용자 이름·비밀번호, ?나 # 뒤의 부분을 넣을 수 없습니다: %2")
            .arg(name, url.toString(QUrl::RemoveUserInfo));
    }
    return {};
}

QString hide_secret(QString text, const QString& secret)
{
    const QString s = secret.trimmed();
    if (s.isEmpty()) {
        return text;
    }
    text.replace(s, QStringLiteral("***"));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(s));
    if (encoded != s) {
        text.replace(encoded, QStringLiteral("***"));
    }
    return text;
}

namespace {

// The shipped value of a text key; empty for keys without one.
QString default_of(const char* key)
{
    for (const Default& d : TEXT_DEFAULTS) {
        if (qstrcmp(d.key, key) == 0) {
            return QString::fromUtf8(d.value);
        }
    }
    return {};
}

// A file that holds the statistics key is the user's secret: no other account may read it.
json_io::Access access_for(const json_io::Json& doc)
{
    return doc.contains(Settings::ECOS_KEY) ? json_io::Access::OwnerOnly : json_io::Access::Default;
}

} // namespace

QString Settings::not_configured_text(const QString& what)
{
    return QStringLiteral("%1 주소가 설정되어 있지 않습니다. %2에서 주소를 넣어주세요.")
        .arg(what, QString::fromUtf16(SETTINGS_PLACE));
}

Settings::Settings(QString path)
    : path_(path.isEmpty() ? paths::user_file(QStringLiteral("설정.json")) : std::move(path))
{
}

json_io::Json Settings::read() const
{
    return json_io::read_object_or_empty(path_);
}

void Settings::save_setting(const QString& key, const json_io::Json& value) const
{
    json_io::Json doc = read();
    doc[key.toStdString()] = value;
    try {
        json_io::write_atomic(path_, json_io::dump(doc, -1), access_for(doc));
    } catch (const std::exception&) {
        // A settings file that cannot be written only means the choice is not remembered.
    }
}

bool Settings::flag(const char* key) const
{
    return json_io::boolean(read(), key, false);
}

QString Settings::text(const char* key) const
{
    // A blank value is what an emptied field leaves in a file written by hand: the default.
    const QString stored = stored_text(key);
    return stored.isEmpty() ? default_of(key) : stored;
}

QString Settings::stored_text(const char* key) const
{
    return json_io::str(read(), key).trimmed();
}

void Settings::save_texts(const std::vector<std::pair<QString, QString>>& values) const
{
    json_io::Json doc = read();
    for (const auto& [key, value] : values) {
        const std::string k = key.toStdString();
        if (value.trimmed().isEmpty()) {
            doc.erase(k);
        } else {
            doc[k] = value.trimmed().toStdString();
        }
    }
    json_io::write_atomic(path_, json_io::dump(doc, -1), access_for(doc));
}

bool Settings::hide_guide() const
{
    return flag(HIDE_GUIDE);
}

bool Settings::progress_popup_off() const
{
    return flag(PROGRESS_POPUP_OFF);
}

QString Settings::law_host() const
{
    return trim_slash(text(LAW_HOST));
}

QString Settings::ecos_host() const
{
    return trim_slash(text(ECOS_HOST));
}

QString Settings::ecos_key() const
{
    return text(ECOS_KEY);
}

QString Settings::vendor_url() const
{
    return trim_slash(text(VENDOR_URL));
}

QString Settings::wage_host() const
{
    return trim_slash(text(WAGE_HOST));
}

QString Settings::update_pubkey() const
{
    return text(UPDATE_KEY);
}

QString Settings::test_ca_file() const
{
    return text(TEST_CA_FILE);
}

QString Settings::law_url() const
{
    return law_host() + QStringLiteral("/행정규칙/건설공사사업관리방식검토기준및업무수행지침");
}

QString Settings::manual_url() const
{
    const QString vendor = vendor_url();
    if (vendor.isEmpty()) {
        return {};
    }
    // A bare host is reached over HTTPS, as the update check reaches it.
    const QString root = vendor.contains(QStringLiteral("://")) ? vendor : QStringLiteral("https://") + vendor;
    return root + QStringLiteral("/guide.html#hangyeol");
}

} // namespace core
