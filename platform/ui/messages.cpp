/*
 * Routes message boxes through one replaceable service. The free functions call whatever current()
 * points to: at first QtMessages, which runs a modal box and blocks until it is closed, or a
 * MessageRecorder, which installs itself on construction, notes the text and returns at once. Line
 * breaks are converted only on the Qt path, so a recorder holds texts exactly as they were passed.
 */
#include "platform/ui/messages.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/keyboard.h"

namespace velmor::ui {
namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtMessages : public MessageService {
  public:
    void show(MessageKind kind, std::string_view text) override {
        QMessageBox box(icon_of(kind), caption(), box_text(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        // Must be built before exec(), which moves the focus into the box; afterwards the original
        // widget could no longer be found.
        const FocusReturn focus;
        box.exec();
    }
    bool ask(std::string_view text) override {
        QMessageBox box(QMessageBox::Question, caption(), box_text(text),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        // An Enter pressed without reading gives No, and any result other than Yes counts as
        // false.
        box.setDefaultButton(QMessageBox::No);
        const FocusReturn focus;
        return box.exec() == QMessageBox::Yes;
    }

  private:
    static QString caption() { return QApplication::applicationDisplayName(); }
    static QMessageBox::Icon icon_of(MessageKind kind) {
        switch (kind) {
            case MessageKind::Information:
                return QMessageBox::Information;
            case MessageKind::Error:
                return QMessageBox::Critical;
            case MessageKind::Warning:
                return QMessageBox::Warning;
            case MessageKind::Question:
                return QMessageBox::Question;
            case MessageKind::Plain:
                break;
        }
        return QMessageBox::NoIcon;
    }
};

// Returns the pointer itself by reference, so that a recorder can assign to it. The Qt service is
// a static, so the pointer is valid from the first call on.
MessageService*& current() {
    static QtMessages qt_messages;
    static MessageService* service = &qt_messages;
    return service;
}

}  // namespace

MessageService& message_service() {
    return *current();
}

void information(std::string_view text) {
    current()->show(MessageKind::Information, text);
}
void error_box(std::string_view text) {
    current()->show(MessageKind::Error, text);
}
void warning(std::string_view text) {
    current()->show(MessageKind::Warning, text);
}
void plain_message(std::string_view text) {
    current()->show(MessageKind::Plain, text);
}
bool question(std::string_view text) {
    return current()->ask(text);
}

void show(const Notice& notice) {
    current()->show(notice.kind, notice.text);
}

QString box_text(std::string_view text) {
    QString shown = from_utf8(text);
    // The pairs go first: with single "\r" replaced before them, "a\r\nb" would become "a\n\nb",
    // with an empty line between.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Saves the service in use before replacing it. Recorders can therefore nest, provided they end in
// reverse order of their creation.
MessageRecorder::MessageRecorder() : previous_(current()) {
    current() = this;
}

MessageRecorder::~MessageRecorder() {
    current() = previous_;
}

void MessageRecorder::answer(bool yes) {
    answers_.push_back(yes);
}

void MessageRecorder::show(MessageKind kind, std::string_view text) {
    shown_.push_back({kind, std::string(text)});
}

// Consumes one scripted answer per question, oldest first. After answer(true), two questions
// return true and then false, and the second text is also added to unanswered_.
bool MessageRecorder::ask(std::string_view text) {
    shown_.push_back({MessageKind::Question, std::string(text)});
    if (answers_.empty()) {
        unanswered_.emplace_back(text);
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

std::vector<std::string> MessageRecorder::texts() const {
    std::vector<std::string> all;
    all.reserve(shown_.size());
    for (const Shown& s : shown_)
        all.push_back(s.text);
    return all;
}

std::string MessageRecorder::last() const {
    return shown_.empty() ? std::string() : shown_.back().text;
}

void MessageRecorder::clear() {
    shown_.clear();
    answers_.clear();
    unanswered_.clear();
}

}  // namespace velmor::ui
