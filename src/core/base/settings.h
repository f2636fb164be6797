// The small per-user settings file 설정.json: one JSON object on one line. Missing or
// unreadable means defaults; a failed write is ignored (the setting is simply not kept).
#pragma once

#include "core/base/json_io.h"

#include <optional>
#include <utility>
#include <vector>

#include <QString>

namespace core {

// The place in the program where the addresses and the key are set, as messages name it.
inline constexpr const char16_t* SETTINGS_PLACE = u"도움말 › 설정…";

// One value the settings window edits: its key, its Korean name for labels and messages, what an
// empty field means, and which forms its users can reach.
struct SettingField
{
    const char* key;
    const char16_t* label; // "법령정보 사이트"
    const char16_t* when_empty; // shown in the empty field: the default, or "설정 안 함"
    bool secret = false; // a key, not an address: masked, never shown in a message or a tip
    // An address given without "http://" or "https://" is reached over this scheme; empty when
    // its user puts the text in front of a path as it stands and so needs the scheme written.
    const char* bare_scheme = "";
};

// The fields of the settings window, in the window's order.
const std::vector<SettingField>& setting_fields();

// Why `value` (trimmed) cannot be saved for `field`, naming the field; empty when it can. An
// empty value always can: it means the default, or not configured.
QString check_setting(const SettingField& field, const QString& value);

// `text` with every occurrence of `secret` (as typed and percent-encoded) replaced by "***", for
// error texts that may carry a request address holding it.
QString hide_secret(QString text, const QString& secret);

class Settings
{
public:
    // clang-format off
    // Keys with their defaults. The web addresses are the program's choice of hosts.
    static constexpr const char* HIDE_GUIDE       = "hide_guide";         // bool, false
    static constexpr const char* PROGRESS_POPUP_OFF = "공정률_팝업끔";      // bool, false
    static constexpr const char* LAW_HOST         = "law_host";           // https://www.law.go.kr
    static constexpr const char* ECOS_HOST        = "ecos_host";          // https://ecos.bok.or.kr
    static constexpr const char* ECOS_KEY         = "ecos_key";           // sample
    static constexpr const char* VENDOR_URL       = "vendor_url";         // empty: not configured
    static constexpr const char* WAGE_HOST        = "wage_host";          // empty: not configured
    // The vendor's minisign public key that update archives must be signed with.
    static constexpr const char* UPDATE_KEY       = "update_pubkey";      // the shipped release key
    // For tests only: a PEM file whose certificates HTTPS trusts besides the system's roots.
    static constexpr const char* TEST_CA_FILE     = "test_ca_file";       // empty: system roots only
    // clang-format on

    // Text shown wherever a feature needs an address that has no value yet.
    static QString not_configured_text(const QString& what);

    // Reads the file at `path` (default 설정.json in USER_DIR).
    explicit Settings(QString path = {});

    // The whole object as read now (re-read at every call, as the file is small).
    json_io::Json read() const;
    // Sets one key and writes the whole object back; never throws.
    void save_setting(const QString& key, const json_io::Json& value) const;
    // Sets several text keys in one write of the whole object (an empty value removes its key, so
    // the default applies again); every other key of the file is kept. The file is replaced
    // atomically, readable by its owner alone while it holds the statistics key. Throws
    // Error(Io) with the system's reason; the file then stays as it was.
    void save_texts(const std::vector<std::pair<QString, QString>>& values) const;
    // The text stored under `key` as the file holds it (trimmed), empty when absent or not text.
    QString stored_text(const char* key) const;

    bool flag(const char* key) const;
    QString text(const char* key) const;

    bool hide_guide() const;
    bool progress_popup_off() const;
    QString law_host() const;
    QString ecos_host() const;
    QString ecos_key() const;
    QString vendor_url() const;
    QString wage_host() const;
    QString test_ca_file() const;
    QString update_pubkey() const;

    // The guideline's page on the law information site.
    QString law_url() const;
    // The manual page, or empty when the vendor's address is not configured.
    QString manual_url() const;

    const QString& path() const
    {
        return path_;
    }

private:
    QString path_;
};

} // namespace core
