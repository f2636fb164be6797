// hangyeol-cli planning commands: the holidays of a year, one deadline and how it was counted,
// and the to-do list of every stored site.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "cli/cli.h"
#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/base/paths.h"
#include "core/calendar/dates.h"
#include "core/calendar/holidays.h"
#include "core/catalog/catalog.h"
#include "core/duties/explain.h"
#include "core/duties/holiday_review.h"
#include "core/duties/ics.h"
#include "core/duties/planner.h"
#include "core/site/store.h"

namespace cli {

namespace {

// ---- holidays ------------------------------------------------------------------------------

int cmd_holidays(const QStringList& args)
{
    if (args.size() != 1) {
        return usage();
    }
    bool ok = false;
    const int year = args[0].toInt(&ok);
    if (!ok || year < 1 || year > 9999) {
        return usage(QStringLiteral("연도를 알 수 없습니다: ") + args[0]);
    }
    const std::shared_ptr<const core::holidays::Calendar> cal = core::holidays::installed();
    if (cal->lunar_missing(year)) {
        err(QStringLiteral("참고: %1년은 음력 표의 범위 밖이라 설날·부처님 오신 날·추석이 빠져 있습니다.\n").arg(year));
    } else if (cal->lunar_is_computed(year)) {
        err(QStringLiteral("참고: %1년의 음력 명절 날짜는 천문 계산값입니다 (한국천문연구원 자료 아님).\n").arg(year));
    }
    QString text;
    for (const core::holidays::Holiday& h : cal->year(year).holidays) {
        text += h.date.toString(Qt::ISODate) + QLatin1Char('\t') + h.name + QLatin1Char('\n');
    }
    out(text);
    return 0;
}

// ---- due -----------------------------------------------------------------------------------

struct DueInput
{
    core::RuleParts rule;
    QDate base;
};

// Reads "RULE" and "BASE"; throws Error(Input) with the Korean reason.
DueInput read_due_input(const QString& rule_text, const QString& base_text)
{
    const std::optional<core::RuleParts> rule = core::parse_offset_rule(rule_text);
    if (!rule) {
        throw core::Error(core::Error::Kind::Input,
                          QStringLiteral("규칙을 해석할 수 없습니다: %1 (예: ev+7, svcend+30, end-3m)").arg(rule_text));
    }
    const std::optional<QDate> base = core::dates::parse_date(base_text);
    if (!base) {
        throw core::Error(core::Error::Kind::Input, QStringLiteral("기준일이 비어 있습니다."));
    }
    return DueInput{*rule, *base};
}

const QString DUE_OUTSIDE
    = QStringLiteral("기한이 달력 밖(0001-01-01 ~ 9999-12-31)으로 나가 계산할 수 없습니다: %1 %2");

// The deadline of a rule from a base; throws Error(Input) when it leaves the calendar, since no
// date could be printed for it.
QDate due_of(const DueInput& in, const QString& rule_text, const QString& base_text)
{
    const QDate due = core::planner::compute_due(in.rule, in.base);
    if (!core::dates::in_calendar(due)) {
        throw core::Error(core::Error::Kind::Input, DUE_OUTSIDE.arg(rule_text, base_text));
    }
    return due;
}

// How the deadline was counted, in one line: the raw end of the period, then each day stepped
// over with its reason; for a business-day count, the days left out of it.
QString explain_due(const DueInput& in)
{
    using core::dates::fmt;
    const core::explain::Counting c = core::explain::count_offset(in.rule, in.base);
    const bool back = in.rule.sign == QLatin1Char('-');
    const QString n = QString::number(in.rule.count);
    const auto day_list = [&c]() -> QString {
        QStringList days;
        for (const core::explain::SkippedDay& s : c.skipped) {
            days << s.date.toString(Qt::ISODate) + QLatin1Char(' ') + s.reason;
        }
        return days.join(QStringLiteral(", "));
    };
    if (c.business) {
        const QString line = QStringLiteral("영업일 %1일째 %2 (%3부터 토요일·일요일·공휴일을 빼고 %1일 %4)")
                                 .arg(n, fmt(c.due), in.base.toString(Qt::ISODate),
                                      back ? QStringLiteral("전") : QStringLiteral("후"));
        if (c.skipped.empty()) {
            return line + QStringLiteral("; 뺀 날 없음");
        }
        return line + QStringLiteral("; 뺀 날 ") + day_list();
    }
    const QString unit = in.rule.months ? QStringLiteral("개월") : QStringLiteral("일");
    const QString line = QStringLiteral("기간 끝 %1 (%2부터 %3%4 %5)")
                             .arg(fmt(c.plain_end), in.base.toString(Qt::ISODate), n, unit,
                                  back ? QStringLiteral("전") : QStringLiteral("후"));
    if (c.same_day) {
        // Due on the base date itself: even a weekend or holiday base is not moved.
        return line + QStringLiteral("; 당일 기한이라 옮기지 않음");
    }
    if (c.skipped.empty()) {
        return line + QStringLiteral("; 영업일이라 그대로");
    }
    return line + QStringLiteral("; ") + day_list()
        + (back ? QStringLiteral(" → 앞 영업일 ") : QStringLiteral(" → 다음 영업일 ")) + fmt(c.due);
}

int cmd_due_bulk()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        err(QStringLiteral("표준 입력을 읽을 수 없습니다.\n"));
        return EXIT_FAILED;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    QString text;
    int failed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines[i].simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty()) {
            continue; // blank lines give no output line
        }
        try {
            if (parts.size() != 2) {
                throw core::Error(core::Error::Kind::Input, QStringLiteral("\"규칙 기준일\" 두 칸이어야 합니다."));
            }
            const DueInput d = read_due_input(parts[0], parts[1]);
            text += due_of(d, parts[0], parts[1]).toString(Qt::ISODate) + QLatin1Char('\n');
        } catch (const core::Error& e) {
            // Keep one output line per input line, so the answers still line up with the questions.
            text += QLatin1Char('\n');
            err(QStringLiteral("%1행: %2\n").arg(QString::number(i + 1), e.text()));
            ++failed;
        }
    }
    out(text);
    return failed > 0 ? EXIT_FAILED : 0;
}

int cmd_due(const QStringList& args)
{
    if (args.size() == 1 && args[0] == QLatin1String("-")) {
        return cmd_due_bulk();
    }
    if (args.size() != 2) {
        return usage();
    }
    DueInput in;
    try {
        in = read_due_input(args[0], args[1]);
    } catch (const core::Error& e) {
        return usage(e.text());
    }
    try {
        const QDate due = due_of(in, args[0], args[1]);
        out(due.toString(Qt::ISODate) + QLatin1Char('\n') + explain_due(in) + QLatin1Char('\n'));
        return 0;
    } catch (const core::Error& e) {
        // The command line was understood; the deadline itself cannot be counted.
        err(e.text() + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
}

// ---- today ---------------------------------------------------------------------------------

// Reads the site data file the way the program does (core::read_document), without the Store:
// the Store would keep an unreadable file as ".broken" and could write, and this command only
// looks.
std::vector<core::Site> read_sites(const QString& path, bool must_exist)
{
    if (!QFileInfo::exists(path)) {
        if (must_exist) {
            throw core::Error(core::Error::Kind::Io, QStringLiteral("파일이 없습니다: %1").arg(path));
        }
        return {};
    }
    return core::read_document(path).sites;
}

struct SiteOptions
{
    QDate date = QDate::currentDate();
    std::optional<QString> site;
    std::optional<QString> data;
    std::optional<QString> extra; // holidays-diff: the extra-holiday file to compare with
    bool tsv = false;
    bool explain = false;
};

// Reads the options of the commands over the stored sites. `flags` are the switches without a
// value and `valued` the options with one that this command takes. Returns 0 when every argument
// was understood, otherwise the exit code after the usage answer.
int read_site_options(const QStringList& args, const QStringList& flags, const QStringList& valued, SiteOptions& opt)
{
    Options o;
    if (const QString bad = parse_options(args, valued, flags, o); !bad.isEmpty()) {
        return usage(bad);
    }
    opt.tsv = o.flags.contains(QStringLiteral("--tsv"));
    opt.explain = o.flags.contains(QStringLiteral("--explain"));
    for (auto it = o.values.cbegin(); it != o.values.cend(); ++it) {
        const QString& name = it.key();
        const QString& value = it.value();
        if (name == QLatin1String("--date")) {
            try {
                const std::optional<QDate> d = core::dates::parse_date(value);
                if (!d) {
                    return usage(QStringLiteral("--date 값이 비어 있습니다."));
                }
                opt.date = *d;
            } catch (const core::Error& e) {
                return usage(e.text());
            }
        } else if (name == QLatin1String("--site")) {
            opt.site = value;
        } else if (value.isEmpty()) {
            return usage(name + QStringLiteral(" 값이 비어 있습니다."));
        } else {
            (name == QLatin1String("--data") ? opt.data : opt.extra) = value;
        }
    }
    return 0;
}

// Reads the sites (the program's data file, or --data) and the shipped catalogue, and keeps the
// sites that --site names: by id when `by_id` and one has it, else by name. Returns 0, or
// EXIT_FAILED after the reason on standard error.
int load_sites(const SiteOptions& opt, bool by_id, std::vector<core::Site>& sites, core::Catalog& catalog)
{
    try {
        const QString path = opt.data ? *opt.data : core::paths::user_file(QStringLiteral("현장데이터.json"));
        sites = read_sites(path, opt.data.has_value());
        catalog = core::load_catalog(core::paths::data_file(QStringLiteral("업무목록.csv")));
    } catch (const core::Error& e) {
        err(e.text() + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
    if (opt.site) {
        const bool id_known
            = by_id && std::any_of(sites.begin(), sites.end(), [&](const core::Site& s) { return s.id == *opt.site; });
        std::erase_if(sites, [&](const core::Site& s) { return (id_known ? s.id : s.name) != *opt.site; });
        if (sites.empty()) {
            err(QStringLiteral("현장을 찾을 수 없습니다: %1\n").arg(*opt.site));
            return EXIT_FAILED;
        }
    }
    return 0;
}

// One line per item: site, key, deadline, section, D-day, title (and the explanation).
QString today_tsv(const core::Site& site, const std::vector<core::planner::Item>& items, const SiteOptions& opt)
{
    QString text;
    for (const core::planner::Item& it : items) {
        const QStringList fields = {
            one_line(site.name),
            one_line(it.key),
            it.due_known() ? it.due.toString(Qt::ISODate) : QString::fromUtf16(core::planner::NO_DUE),
            QString::fromLatin1(core::planner::section_of(it, opt.date)),
            core::planner::dday(it, opt.date),
            one_line(it.title()),
        };
        text += fields.join(QLatin1Char('\t'));
        if (opt.explain) {
            text += QLatin1Char('\t') + one_line(core::explain::explain(it, site).join(QStringLiteral(" | ")));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// The today list's grouping: the site, then the sections in display order with the planner's
// order inside each.
QString today_text(const core::Site& site, const std::vector<core::planner::Item>& items, const SiteOptions& opt)
{
    QString text = QStringLiteral("■ ") + one_line(site.name) + QLatin1Char('\n');
    if (items.empty()) {
        text += QStringLiteral("  (할 일 없음)\n");
    }
    for (const core::planner::Section& sec : core::planner::SECTIONS()) {
        bool heading = false;
        for (const core::planner::Item& it : items) {
            if (qstrcmp(core::planner::section_of(it, opt.date), sec.key) != 0) {
                continue;
            }
            if (!heading) {
                text += sec.label + QLatin1Char('\n');
                heading = true;
            }
            text += QStringLiteral("  ") + core::planner::due_text(it) + QStringLiteral("  ")
                + core::planner::dday(it, opt.date) + QStringLiteral("  ") + it.key + QStringLiteral("  ")
                + one_line(it.title()) + QLatin1Char('\n');
            if (opt.explain) {
                for (const QString& line : core::explain::explain(it, site)) {
                    text += QStringLiteral("      ") + one_line(line) + QLatin1Char('\n');
                }
            }
        }
    }
    return text + QLatin1Char('\n');
}

int cmd_today(const QStringList& args)
{
    SiteOptions opt;
    if (const int code
        = read_site_options(args, {QStringLiteral("--tsv"), QStringLiteral("--explain")},
                            {QStringLiteral("--date"), QStringLiteral("--site"), QStringLiteral("--data")}, opt)) {
        return code;
    }
    std::vector<core::Site> sites;
    core::Catalog catalog;
    if (const int code = load_sites(opt, false, sites, catalog)) {
        return code;
    }

    QString text;
    if (!opt.tsv && sites.empty()) {
        text = QStringLiteral("등록된 현장이 없습니다.\n");
    }
    for (const core::Site& site : sites) {
        const std::vector<core::planner::Item> items = core::planner::build_items(site, catalog, opt.date);
        text += opt.tsv ? today_tsv(site, items, opt) : today_text(site, items, opt);
    }
    out(text);
    return 0;
}

// ---- ics -----------------------------------------------------------------------------------

int cmd_ics(const QStringList& args)
{
    SiteOptions opt;
    if (const int code = read_site_options(
            args, {}, {QStringLiteral("--date"), QStringLiteral("--site"), QStringLiteral("--data")}, opt)) {
        return code;
    }
    std::vector<core::Site> sites;
    core::Catalog catalog;
    if (const int code = load_sites(opt, true, sites, catalog)) {
        return code;
    }
    std::vector<const core::Site*> chosen;
    for (const core::Site& s : sites) {
        chosen.push_back(&s);
    }
    const QByteArray text = core::ics::write_calendar(chosen, catalog, opt.date, QDateTime::currentDateTimeUtc(),
                                                      core::ics::calendar_name(chosen));
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

// ---- holidays-diff -------------------------------------------------------------------------

int cmd_holidays_diff(const QStringList& args)
{
    SiteOptions opt;
    if (const int code = read_site_options(
            args, {},
            {QStringLiteral("--extra"), QStringLiteral("--date"), QStringLiteral("--site"), QStringLiteral("--data")},
            opt)) {
        return code;
    }
    if (!opt.extra) {
        return usage(QStringLiteral("--extra 파일을 주어야 합니다."));
    }
    if (!QFileInfo(*opt.extra).isFile()) {
        err(QStringLiteral("파일이 없습니다: %1\n").arg(*opt.extra));
        return EXIT_FAILED;
    }
    std::vector<core::Site> sites;
    core::Catalog catalog;
    if (const int code = load_sites(opt, true, sites, catalog)) {
        return code;
    }
    std::shared_ptr<const core::holidays::Calendar> with;
    try {
        with = core::holidays::Calendar::from_files_with(core::paths::data_dir(), *opt.extra);
    } catch (const core::Error& e) {
        err(QStringLiteral("공휴일 자료를 읽을 수 없습니다: ") + e.text() + QLatin1Char('\n'));
        return EXIT_FAILED;
    }
    const std::shared_ptr<const core::holidays::Calendar> now = core::holidays::installed();
    // The installed file's lines were named at start; the same file given again is not named twice.
    if (QFileInfo(*opt.extra).canonicalFilePath() != QFileInfo(now->user_file()).canonicalFilePath()) {
        report_ignored_holidays(*opt.extra, with->ignored_lines());
    }
    namespace review = core::holiday_review;
    const std::vector<review::HolidayChange> changed
        = review::changes(review::snapshot_for(*now, opt.date), review::snapshot_for(*with, opt.date));
    std::vector<const core::Site*> chosen;
    for (const core::Site& s : sites) {
        chosen.push_back(&s);
    }
    const std::vector<review::Move> moved = review::moves(chosen, catalog, opt.date, now, with);

    QString text;
    if (changed.empty()) {
        text += QStringLiteral("바뀌는 공휴일이 없습니다.\n");
    } else {
        text += QStringLiteral("바뀌는 공휴일:\n") + review::change_lines(changed).join(QLatin1Char('\n'))
            + QLatin1Char('\n');
    }
    if (moved.empty()) {
        text += QStringLiteral("옮겨지는 업무가 없습니다.\n");
    }
    QString site;
    for (const review::Move& m : moved) {
        if (&m == &moved.front() || m.site_id != site) {
            text += QStringLiteral("■ ") + one_line(m.site_name) + QLatin1Char('\n');
            site = m.site_id;
        }
        text += QStringLiteral("  ") + core::dates::fmt(m.from) + QStringLiteral(" → ") + core::dates::fmt(m.to)
            + QStringLiteral("  ") + m.key + QStringLiteral("  ") + one_line(m.title) + QLatin1Char('\n');
    }
    out(text);
    return 0;
}

} // namespace

std::vector<Command> planning_commands()
{
    return {
        {"holidays",
         "  hangyeol-cli holidays YEAR\n"
         "      그 해의 공휴일: 한 줄에 하나, YYYY-MM-DD<TAB>이름\n",
         cmd_holidays},
        {"due",
         "  hangyeol-cli due RULE BASE\n"
         "      BASE부터 센 기한 (예: due ev+7 2026-01-24, due end-3m 2026-12-31;\n"
         "      끝에 b를 붙이면 토요일·일요일·공휴일을 빼고 셈: due ev+5b 2026-02-13)\n"
         "  hangyeol-cli due -\n"
         "      표준 입력의 \"RULE BASE\" 줄마다 기한(YYYY-MM-DD) 한 줄\n",
         cmd_due},
        {"today",
         "  hangyeol-cli today [--date YYYY-MM-DD] [--site 현장명] [--data 파일] [--tsv] [--explain]\n"
         "      현장별 할 일 목록 (--tsv: 현장, 키, 기한, 구분, D-day, 업무를 탭으로 구분;\n"
         "      --explain: 업무마다 기한을 센 과정, --tsv와 함께면 \" | \"로 이은 일곱째 칸)\n",
         cmd_today},
        {"ics",
         "  hangyeol-cli ics [--site 현장ID] [--date YYYY-MM-DD] [--data 파일]\n"
         "      남은 업무의 일정(iCalendar)을 표준 출력으로 (--site가 없으면 모든 현장)\n",
         cmd_ics},
        {"holidays-diff",
         "  hangyeol-cli holidays-diff --extra 파일 [--site 현장ID] [--date YYYY-MM-DD] [--data 파일]\n"
         "      그 파일을 공휴일_추가.csv로 두면 바뀌는 공휴일과 옮겨지는 업무 (아무것도 바꾸지 않음)\n",
         cmd_holidays_diff},
    };
}

} // namespace cli
