#pragma once
// The one way the programs show message boxes. The system's texts use "\r" as line break.
// Tests put a MessageRecorder in place: it keeps every text and answers questions as scripted.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/ui/notice.h"

namespace velmor::ui {

class MessageService {
  public:
    virtual ~MessageService() = default;
    // Shows a box with one OK button.
    virtual void show(MessageKind kind, std::string_view text) = 0;
    // Asks a question with Yes and No; true for Yes.
    virtual bool ask(std::string_view text) = 0;
};

// The service in use: Qt message boxes unless a recorder is in place.
MessageService& message_service();

void information(std::string_view text);
void error_box(std::string_view text);
void warning(std::string_view text);
void plain_message(std::string_view text);
bool question(std::string_view text);
// Shows the box a rule described, with one OK button.
void show(const Notice& notice);

// The text as a box shows it: "\r\n" and "\r" become line breaks.
QString box_text(std::string_view text);

// Replaces the service while it lives; the previous one comes back afterwards.
class MessageRecorder : public MessageService {
  public:
    struct Shown {
        MessageKind kind;
        std::string text;
    };

    MessageRecorder();
    ~MessageRecorder() override;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers of the next questions, in order. A question with no answer left gets No and is
    // kept in unanswered().
    void answer(bool yes);

    void show(MessageKind kind, std::string_view text) override;
    bool ask(std::string_view text) override;

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<std::string> texts() const;
    // The text of the last box; empty when none was shown.
    std::string last() const;
    const std::vector<std::string>& unanswered() const { return unanswered_; }
    void clear();

  private:
    MessageService* previous_;
    std::vector<Shown> shown_;
    std::deque<bool> answers_;
    std::vector<std::string> unanswered_;
};

}  // namespace velmor::ui
