// Every message box and file or folder chooser of the program goes through here, so that a
// test can answer them from a script instead of a person.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace ui::ask {

enum class Kind
{
    Info,
    Warning,
    Error,
    YesNo,
    YesNoCancel,
    OpenFile,
    OpenFiles,
    SaveFile,
    Folder,
};

enum class Answer
{
    Ok,
    Yes,
    No,
    Cancel,
};

// What the program asks: the box's title and text, or a chooser's title, start place and filter.
struct Prompt
{
    Kind kind = Kind::Info;
    QString title;
    QString text; // message boxes: the message; choosers: the start folder or suggested path
    QString filter; // choosers: the name filter ("엑셀 (*.xlsx)")
};

struct Reply
{
    Answer answer = Answer::Ok;
    QStringList paths; // choosers: what was chosen; empty means cancelled
};

using Answerer = std::function<Reply(const Prompt&)>;

// Message boxes. Buttons read "확인", "예", "아니요", "취소".
void info(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void error(QWidget* parent, const QString& title, const QString& text);
// True for "예".
bool yes_no(QWidget* parent, const QString& title, const QString& text);
// Yes, No or Cancel (closing the box counts as Cancel).
Answer yes_no_cancel(QWidget* parent, const QString& title, const QString& text);

// Choosers; an empty result means the user cancelled.
QString open_file(QWidget* parent, const QString& title, const QString& dir = {}, const QString& filter = {});
QStringList open_files(QWidget* parent, const QString& title, const QString& dir = {}, const QString& filter = {});
QString save_file(QWidget* parent, const QString& title, const QString& path = {}, const QString& filter = {});
QString folder(QWidget* parent, const QString& title, const QString& dir = {});

// Puts `answerer` in place of the real dialogs and returns the one it replaces. An empty
// answerer brings the real dialogs back.
Answerer set_answerer(Answerer answerer);

// Scripted answers for tests: each prompt takes the next queued reply, in order. A prompt with no
// reply left, or of another kind or title than the queued one, is reported through `fail` and gets
// the harmless answer (Cancel, No, nothing chosen), so a test never blocks on a dialog. Replies
// still queued when the script ends are reported the same way. Installs itself on construction
// and puts the previous answerer back on destruction.
class Script
{
public:
    using Fail = std::function<void(const QString& message)>;

    explicit Script(Fail fail = {});
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Queues a reply to a message box of that kind. A non-empty `title` must match the prompt's.
    Script& answer(Kind kind, Answer answer, const QString& title = {});
    // Queues the paths a chooser of that kind returns.
    Script& choose(Kind kind, const QStringList& paths, const QString& title = {});

    // Every prompt seen so far, in order.
    const std::vector<Prompt>& seen() const
    {
        return seen_;
    }
    qsizetype pending() const
    {
        return static_cast<qsizetype>(queue_.size());
    }
    const QStringList& failures() const
    {
        return failures_;
    }

private:
    struct Queued
    {
        Kind kind;
        QString title;
        Reply reply;
    };

    Reply take(const Prompt& p);
    void report(const QString& message);

    Fail fail_;
    Answerer previous_;
    std::vector<Queued> queue_;
    std::vector<Prompt> seen_;
    QStringList failures_;
};

// The box a message prompt shows, with its buttons, not yet shown (the screenshots picture one).
// The caller owns it.
QMessageBox* message_box(QWidget* parent, const Prompt& p);

// The kind's name for messages ("yes_no").
QString kind_name(Kind kind);

} // namespace ui::ask
