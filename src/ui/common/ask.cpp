#include "ui/common/ask.h"

#include <memory>

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtGlobal>

namespace ui::ask {

namespace {

// Read and written on the window thread only, like every dialog.
Answerer g_answerer;

QMessageBox::Icon icon_of(Kind kind)
{
    switch (kind) {
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Error:
        return QMessageBox::Critical;
    case Kind::YesNo:
    case Kind::YesNoCancel:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

Reply real_box(QWidget* parent, const Prompt& p)
{
    const std::unique_ptr<QMessageBox> box(message_box(parent, p));
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    const QMessageBox::ButtonRole role = clicked ? box->buttonRole(clicked) : QMessageBox::InvalidRole;
    if (p.kind == Kind::YesNo || p.kind == Kind::YesNoCancel) {
        if (role == QMessageBox::YesRole) {
            return {Answer::Yes, {}};
        }
        if (role == QMessageBox::NoRole) {
            return {Answer::No, {}};
        }
        return {p.kind == Kind::YesNo ? Answer::No : Answer::Cancel, {}};
    }
    return {Answer::Ok, {}};
}

Reply real_chooser(QWidget* parent, const Prompt& p)
{
    Reply r;
    QString one;
    switch (p.kind) {
    case Kind::OpenFile:
        one = QFileDialog::getOpenFileName(parent, p.title, p.text, p.filter);
        break;
    case Kind::OpenFiles:
        r.paths = QFileDialog::getOpenFileNames(parent, p.title, p.text, p.filter);
        break;
    case Kind::SaveFile:
        one = QFileDialog::getSaveFileName(parent, p.title, p.text, p.filter);
        break;
    case Kind::Folder:
        one = QFileDialog::getExistingDirectory(parent, p.title, p.text);
        break;
    default:
        break;
    }
    if (!one.isEmpty()) {
        r.paths = {one};
    }
    r.answer = r.paths.isEmpty() ? Answer::Cancel : Answer::Ok;
    return r;
}

// What a prompt nobody answers gets: nothing chosen, nothing confirmed.
Reply harmless(Kind kind)
{
    switch (kind) {
    case Kind::YesNo:
        return {Answer::No, {}};
    case Kind::YesNoCancel:
    case Kind::OpenFile:
    case Kind::OpenFiles:
    case Kind::SaveFile:
    case Kind::Folder:
        return {Answer::Cancel, {}};
    default:
        return {Answer::Ok, {}};
    }
}

Reply run(QWidget* parent, const Prompt& p)
{
    if (g_answerer) {
        return g_answerer(p);
    }
    // Without a screen nobody can answer: a test that forgot its script must not hang on a box.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        qWarning("unanswered prompt without a screen: %s \"%s\": %s", qPrintable(kind_name(p.kind)),
                 qPrintable(p.title), qPrintable(p.text));
        return harmless(p.kind);
    }
    switch (p.kind) {
    case Kind::OpenFile:
    case Kind::OpenFiles:
    case Kind::SaveFile:
    case Kind::Folder:
        return real_chooser(parent, p);
    default:
        return real_box(parent, p);
    }
}

QString first(const Reply& r)
{
    return r.paths.isEmpty() ? QString() : r.paths.first();
}

} // namespace

void info(QWidget* parent, const QString& title, const QString& text)
{
    run(parent, {Kind::Info, title, text, {}});
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    run(parent, {Kind::Warning, title, text, {}});
}

void error(QWidget* parent, const QString& title, const QString& text)
{
    run(parent, {Kind::Error, title, text, {}});
}

bool yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return run(parent, {Kind::YesNo, title, text, {}}).answer == Answer::Yes;
}

Answer yes_no_cancel(QWidget* parent, const QString& title, const QString& text)
{
    const Answer a = run(parent, {Kind::YesNoCancel, title, text, {}}).answer;
    return a == Answer::Yes || a == Answer::No ? a : Answer::Cancel;
}

QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return first(run(parent, {Kind::OpenFile, title, dir, filter}));
}

QStringList open_files(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    return run(parent, {Kind::OpenFiles, title, dir, filter}).paths;
}

QString save_file(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    return first(run(parent, {Kind::SaveFile, title, path, filter}));
}

QString folder(QWidget* parent, const QString& title, const QString& dir)
{
    return first(run(parent, {Kind::Folder, title, dir, {}}));
}

Answerer set_answerer(Answerer answerer)
{
    Answerer previous = std::move(g_answerer);
    g_answerer = std::move(answerer);
    return previous;
}

QMessageBox* message_box(QWidget* parent, const Prompt& p)
{
    auto* box = new QMessageBox(icon_of(p.kind), p.title, p.text, QMessageBox::NoButton, parent);
    if (p.kind == Kind::YesNo || p.kind == Kind::YesNoCancel) {
        QPushButton* yes = box->addButton(QStringLiteral("예"), QMessageBox::YesRole);
        QPushButton* no = box->addButton(QStringLiteral("아니요"), QMessageBox::NoRole);
        if (p.kind == Kind::YesNoCancel) {
            box->setEscapeButton(box->addButton(QStringLiteral("취소"), QMessageBox::RejectRole));
        } else {
            box->setEscapeButton(no);
        }
        box->setDefaultButton(yes);
    } else {
        box->addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
    }
    return box;
}

QString kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Info:
        return QStringLiteral("info");
    case Kind::Warning:
        return QStringLiteral("warning");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::YesNo:
        return QStringLiteral("yes_no");
    case Kind::YesNoCancel:
        return QStringLiteral("yes_no_cancel");
    case Kind::OpenFile:
        return QStringLiteral("open_file");
    case Kind::OpenFiles:
        return QStringLiteral("open_files");
    case Kind::SaveFile:
        return QStringLiteral("save_file");
    case Kind::Folder:
        return QStringLiteral("folder");
    }
    return {};
}

Script::Script(Fail fail)
    : fail_(std::move(fail))
{
    previous_ = set_answerer([this](const Prompt& p) { return take(p); });
}

Script::~Script()
{
    set_answerer(std::move(previous_));
    if (!queue_.empty()) {
        QStringList left;
        for (const Queued& q : queue_) {
            left << kind_name(q.kind) + (q.title.isEmpty() ? QString() : QStringLiteral(" \"") + q.title + u'"');
        }
        report(QStringLiteral("scripted answers never asked for: ") + left.join(QStringLiteral(", ")));
    }
}

Script& Script::answer(Kind kind, Answer answer, const QString& title)
{
    queue_.push_back({kind, title, {answer, {}}});
    return *this;
}

Script& Script::choose(Kind kind, const QStringList& paths, const QString& title)
{
    queue_.push_back({kind, title, {paths.isEmpty() ? Answer::Cancel : Answer::Ok, paths}});
    return *this;
}

Reply Script::take(const Prompt& p)
{
    seen_.push_back(p);
    const QString what = kind_name(p.kind) + QStringLiteral(" \"") + p.title + QStringLiteral("\": ") + p.text;
    if (queue_.empty()) {
        report(QStringLiteral("unexpected prompt ") + what);
        return harmless(p.kind);
    }
    Queued q = std::move(queue_.front());
    queue_.erase(queue_.begin());
    if (q.kind != p.kind || (!q.title.isEmpty() && q.title != p.title)) {
        report(QStringLiteral("expected %1 \"%2\", got %3").arg(kind_name(q.kind), q.title, what));
        return harmless(p.kind);
    }
    return q.reply;
}

void Script::report(const QString& message)
{
    failures_ << message;
    if (fail_) {
        fail_(message);
    } else {
        qCritical("%s", qPrintable(message));
    }
}

} // namespace ui::ask
