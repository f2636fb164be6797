#include "core/platform/update_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/settings.h"
#include "core/base/zip.h"
#include "core/platform/minisign.h"

namespace core::update {

namespace {

// A minisign signature is four short lines; anything much longer is not one.
constexpr qint64 MAX_SIGNATURE_BYTES = 4096;
// Zip entries made on Unix carry the file mode in the upper half of their external attributes.
constexpr int UNIX_MADE = 3;
constexpr quint32 S_TYPE = 0170000;
constexpr quint32 S_REGULAR = 0100000;

QString in_base(const QString& base_dir, const char* name)
{
    return base_dir + QLatin1Char('/') + QString::fromUtf8(name);
}

QString archive_url(const QString& vendor_url)
{
    return http::url_on(vendor_url, QStringLiteral("https"), QString::fromUtf8(ARCHIVE_PATH));
}

// The length rule and the floor, judged on the complete body before it becomes the file.
QString judge_body(const http::Response& r)
{
    if (r.content_length && r.content_encoding.isEmpty() && r.received != *r.content_length) {
        return interrupted_text(r.received, *r.content_length);
    }
    if (r.received < MIN_ARCHIVE_BYTES) {
        return too_small_text(r.received);
    }
    return {};
}

// Empty when the archive is the vendor's and newer than the running version; else the reason.
QString check_origin(const DownloadPlan& plan, const QString& archive)
{
    http::Options opt;
    opt.timeout_ms = DOWNLOAD_TIMEOUT_MS;
    const http::Response sig = http::get(archive_url(plan.vendor_url) + QLatin1String(SIGNATURE_SUFFIX), opt);
    if (!sig.ok() || sig.body.isEmpty()) {
        return no_signature_text();
    }
    if (sig.body.size() > MAX_SIGNATURE_BYTES) {
        return signature_format_text();
    }
    const minisign::Verdict v = minisign::verify_file(archive, sig.body, plan.public_key);
    switch (v.check) {
    case minisign::Check::Ok:
        break;
    case minisign::Check::ForeignKey:
        return foreign_key_text();
    case minisign::Check::BadSignature:
    case minisign::Check::BadComment:
        return bad_signature_text();
    case minisign::Check::Format:
        return signature_format_text();
    case minisign::Check::Unreadable:
        return QStringLiteral("받은 파일을 읽지 못했습니다");
    }
    // The version is part of what was signed: an older archive, however genuine, is refused, so
    // a server cannot take the program back to a release with a known fault.
    static const QRegularExpression SIGNED(QStringLiteral("^hangyeol (\\S+)$"));
    const QRegularExpressionMatch m = SIGNED.match(v.trusted_comment);
    const QString version = m.hasMatch() ? m.captured(1) : v.trusted_comment;
    if (!m.hasMatch() || !is_newer(version, plan.current)) {
        return not_newer_text(version, plan.current);
    }
    return {};
}

// Unpacking keeps every entry inside the folder (zip::unpack); the executable bits recorded by
// a Unix packer are put back, as the program and its helpers must stay runnable. Nothing else of
// the recorded mode is taken over.
void unpack_program(const QString& archive, const QString& folder)
{
    zip::unpack(archive, folder);
    zip::Reader reader(archive);
    for (const zip::Entry& e : reader.entries()) {
        const quint32 mode = e.external_attr >> 16;
        if ((e.version_made_by >> 8) != UNIX_MADE || e.is_dir() || (mode & S_TYPE) != S_REGULAR || (mode & 0111) == 0) {
            continue;
        }
        const QStringList parts = zip::safe_components(e.name);
        if (parts.isEmpty()) {
            continue;
        }
        const QString path = folder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        QFileDevice::Permissions p = QFile::permissions(path);
        if (mode & 0100) {
            p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
        }
        if (mode & 0010) {
            p |= QFileDevice::ExeGroup;
        }
        if (mode & 0001) {
            p |= QFileDevice::ExeOther;
        }
        QFile::setPermissions(path, p);
    }
}

} // namespace

CheckResult fetch_versions(const QString& vendor_url, const QString& current)
{
    if (vendor_url.trimmed().isEmpty()) {
        CheckResult r;
        r.failure_kind = QStringLiteral("설정 없음");
        r.failure_text = core::Settings::not_configured_text(QStringLiteral("홈페이지"));
        return r;
    }
    http::Options opt;
    opt.timeout_ms = CHECK_TIMEOUT_MS;
    opt.deadline_ms = CHECK_TIMEOUT_MS;
    const http::Response resp
        = http::get(http::url_on(vendor_url, QStringLiteral("https"), QLatin1String(VERSIONS_PATH)), opt);
    if (!resp.ok()) {
        CheckResult r;
        r.failure_kind = resp.kind_name();
        r.failure_text = resp.error;
        return r;
    }
    return read_versions(resp.body, current);
}

Outcome download_update(const DownloadPlan& plan)
{
    const QString archive = in_base(plan.base_dir, NEW_ZIP);
    const QString extracted = in_base(plan.base_dir, EXTRACTED);

    http::DownloadOptions opt;
    opt.timeout_ms = DOWNLOAD_TIMEOUT_MS;
    opt.chunk_size = DOWNLOAD_CHUNK;
    opt.progress = plan.progress;
    opt.accept = judge_body;
    const http::Response r = http::download(archive_url(plan.vendor_url), archive, opt);
    if (!r.ok()) {
        remove_download_files(plan.base_dir);
        // A connection that closes before the announced length is the interrupted download.
        if (r.failure != http::Failure::Rejected && r.content_length && r.content_encoding.isEmpty() && r.received > 0
            && r.received != *r.content_length) {
            return {Outcome::Kind::Failed, interrupted_text(r.received, *r.content_length)};
        }
        return {Outcome::Kind::Failed, r.error};
    }

    const QString refused = check_origin(plan, archive);
    if (!refused.isEmpty()) {
        remove_download_files(plan.base_dir);
        return {Outcome::Kind::Refused, refused};
    }

    QDir(extracted).removeRecursively();
    try {
        unpack_program(archive, extracted);
    } catch (const Error& e) {
        remove_download_files(plan.base_dir);
        return {Outcome::Kind::Failed, e.text()};
    }
    QFile::remove(archive);
    return {Outcome::Kind::Ok, {}};
}

void remove_download_files(const QString& base_dir)
{
    QFile::remove(in_base(base_dir, NEW_ZIP));
    QDir(in_base(base_dir, EXTRACTED)).removeRecursively();
}

bool prepare_script(ScriptForm form, const QString& exe_path, qint64 pid, ScriptArgs* args)
{
    const QFileInfo exe(exe_path);
    const QString base = exe.absolutePath();
    const QString extracted = in_base(base, EXTRACTED);
    const bool windows = form == ScriptForm::Batch;
    ScriptArgs a;
    a.script = base + QLatin1Char('/') + script_name(form);
    a.old_exe = exe.absoluteFilePath();
    a.new_exe = extracted + QLatin1Char('/') + exe.fileName();
    a.old_internal = in_base(base, RESOURCES);
    a.new_internal = extracted + QLatin1Char('/') + QLatin1String(RESOURCES);
    a.extract = extracted;
    a.wait_pid = windows ? 0 : pid;

    QSaveFile f(a.script);
    ScriptOptions opt;
    opt.form = form;
    opt.marker = marker_files(windows).first();
    if (!f.open(QIODevice::WriteOnly) || f.write(replacement_script(opt)) < 0 || !f.commit()) {
        return false;
    }
    *args = a;
    return true;
}

} // namespace core::update
