#include "core/catalog/forms.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/catalog/examples.h"
#include "core/documents/library.h"

namespace core::forms {

namespace {

const QString BOOK_NAME = QStringLiteral("공무양식.xlsx");
const QString FORMS_DIR = QStringLiteral("서식");
const QString LEGAL_DIR = QStringLiteral("법정서식");

// The name part of a site's copy: the characters a Windows file name cannot hold become "_".
QString file_part(const QString& site_name)
{
    if (site_name.isEmpty()) {
        return QStringLiteral("현장");
    }
    QString out = site_name;
    for (QChar& ch : out) {
        if (QStringView(u"\\/:*?\"<>|").contains(ch)) {
            ch = u'_';
        }
    }
    return out;
}

// The numbers of one reference's number part ("32~34", "3·5", "26~28·30"), ascending, each once.
QList<int> form_numbers(const QString& part)
{
    static const QRegularExpression separators(QStringLiteral("[·,\\s]+"));
    // Anchored to the whole piece ("$" alone would also match before a final line end).
    static const QRegularExpression range(QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)~(\\d+)")));
    static const QRegularExpression single(QRegularExpression::anchoredPattern(QStringLiteral("\\d+")));
    // A guideline has a few dozen forms; a range beyond this is a typing slip, not a form list.
    constexpr int MAX_NUMBER = 999;
    QSet<int> numbers;
    for (const QString& piece : part.split(separators, Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch m = range.match(piece); m.hasMatch()) {
            const int from = m.captured(1).toInt();
            const int to = std::min(m.captured(2).toInt(), MAX_NUMBER);
            for (int n = from; n <= to; ++n) {
                numbers.insert(n);
            }
        } else if (single.match(piece).hasMatch()) {
            numbers.insert(piece.toInt());
        }
    }
    QList<int> sorted(numbers.begin(), numbers.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The .hwp files of a guideline folder whose names begin with "[별지 N]", sorted by name; the
// user's folder adds the files the shipped one lacks, in the same order, as if both were one.
QStringList forms_numbered(const QString& guideline, int number)
{
    const QString prefix = QStringLiteral("[별지 ") + QString::number(number) + u']';
    std::map<QString, QString> by_name; // file name → path; the shipped folder's copy wins
    for (const QString& root : legal_roots()) {
        const QDir dir(root + u'/' + guideline);
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (name.startsWith(prefix) && name.endsWith(QStringLiteral(".hwp"), Qt::CaseInsensitive)) {
                by_name.try_emplace(name, dir.filePath(name));
            }
        }
    }
    QStringList out;
    for (const auto& [name, path] : by_name) {
        out << path;
    }
    return out;
}

} // namespace

QString shipped_book()
{
    return paths::data_dir() + u'/' + FORMS_DIR + u'/' + BOOK_NAME;
}

QString site_book(const QString& site_name)
{
    const QString dir = paths::user_dir() + u'/' + FORMS_DIR;
    const QString copy = dir + u'/' + file_part(site_name) + u'_' + BOOK_NAME;
    if (QFileInfo::exists(copy)) {
        return copy;
    }
    const QString shipped = shipped_book();
    if (!QFileInfo(shipped).isFile()) {
        throw Error(Error::Kind::Io, QStringLiteral("공무양식 파일이 없습니다: ") + QDir::toNativeSeparators(shipped));
    }
    if (!QDir().mkpath(dir)) {
        throw Error(Error::Kind::Io, QStringLiteral("서식 폴더를 만들 수 없습니다: ") + QDir::toNativeSeparators(dir));
    }
    // Copied beside the target and renamed, so an interrupted copy never passes for the site's book.
    const QString tmp = copy + QStringLiteral(".tmp");
    json_io::copy_keeping_times(shipped, tmp);
    if (!QFile::rename(tmp, copy)) {
        QFile::remove(tmp);
        throw Error(Error::Kind::Io,
                    QStringLiteral("공무양식을 복사할 수 없습니다: ") + QDir::toNativeSeparators(copy));
    }
    return copy;
}

QString user_legal_folder(const QString& form_text)
{
    // The guideline of the first reference; a text naming none is taken as the plain guideline's.
    static const QRegularExpression first(QStringLiteral("(안전지침\\s*)?별지"));
    const QRegularExpressionMatch m = first.match(form_text);
    const QString& guideline = m.hasMatch() && !m.captured(1).isEmpty() ? LEGAL_SAFETY : LEGAL_PLAIN;
    return legal_roots().constLast() + u'/' + guideline;
}

QStringList legal_roots()
{
    return {paths::data_dir() + u'/' + FORMS_DIR + u'/' + LEGAL_DIR,
            paths::user_dir() + u'/' + FORMS_DIR + u'/' + LEGAL_DIR};
}

QStringList legal_forms(const QString& form_text)
{
    static const QRegularExpression reference(QStringLiteral("(안전지침\\s*)?별지\\s*제?\\s*([\\d~·,\\s]+)호?"));
    QStringList out;
    for (auto it = reference.globalMatch(form_text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString& guideline = m.captured(1).isEmpty() ? LEGAL_PLAIN : LEGAL_SAFETY;
        for (const int n : form_numbers(m.captured(2))) {
            out << forms_numbered(guideline, n);
        }
    }
    return out;
}

std::vector<Choice>
form_choices(const TaskDef& task, const std::function<QString()>& book, const std::vector<Choice>& library)
{
    std::vector<Choice> out;
    if (!task.sheets.isEmpty()) {
        const QString path = book();
        for (const QString& sheet : task.sheets) {
            out.push_back({QStringLiteral("서식 › ") + sheet, path, sheet, {}, {}});
        }
    }
    for (const QString& file : legal_forms(task.form)) {
        out.push_back({QStringLiteral("법정서식 › ") + QFileInfo(file).fileName(), file, {}, {}, {}});
    }
    out.insert(out.end(), library.begin(), library.end());
    for (const examples::ExampleSet& set : examples::EXAMPLE_SETS) {
        for (const QString& file : examples::find(examples::set_folder(set), task.keywords)) {
            out.push_back({set.label + QStringLiteral(" › ") + QFileInfo(file).fileName(), file, {}, {}, {}});
        }
    }
    return out;
}

LibraryChoices library_choices(const TaskDef& task, const QString& vendor_host, const QDate& today)
{
    LibraryChoices out;
    for (const library::LibraryItem& it : library::for_task(task, library::load())) {
        out.choices.push_back({QStringLiteral("⭐ 내 자료 › ") + it.title + QStringLiteral("  (") + it.site + u')',
                               library::path_of(it),
                               {},
                               {},
                               {}});
    }
    if (vendor_host.trimmed().isEmpty()) {
        out.note = QStringLiteral("🌐 공유 자료: ") + Settings::not_configured_text(QStringLiteral("홈페이지"));
        return out;
    }
    const library::SharedList shared = library::shared_list(vendor_host, today);
    if (!shared.error.isEmpty()) {
        out.note = QStringLiteral("🌐 공유 자료 목록을 받지 못했습니다 (오늘은 다시 받지 않습니다): ") + shared.error;
    }
    for (const library::SharedItem& it : library::shared_for_task(task, shared.items)) {
        out.choices.push_back({QStringLiteral("🌐 공유 자료 › ") + it.title, {}, {}, it.title, [it, vendor_host] {
                                   return library::fetch_shared(it, vendor_host);
                               }});
    }
    return out;
}

NoFormMessage no_form_message(const TaskDef& task)
{
    NoFormMessage m;
    m.text = QStringLiteral("이 업무에는 프로그램에 들어 있는 서식이 없습니다.");
    if (!task.form.isEmpty()) {
        m.text += QStringLiteral("\n\n법정 서식: 업무수행지침 ") + task.form
            + QStringLiteral("\n(국가법령정보센터 지침 화면의 '별표/서식'에서 받을 수 있습니다)")
            + QStringLiteral(
                      "\n받은 한글 파일을 이름 그대로(\"[별지 번호]\"로 시작) 아래 폴더에 넣으면 이 업무에서 바로 "
                      "열 수 있습니다:\n")
            + QDir::toNativeSeparators(user_legal_folder(task.form))
            + QStringLiteral("\n\n지금 국가법령정보센터를 열까요?");
        m.ask_law_site = true;
    }
    return m;
}

FormsSummary forms_summary(const TaskDef& task)
{
    FormsSummary s;
    bool legal = false;
    if (!task.sheets.isEmpty()) {
        s.text = QStringLiteral("📄 ") + task.sheets.first();
        if (task.sheets.size() > 1) {
            s.text += QStringLiteral(" 외 ") + QString::number(task.sheets.size() - 1);
        }
    } else if (!task.form.isEmpty()) {
        legal = !legal_forms(task.form).isEmpty();
        s.text = legal ? QStringLiteral("📄 ") + task.form : task.form;
    }
    const int examples = examples::example_count(task.keywords);
    if (examples > 0) {
        if (!s.text.isEmpty()) {
            s.text += QStringLiteral(" + ");
        }
        s.text += QStringLiteral("📎 예시 ") + QString::number(examples) + QStringLiteral("건");
    }
    if (!task.sheets.isEmpty() && !task.form.isEmpty()) {
        legal = !legal_forms(task.form).isEmpty();
    }
    s.has_forms = !task.sheets.isEmpty() || legal || examples > 0;
    return s;
}

} // namespace core::forms
