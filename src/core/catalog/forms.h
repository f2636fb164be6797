// The paperwork of a duty: the site's own copy of the forms workbook, the legal form files (별지)
// named by the duty's form reference, and the choices offered for a duty in the order the choice
// window lists them.
#pragma once

#include <functional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/catalog/catalog.h"

namespace core::forms {

// The shipped workbook: 서식/공무양식.xlsx in DATA_DIR.
QString shipped_book();

// The site's workbook copy "{name}_공무양식.xlsx" in USER_DIR/서식, made from the shipped workbook
// (keeping its times) when missing and never refreshed afterwards. An empty name is "현장"; the
// characters \ / : * ? " < > | become "_". Throws core::Error when the copy cannot be made.
QString site_book(const QString& site_name);

// The guideline folders of the legal forms.
inline const QString LEGAL_PLAIN = QStringLiteral("사업관리방식 업무수행지침");
inline const QString LEGAL_SAFETY = QStringLiteral("건설공사 안전관리 업무수행지침");

// The folders the legal forms are looked for in, in this order: the shipped one
// (DATA_DIR/서식/법정서식) and the user's (USER_DIR/서식/법정서식), where a user drops the ministry's
// files, since they cannot be shipped.
QStringList legal_roots();
// The user's folder for the legal forms of a form reference's guideline (the first reference's).
QString user_legal_folder(const QString& form_text);

// The legal form files of a form reference such as "별지 제32~34호 / 안전지침 별지 제3호": for each
// reference in order and each of its numbers in ascending order, the files of that guideline folder
// whose names begin with "[별지 N]" and end in ".hwp", sorted by name.
QStringList legal_forms(const QString& form_text);

// One entry of the choice window. A shared-library entry has no path until it is fetched: `fetch`
// downloads it and gives the local file (throwing core::Error with the failure's text).
struct Choice
{
    QString label;
    QString path;
    QString sheet; // a sheet of the workbook, or empty
    QString shared_title; // a shared-library entry's title, empty otherwise
    std::function<QString()> fetch;
};

// The library entries offered for a duty: each kept document that fits it, labelled
// "⭐ 내 자료 › {title}  ({site})", then each shared entry of the vendor's list that fits it,
// labelled "🌐 공유 자료 › {title}" and downloaded only when chosen. `note` says why no shared
// entry can be offered (no vendor address; a list that could not be fetched today), else empty.
struct LibraryChoices
{
    std::vector<Choice> choices;
    QString note;
};
LibraryChoices library_choices(const TaskDef& task, const QString& vendor_host, const QDate& today);

// The choices for a duty, in the window's order: its workbook sheets (in `book`, which is made
// only when the duty has sheets), its legal forms, the library entries given (personal, then
// shared), and the examples of each example set.
std::vector<Choice>
form_choices(const TaskDef& task, const std::function<QString()>& book, const std::vector<Choice>& library = {});

// The message shown when a duty has no choice at all, and whether it asks to open the law site
// (it does when the duty names a legal form; the message then also says which folder of the
// user's takes the downloaded files).
struct NoFormMessage
{
    QString text;
    bool ask_law_site = false;
};
NoFormMessage no_form_message(const TaskDef& task);

// What the catalogue browser shows of a duty's paperwork: "📄 {first sheet}" (" 외 {n}" for more
// sheets), else the form reference ("📄 " first when its files exist), then " + 📎 예시 {n}건"
// when examples exist; and whether the duty has any forms (sheets, legal form files or examples).
struct FormsSummary
{
    QString text;
    bool has_forms = false;
};
FormsSummary forms_summary(const TaskDef& task);

} // namespace core::forms
