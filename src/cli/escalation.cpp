// hangyeol-cli escalation commands: the index adjustment rate K from the public indices, and the
// eligibility verdict of one proposed adjustment base date.

#include <optional>

#include <QDate>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include "cli/cli.h"
#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/base/settings.h"
#include "core/calendar/dates.h"
#include "core/escalation/es.h"
#include "core/escalation/es_doc.h"
#include "core/escalation/es_index.h"
#include "core/escalation/es_inputs.h"

namespace cli {

namespace {

using core::json_io::Json;
using core::json_io::utf8;

// A date option that must be given; throws the parser's text or a missing-option text.
QDate required_date(const Options& o, const QString& name)
{
    const std::optional<QDate> d = core::dates::parse_date(o.values.value(name));
    if (!d) {
        throw core::Error(core::Error::Kind::Input, name + QStringLiteral(" 날짜를 넣어주세요."));
    }
    return *d;
}

// "A=0.4,INS=0.05" into group key -> number, keys checked against `allowed`.
core::es_index::Values pairs(const QString& text, const QStringList& allowed, const QString& option)
{
    core::es_index::Values out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).trimmed().toUpper();
        if (eq <= 0 || !allowed.contains(key)) {
            throw core::Error(core::Error::Kind::Input,
                              option + QStringLiteral("의 비목군을 알 수 없습니다: ") + part.trimmed()
                                  + QStringLiteral(" (") + allowed.join(QLatin1Char(',')) + QLatin1Char(')'));
        }
        const std::optional<double> v = core::es::parse_entry(part.mid(eq + 1), key);
        if (!v) {
            throw core::Error(core::Error::Kind::Input, option + QStringLiteral("에 값이 없습니다: ") + part.trimmed());
        }
        out.insert(key, *v);
    }
    return out;
}

QStringList group_keys()
{
    QStringList keys;
    for (const core::es_index::Group& g : core::es_index::GROUPS()) {
        keys << g.key;
    }
    return keys;
}

// Group keys in summation order, Z last.
QStringList result_keys()
{
    return group_keys() << QStringLiteral("Z");
}

Json k_json(const core::es_index::KResult& k)
{
    Json j = Json::object();
    j["k"] = k.k;
    j["sum"] = k.sum;
    Json weights = Json::object();
    Json ratios = Json::object();
    for (const QString& key : result_keys()) {
        weights[utf8(key)] = k.weights.value(key);
        ratios[utf8(key)] = k.ratios.value(key);
    }
    j["weights"] = weights;
    j["ratios"] = ratios;
    Json used = Json::array();
    for (const core::es_index::UsedIndex& u : k.used) {
        used.push_back(Json::array({utf8(u.label), utf8(u.base), utf8(u.comp)}));
    }
    j["used"] = used;
    Json warns = Json::array();
    for (const QString& w : k.warns) {
        warns.push_back(utf8(w));
    }
    j["warns"] = warns;
    return j;
}

QString k_lines(const core::es_index::KResult& k)
{
    QString s = QStringLiteral("지수조정률(K) = ") + core::es::signed_rate(k.k) + QStringLiteral("%\n");
    s += QStringLiteral("합계 ") + QString::number(k.sum, 'f', 6) + QLatin1Char('\n');
    for (const core::es_index::UsedIndex& u : k.used) {
        s += QStringLiteral("지수 ") + u.label + QStringLiteral(": ") + u.base
            + (u.comp.isEmpty() ? QString() : QStringLiteral(" → ") + u.comp) + QLatin1Char('\n');
    }
    for (const QString& key : result_keys()) {
        const QString name = key == QLatin1String("Z") ? QStringLiteral("기타 (Z)") : core::es_index::group_name(key);
        s += QStringLiteral("%1\t%2\t계수 %3\t변동률 %4\n")
                 .arg(key, name, QString::number(k.weights.value(key), 'f', 4),
                      QString::number(k.ratios.value(key), 'f', 4));
    }
    for (const QString& w : k.warns) {
        s += QStringLiteral("⚠ ") + w + QLatin1Char('\n');
    }
    return s;
}

int cmd_es_k(const QStringList& args)
{
    Options o;
    const QString bad = parse_options(
        args,
        {QStringLiteral("--base"), QStringLiteral("--compare"), QStringLiteral("--coef"), QStringLiteral("--manual")},
        {QStringLiteral("--json")}, o);
    if (!bad.isEmpty()) {
        return usage(bad);
    }
    QDate base;
    QDate compare;
    core::es_index::Values coef;
    core::es_index::Values manual;
    try {
        base = required_date(o, QStringLiteral("--base"));
        compare = required_date(o, QStringLiteral("--compare"));
        if (!o.values.contains(QStringLiteral("--coef"))) {
            throw core::Error(core::Error::Kind::Input, QStringLiteral("--coef 비목군 계수를 넣어주세요."));
        }
        coef = pairs(o.values.value(QStringLiteral("--coef")), group_keys(), QStringLiteral("--coef"));
        manual = pairs(o.values.value(QStringLiteral("--manual")), core::es_index::MANUAL_OK(),
                       QStringLiteral("--manual"));
    } catch (const core::Error& e) {
        return usage(e.text());
    }

    const core::Settings settings;
    core::es_index::Hosts hosts;
    hosts.ecos = settings.ecos_host();
    hosts.wage = settings.wage_host();
    try {
        const core::es_index::KResult k = core::es_index::auto_k(coef, base, compare, manual, settings.ecos_key(),
                                                                 core::es_index::default_fetch(), hosts);
        if (o.flags.contains(QStringLiteral("--json"))) {
            out(QString::fromUtf8(core::json_io::dump(k_json(k), -1)) + QLatin1Char('\n'));
        } else {
            out(k_lines(k));
        }
    } catch (const core::Error& e) {
        err(e.text() + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
    return 0;
}

int cmd_es_check(const QStringList& args)
{
    Options o;
    const QString bad = parse_options(args,
                                      {QStringLiteral("--kind"), QStringLiteral("--contract"), QStringLiteral("--prev"),
                                       QStringLiteral("--target"), QStringLiteral("--k")},
                                      {}, o);
    if (!bad.isEmpty()) {
        return usage(bad);
    }
    const QString kind = o.values.value(QStringLiteral("--kind"), QStringLiteral("국가"));
    bool known = false;
    for (const core::es::Law& l : core::es::LAWS()) {
        known = known || l.key == kind;
    }
    if (!known) {
        return usage(QStringLiteral("--kind는 국가 또는 지방입니다: ") + kind);
    }
    QDate contract;
    QDate target;
    std::optional<QDate> prev;
    std::optional<double> rate;
    try {
        contract = required_date(o, QStringLiteral("--contract"));
        target = required_date(o, QStringLiteral("--target"));
        prev = core::dates::parse_date(o.values.value(QStringLiteral("--prev")));
        if (prev && *prev < contract) {
            throw core::Error(core::Error::Kind::Input, core::es::PREV_BEFORE);
        }
        rate = core::es::parse_entry(QString(o.values.value(QStringLiteral("--k"))).remove(QLatin1Char('%')),
                                     QStringLiteral("--k"));
    } catch (const core::Error& e) {
        return usage(e.text());
    }
    const core::es::EsVerdict v = core::es::check(kind, contract, target, prev, rate);
    QString s = QStringLiteral("판정: ") + v.result + QLatin1Char('\n') + v.title + QLatin1Char('\n');
    for (const core::es::EsLine& l : v.lines) {
        s += QLatin1Char(' ') + l.mark + QStringLiteral("  ") + l.text + QLatin1Char('\n');
    }
    for (const QString& n : v.notes) {
        s += QStringLiteral("• ") + n + QLatin1Char('\n');
    }
    s += QStringLiteral("근거: ") + v.article + QStringLiteral("·") + v.rule
        + QStringLiteral(", 공사계약일반조건 제22조\n");
    out(s);
    return 0;
}

// es-report: one report read through the real OCR component, without the cache.

QString date_text(const std::optional<QDate>& d)
{
    return d ? d->toString(Qt::ISODate) : QStringLiteral("없음");
}

// Shortest decimal text of a coefficient or total: 0.4012, 1.
QString number(double v)
{
    return QString::number(v, 'g', 12);
}

QString lines(const core::es_doc::EsReport& r)
{
    QStringList out;
    out << QStringLiteral("파일: ") + r.file;
    out << QStringLiteral("공사명: ") + (r.name.isEmpty() ? QStringLiteral("없음") : r.name);
    out << QStringLiteral("회차: ") + (r.round ? QString::number(*r.round) : QStringLiteral("없음"));
    out << QStringLiteral("계약일: ") + date_text(r.contract);
    out << QStringLiteral("입찰일: ") + date_text(r.bid);
    out << QStringLiteral("지수조정률(K): ") + (r.k ? number(*r.k) + QLatin1Char('%') : QStringLiteral("없음"));
    if (r.page) {
        out << QStringLiteral("산출표: %1쪽, 계수 합계 %2 (%3)")
                   .arg(*r.page)
                   .arg(QString::number(r.total.value_or(0), 'f', 4),
                        r.verified.value_or(false) ? QStringLiteral("검증됨") : QStringLiteral("검증 안 됨"));
        QStringList coef;
        for (const auto& [key, value] : r.coef) {
            coef << key + QLatin1Char(' ') + number(value);
        }
        out << QStringLiteral("계수: ") + coef.join(QStringLiteral(", "));
    } else {
        out << QStringLiteral("산출표: 없음");
    }
    out << QStringLiteral("기준시점: ") + date_text(r.base);
    out << QStringLiteral("조정기준일: ") + date_text(r.adjust);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int cmd_es_report(const QStringList& args)
{
    QString pdf;
    bool json = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a.startsWith(QLatin1String("--")) || !pdf.isEmpty()) {
            return usage(QStringLiteral("알 수 없는 인수: ") + a);
        } else {
            pdf = a;
        }
    }
    if (pdf.isEmpty()) {
        return usage(QStringLiteral("PDF 파일을 주세요"));
    }
    if (!QFileInfo(pdf).isFile()) {
        err(QStringLiteral("파일이 없습니다: ") + pdf + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
    try {
        const core::es_doc::EsReport r = core::es_doc::read_report(pdf);
        if (json) {
            out(QString::fromUtf8(core::json_io::dump(core::es_doc::to_json(r, true), -1)) + QLatin1Char('\n'));
        } else {
            out(lines(r));
        }
    } catch (const core::Error& e) {
        err(e.text() + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
    return 0;
}

} // namespace

std::vector<Command> escalation_commands()
{
    return {
        {"es-k",
         "  hangyeol-cli es-k --base YYYY-MM-DD --compare YYYY-MM-DD --coef A=0.4,INS=0.05,...,I=0.02\n"
         "                    [--manual A=1.0357,G=1.05,...] [--json]\n"
         "      지수조정률 K (도움말 › 설정…의 한국은행 통계 API·인증키와 시중노임 페이지에서 지수를 받음;\n"
         "      --json: k, sum, weights, ratios, used, warns를 담은 JSON 한 줄;\n"
         "      --manual A=: 노무비 변동률을 직접 넣으면 시중노임 페이지를 받지 않음)\n",
         cmd_es_k},
        {"es-check",
         "  hangyeol-cli es-check --kind 국가|지방 --contract YYYY-MM-DD [--prev YYYY-MM-DD]\n"
         "                        --target YYYY-MM-DD [--k PERCENT]\n"
         "      물가변동 조정 요건 판정 (90일 경과, 지수조정률 ±3%)\n",
         cmd_es_check},
        {"es-report",
         "  hangyeol-cli es-report PDF [--json]\n"
         "      시공사 물가변동 조정보고서를 글자 인식으로 읽은 결과 (저장해 둔 읽기는 쓰지 않음;\n"
         "      --json: 한 줄 JSON, 날짜는 YYYY-MM-DD, 없는 값은 null)\n",
         cmd_es_report},
    };
}

} // namespace cli
